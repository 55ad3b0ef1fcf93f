#pragma once
// The settings a host's calls change, put back at the values a fresh engine starts with: a suite
// that called the setters, hostile values among them, leaves none of its values to the next.
#include "terrakit/analysis/govss.h"
#include "terrakit/core/display_settings.h"
#include "terrakit/terrain/relief_tiles.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/view_state.h"

namespace terrakit_test {

inline void resetStartSettings()
{
    using namespace terrakit;
    resetDisplaySettings();
    resetViewState();
    resetInteraction();
    resetPaintState();
    overlaySettings = OverlaySettings{};
    profileSettings = ProfileSettings{};
    playback = PlaybackState{};
    // Through the setter, which also tells the elevation query whether elevations come from tiles.
    const Settings3d start{};
    apply3dSettings(start.forceNasa, start.numVertices, start.unitSize, start.invertMouse, start.interpolation,
        start.verticalExag, start.showTracks, start.showWayPoints, start.textureRatio, start.showBall,
        start.showTransition);
    for (auto& colour : defaultColors)
        colour = 0;
    setReliefSettings(ReliefSettings{});
    athlete = AthleteSettings{};
    waypointDisplay = WaypointDisplay{};
    crossingDisplay.showCrossings = false;
    crossingDisplay.crossingsLayerPath.clear();
}

} // namespace terrakit_test
