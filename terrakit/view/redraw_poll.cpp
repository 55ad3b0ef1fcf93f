// The host's 100 ms poll: repaints when tiles arrived after the last full paint of an
// incomplete view, while a status message fades and while the picked-track marker runs.
#include "terrakit/tiles/download_threads.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

constexpr uint64_t kTileRepaintIntervalMs = 200;
constexpr uint64_t k3dTextureIntervalMs = 2000;
constexpr double kPickedTrackStep = 0.005;

bool tilesArrivedForIncompleteView()
{
    return paintState.lastPaintTick.load() < downloadState().lastTileArrival.load() && !paintState.viewComplete.load();
}

} // namespace

void pollRedraw()
{
    const uint64_t now = currentTick();
    const uint64_t lastPaint = paintState.lastPaintTick.load();
    const uint64_t elapsed = now >= lastPaint ? now - lastPaint : 0;
    if (currentViewMode() == ViewMode::View3d) {
        if (elapsed > paintInputs.textureRatio * k3dTextureIntervalMs && tilesArrivedForIncompleteView()) {
            regenerateTexture();
            Paint(1);
        }
        return;
    }
    if (elapsed > kTileRepaintIntervalMs && tilesArrivedForIncompleteView())
        Paint(1);
    if (!paintInputs.statusText.empty() && now >= paintInputs.statusShownTick &&
        now - paintInputs.statusShownTick > paintInputs.statusDuration)
        Paint(0);
    if (paintInputs.mouseMode == kMergeMode) {
        paintInputs.pickedTrackPhase += kPickedTrackStep;
        if (paintInputs.pickedTrackPhase > 1)
            paintInputs.pickedTrackPhase = 0;
        Paint(0);
    }
}

} // namespace terrakit
