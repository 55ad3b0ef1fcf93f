// Member bodies that run the track analysis tools at once on the UI thread: simplifying, splines
// and splitting, the multi-track playback clock and the active-contour correction.
#include "terrakit/analysis/active_contour.h"
#include "terrakit/analysis/multi_playback.h"
#include "terrakit/analysis/track_simplify.h"
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/model/selection.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_edits.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

// A failed playback start is shown at nearly full strength.
constexpr float kPlaybackErrorAlpha = 0.95f;

// The 3-D view drapes the map again at the full texture ratio for each playback step, and the
// host's own ratio holds for everything else.
void regeneratePlaybackTexture()
{
    float hostRatio = 0;
    double paintRatio = 0;
    {
        EngineGuard lock(sceneLock);
        profileSettings.autoFollow = false;
        hostRatio = settings3d.textureRatio;
        paintRatio = paintInputs.textureRatio;
        settings3d.textureRatio = 1;
        paintInputs.textureRatio = 1;
    }
    regenerateTexture();
    {
        EngineGuard lock(sceneLock);
        settings3d.textureRatio = hostRatio;
        paintInputs.textureRatio = paintRatio;
    }
    Paint(0);
}

PlaybackView playbackOnTheMap()
{
    PlaybackView frame;
    frame.markersDrawn = [] {
        EngineGuard lock(sceneLock);
        return playbackMarkers.playbackMarkerCount;
    };
    frame.showStatus = [](const std::string& text, uint32_t ms) {
        showStatusMessage(text, ms);
        EngineGuard lock(sceneLock);
        statusFade.statusAlpha = kPlaybackErrorAlpha;
    };
    frame.showTime = [] {
        if (currentViewMode() == ViewMode::View3d) {
            regeneratePlaybackTexture();
            return;
        }
        bool stamp = false;
        {
            EngineGuard lock(sceneLock);
            stamp = profileSettings.autoFollow || playback.autoZoom;
        }
        Paint(stamp ? 1 : 0);
    };
    frame.repaint = [] { Paint(0); };
    return frame;
}

} // namespace

int16_t CTerrakitCtrl::m_doSpline(const char* filename, int32_t tracknum, int16_t cmd, int32_t numPoints, double mult)
{
    const int16_t result = simplifyTracks(tracknum, cmd, numPoints, mult, filename);
    if (selection.undoAvailable)
        offerUndoOfDeletions();
    return result;
}

int16_t CTerrakitCtrl::m_doSnakes(const char* filename, int16_t delta, double beta, double zeta, double omega)
{
    const int result = fitActiveContour(filename, delta, beta, zeta, omega);
    if (result == 0) {
        EngineGuard lock(sceneLock);
        workingTracks.numPickedTracks = 1;
    }
    requestRepaint(0);
    return static_cast<int16_t>(result);
}

com::Text CTerrakitCtrl::m_doMultiPlay(int16_t cmd, double secondsToAdvance)
{
    return startMultiPlayback(secondsToAdvance, cmd, playbackOnTheMap());
}

} // namespace terrakit
