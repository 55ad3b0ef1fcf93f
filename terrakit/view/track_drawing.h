#pragma once
// One track on the map: its points as a polyline in the window, culled, merged where segments
// are too short to show, coloured by the track colour or a shading quantity, patterned, with
// round joints, direction arrows, editing marks and a halo under a selected track. The profile
// and playback markers cut it off and are recorded (track_markers.h).
#include <cstdint>

#include "terrakit/model/records.h"

namespace terrakit {

struct TrackLook {
    uint32_t colour = 0; // COLORREF
    float width = 3;     // pixels
    uint8_t alpha = 255;
    // 0 solid, 1 dash, 2 long dash, 3 dots, 4 dash dot.
    uint8_t pattern = 0;
    // Colour by the shading quantity when the track has it.
    bool shade = false;
};

// layerIndex and trackIndex: the track's place in its layer list, -1 for tracks of no layer.
// force: drawn even with tracks switched off, and without arrows or editing marks.
void drawTracks(const TrackLook& look, int layerIndex, int trackIndex, bool force, const PointList& list);

#ifdef MW_TEST_HOOKS
namespace test_hooks {
// Whether long tracks are walked from their points' window pixels, worked out side by side first
// (the default), or from the points themselves one after another, as short tracks are.
void setPlacedTrackWalks(bool placed);
} // namespace test_hooks
#endif

} // namespace terrakit
