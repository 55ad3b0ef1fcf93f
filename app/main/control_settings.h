#pragma once
// The settings the control keeps a copy of, each group handed over by one function. Start-up and
// the Options dialog both send through these, so the control gets the same calls with the same
// argument types whichever window changed the settings. A failing call is reported by the
// caller's trap and the next one runs.
#include "platform/forms/forms.h"

namespace mapwright {

void SendInternetSettings(forms::ErrorTrap& trap);
// setCoordType: coordinates, datum, units, the scale and both grids.
void SendCoordType(forms::ErrorTrap& trap);
void SendGridProps(forms::ErrorTrap& trap);
void SendArrowProps(forms::ErrorTrap& trap);
void SendIcon(forms::ErrorTrap& trap);
void SendShadeType(forms::ErrorTrap& trap);
void SendZoomLimit(forms::ErrorTrap& trap);
void SendMouseWheel(forms::ErrorTrap& trap);
// The zoom-in key, then the zoom-out key.
void SendZoomKeys(forms::ErrorTrap& trap);
void SendBreakTrackSegs(forms::ErrorTrap& trap);
void SendMyTopo16(forms::ErrorTrap& trap);
void SendActiveTileSets(forms::ErrorTrap& trap);
void SendNumZoomSteps(forms::ErrorTrap& trap);
// The waypoint labels: the text shown, the map service's key, the font and its shadow.
void SendWaypointLabels(forms::ErrorTrap& trap);

} // namespace mapwright
