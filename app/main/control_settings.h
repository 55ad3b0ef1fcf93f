#pragma once
// The settings the control keeps a copy of, each group handed over by one function. Start-up and
// the Options dialog both send through these, so the control gets the same calls with the same
// argument types whichever window changed the settings. A failing call is reported by the
// caller's trap and the next one runs; the functions without a trap throw as the call does, for
// the caller to report or ignore.
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

void SendInternetSettings(forms::ErrorTrap& trap);
// setCoordType: coordinates, datum, units, the scale and both grids.
void SendCoordType(forms::ErrorTrap& trap);
void SendCoordType();
// The same with another coordinate form or grid for the time being (a window's own choice).
void SendCoordTypeWith(int coordinateType, int gridSetting);
void SendGridProps(forms::ErrorTrap& trap);
void SendArrowProps(forms::ErrorTrap& trap);
void SendArrowProps();
void SendIcon(forms::ErrorTrap& trap);
void SendShadeType(forms::ErrorTrap& trap);
void SendShadeType();
// The folder new files and downloads are written to.
void SendDefaultTracksDir(forms::ErrorTrap& trap);
// The 26 colours of Colors.
void SendDefaultColors(forms::ErrorTrap& trap);
void SendZoomLimit(forms::ErrorTrap& trap);
void SendMouseWheel(forms::ErrorTrap& trap);
// The zoom-in key, then the zoom-out key.
void SendZoomKeys(forms::ErrorTrap& trap);
void SendBreakTrackSegs(forms::ErrorTrap& trap);
void SendMyTopo16(forms::ErrorTrap& trap);
void SendActiveTileSets(forms::ErrorTrap& trap);
// Makes the control choose its current tile set again among the active ones.
void ReselectActiveTileSets();
void SendNumZoomSteps(forms::ErrorTrap& trap);
// The waypoint labels: the text shown, the map service's key, the font and its shadow.
void SendWaypointLabels(forms::ErrorTrap& trap);

// The blend of two tile sets: the sets, the blend, brightness, contrast and sharpness.
void SendImageProps();
// The photos of the loaded files on the map or not.
void SendShowPhotos(bool show);
// The zoom and tile set the map starts with.
void SendStartView(double zoom, int16_t tileSet);
// Map downloading on or off.
void SendDownloading(bool on);
// The shading of tracks by a quantity, on or off.
void SendShadeTracks(bool on);
// A WMS server with its `active` value, and the binding of one to map key 1 or 2.
struct WmsServerRecord;
void SendWmsServer(const WmsServerRecord& server, int active);
void BindWmsServerKey(int internalNum, int key);
// The map's offset in pixels for the offset tile set; `active` goes along as the window gives it.
void SendNudgeFactor(int x, int y, int active);
// What the control does with a user map (addUserMap's last argument).
enum class UserMapCommand : int16_t {
    ApplyAlphaAndState = 0,
    AddImage = 1,
    GoToMap = 2,
    CalibratePoint = 3,
    ResetCalibration = 4,
    RemoveImage = 5,
    CancelCalibration = 6,
};
// A stored calibration point of a user map (index 0 to 2).
struct CalibrationPoint;
void SendCalibrationPoint(const std::string& file, const CalibrationPoint& point, int index);
// A user map with its opacity and whether it shows; the engine's answer.
double SendUserMap(const std::string& file, int alpha, bool enabled, UserMapCommand command);

// The eleven 3-D settings with the elevation source the 3-D view uses now: the one last sent,
// by whichever window chose it (3d Options stores its choice, the climbing window's list does
// not), and the stored one before any was sent.
void Send3dSettings();
// The same with another elevation source, which the 3-D view uses from then on; the windows
// that show the source follow (the main window's elevationSourceChanged).
void Send3dSettingsWithElevationSource(int elevationSource);
int ElevationSourceInEffect();
// The relief shading: on or off, detail, angle, drawn only when still, alpha and exaggeration.
void SendRelief();
// The athlete and the threshold test, its time rounded to whole seconds, halves to the even one.
void SendAthleteStats();
// The elevation tiles' steps: store the relief and contour flags, store the colour range
// (MinGenEle to MaxGenEle), draw the relief tiles anew.
enum class ElevTileStep : int16_t { StoreFlags = 0, StoreRange = 2, Regenerate = 10 };
void SendElevTileStep(ElevTileStep step);
// Samples the elevations of the view into `lowest` and `highest`; the engine's answer.
double SampleViewElevationRange(double& lowest, double& highest);

} // namespace mapwright
