// The host's 100 ms poll: repaints when tiles arrived or were given up after the last full paint
// of an incomplete view, says once why a tile was given up, and repaints while a status message
// fades and while the picked-track marker runs.
#include <algorithm>
#include <optional>
#include <string>

#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/given_up_tiles.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/master.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

constexpr uint64_t kTileRepaintIntervalMs = 200;
constexpr uint64_t k3dTextureIntervalMs = 2000;
constexpr double kPickedTrackStep = 0.005;

// Tiles arrived, or were given up (the map shows them as failed), since the last full paint of a
// view that waited for them.
bool tilesArrivedForIncompleteView()
{
    const uint64_t lastChange = std::max(downloadState().lastTileArrival.load(), lastTileGivenUp());
    return paintState.lastPaintTick.load() < lastChange && !paintState.viewComplete.load();
}

// Why a tile was given up, said once on the map from this frame on; false when nothing waits to
// be said.
bool sayWhyATileWasGivenUp()
{
    const std::optional<TileFailure> failure = takeGivenUpFailure();
    if (!failure)
        return false;
    const std::string line = failureStatusLine(*failure);
    if (line.empty())
        return false;
    showStatusMessage(line, kFailureStatusMs);
    return true;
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
    if (sayWhyATileWasGivenUp())
        Paint(0);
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
