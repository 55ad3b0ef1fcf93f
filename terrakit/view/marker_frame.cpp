/*
 * Wraps the normal paint so that a frame in which little but the profile marker moved can start
 * from pictures kept by an earlier one. Before painting, the mode is set to Off, Keep or Resume by
 * comparing a key of the view and track settings with the stored key; after painting, the key is
 * renewed or the pictures are dropped. sceneLock is held for both steps but released during Paint,
 * so the choice can go stale, and confirmMarkerFrameMode exists to check it again.
 */
#include "terrakit/view/marker_frame.h"

#include "terrakit/analysis/multi_playback.h"
#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

MarkerFrameState state;

// The profiled track of a loaded file, or null.
const Track* profiledTrack()
{
    // The indexes may outlive the layer or track they named, so both are checked against the
    // current lists before use.
    const int l = profileSettings.profileLayerIndex, k = profileSettings.profileTrackIndex;
    if (!profileSettings.showProfileMarker || l < 0 || l >= static_cast<int>(layers.size()))
        return nullptr;
    const Layer& layer = layers[static_cast<size_t>(l)];
    if (!layer.enabled || k < 0 || k >= static_cast<int>(layer.tracks.size()))
        return nullptr;
    return &layer.tracks[static_cast<size_t>(k)];
}

// Collects the values whose change makes the kept pictures unusable. A setting that affects what
// they show has to be added here, or a resumed frame would show its old state.
MarkerFrameKey currentKey(const Track& track)
{
    MarkerFrameKey key;
    key.viewLeftX = viewGrid.viewLeftX;
    key.viewTopY = viewGrid.viewTopY;
    key.viewMetersPerPixel = viewGrid.viewMetersPerPixel;
    key.viewLeftLon = viewGrid.viewLeftLon;
    key.viewTopLat = viewGrid.viewTopLat;
    key.viewDegPerPixel = viewGrid.viewDegPerPixel;
    key.geographicTiles = view.geographicTiles;
    key.width = dx.screenRect.width();
    key.height = dx.screenRect.height();
    key.tileSet = view.TileSet;
    key.mouseMode = paintInputs.mouseMode;
    key.layerCount = layers.size();
    key.layerIndex = profileSettings.profileLayerIndex;
    key.trackIndex = profileSettings.profileTrackIndex;
    // The address serves for comparison only: together with the count it reveals a replaced or
    // resized point list.
    key.points = track.list.points.empty() ? nullptr : &track.list.points[0];
    key.pointCount = track.list.count();
    key.colour = static_cast<uint32_t>(track.list.color);
    key.trackWidth = track.list.width;
    key.alpha = track.list.alpha;
    key.pattern = track.list.pattern;
    key.showTracks = overlaySettings.showTracks;
    key.shadeTracks = overlaySettings.shadeTracks;
    key.breakTrackSegs = overlaySettings.breakTrackSegs;
    key.shadeType = displaySettings.shadeType;
    key.arrowInterval = overlaySettings.ArrowInterval;
    // Counts frames presented by any route, so a frame painted without this wrapper changes the
    // key and ends resuming.
    key.framesPresented = paintState.framesPresented;
    return key;
}

// Frames whose every pass before the tracks the pictures can stand for: a plain 2-D frame that
// does not follow the marker.
bool keepable()
{
    // The track test closes the list, so a true result lets callers dereference profiledTrack()
    // while the scene stays locked.
    return paintState.engineReady && dx.d3dDevice && dx.backBuffer && currentViewMode() == ViewMode::Map2d &&
        !profileSettings.autoFollow && !paintState.exporting && !paintState.indexConverting &&
        !paintState.sizeChangedPending && view.TileSet != kComboTileSet && !paintInputs.showRelief &&
        !jobFlags.graphBuilding && !playback.multiPlayActive && profiledTrack() != nullptr;
}

} // namespace

MarkerFrameState& markerFrame() { return state; }

void forgetMarkerFrame()
{
    // Drops the pictures and what was recorded with them; the mode and the count of resumed frames
    // stay, so callers set the mode themselves.
    state.valid = false;
    state.checkpoints.clear();
    state.nearPictures.clear();
    state.sprites.clear();
    state.walked = {};
}

void confirmMarkerFrameMode()
{
    // Only ever steps down from Resume: to Off when pictures cannot be used at all, or to Keep
    // when they are outdated and a full frame should replace them.
    if (state.mode != MarkerFrameState::Mode::Resume)
        return;
    if (!keepable())
        state.mode = MarkerFrameState::Mode::Off;
    else if (!(state.valid && state.key == currentKey(*profiledTrack())))
        state.mode = MarkerFrameState::Mode::Keep;
}

void paintMarkerFrame()
{
    {
        EngineGuard lock(sceneLock);
        if (!keepable()) {
            forgetMarkerFrame();
            state.mode = MarkerFrameState::Mode::Off;
        } else {
            const bool resume = state.valid && state.key == currentKey(*profiledTrack());
            state.mode = resume ? MarkerFrameState::Mode::Resume : MarkerFrameState::Mode::Keep;
            state.drawnOverKept = false;
        }
    }
    const bool keeping = state.mode != MarkerFrameState::Mode::Off;
    // Paint may return without presenting anything; comparing this count afterwards tells whether
    // a frame came out.
    const int32_t framesBefore = paintState.framesPresented;
    Paint(0);
    if (!keeping)
        return;
    bool redraw = false;
    {
        EngineGuard lock(sceneLock);
        // Read again from the state because the mode may have dropped from Resume during Paint. It
        // is then set to Off so that later paints by other routes neither keep nor resume.
        const bool resumed = state.mode == MarkerFrameState::Mode::Resume;
        state.mode = MarkerFrameState::Mode::Off;
        const bool drawn = paintState.framesPresented != framesBefore && state.drawnOverKept;
        const Track* track = profiledTrack();
        if (drawn && track) {
            state.valid = true;
            // Taken after Paint, so the key includes the frame just presented; the earlier key
            // would never match next time.
            state.key = currentKey(*track);
            state.framesResumed += resumed ? 1 : 0;
        } else {
            forgetMarkerFrame();
            // A resumed frame whose track could not be drawn over the pictures lacks the map.
            redraw = resumed && paintState.framesPresented != framesBefore;
        }
    }
    // The mode is Off and the pictures are gone by now, so this second pass paints the whole map.
    // It runs after the lock is released, like the first.
    if (redraw)
        Paint(0);
}

} // namespace terrakit
