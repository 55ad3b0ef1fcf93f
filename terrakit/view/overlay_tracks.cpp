// The tracks of the overlay pass: reference layers faint and under everything, the map layers
// (or the race-replay riders), then the engine's working tracks over them.
#include <vector>

#include "terrakit/core/job_flags.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/marker_frame.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/overlay_steps.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/track_drawing.h"
#include "terrakit/view/track_markers.h"

namespace terrakit {

namespace {

constexpr uint8_t kReferenceAlpha = 160;
constexpr uint8_t kWorkingAlpha = 225;
constexpr float kWorkingWidth = 4, kPreviewWidth = 3;
constexpr uint8_t kPreviewAlpha = 150;
constexpr int kPreviewColourSlot = 4, kTransferColourSlot = 0;
// Fewer points are the receiver's greeting, not a track yet.
constexpr int kLeastDownloadPoints = 4;

bool meetsView(const Track& t)
{
    const ViewBounds& v = viewBounds;
    return t.north >= v.viewSouthLat && t.south <= v.viewNorthLat && longitudesMeetView(t.west, t.east);
}

uint32_t colourOf(int slot) { return static_cast<uint32_t>(defaultColors[static_cast<size_t>(slot)].load()); }

TrackLook mapTrackLook(const Track& t, double zoomClass)
{
    return {static_cast<uint32_t>(t.list.color), static_cast<float>(t.list.width - zoomClass), t.list.alpha,
        t.list.pattern, overlaySettings.shadeTracks};
}

// Every track of the enabled layers of a list, with its layer's and its own index.
template <typename Visit>
void forEachEnabledTrack(const std::vector<Layer>& list, Visit&& visit)
{
    for (size_t l = 0; l < list.size(); ++l) {
        if (!list[l].enabled)
            continue;
        for (size_t k = 0; k < list[l].tracks.size(); ++k)
            visit(list[l], list[l].tracks[k], static_cast<int>(l), static_cast<int>(k));
    }
}

bool isProfiledTrack(int l, int k)
{
    return profileSettings.showProfileMarker && l == profileSettings.profileLayerIndex &&
        k == profileSettings.profileTrackIndex;
}

void drawReferenceLayers(double zoomClass)
{
    // A frame resumed from the kept pictures has them already.
    if (resumingMarkerFrame())
        return;
    forEachEnabledTrack(gisLayers, [&](const Layer& layer, const Track& t, int l, int k) {
        if (!meetsView(t))
            return;
        const TrackLook look{static_cast<uint32_t>(layer.color), static_cast<float>(t.list.width - zoomClass),
            kReferenceAlpha, 0, false};
        drawTracks(look, l, k, true, t.list);
    });
}

void drawMapLayers(double zoomClass)
{
    playbackMarkers.playbackMarkerCount = 0;
    if (!overlaySettings.showTracks && !profileSettings.showProfileMarker && !playback.multiPlayActive)
        return;
    if (!playback.multiPlaySpotMode) {
        // A resumed frame starts at the profiled track: the tracks before it are in the pictures.
        bool before = resumingMarkerFrame();
        forEachEnabledTrack(layers, [&](const Layer&, const Track& t, int l, int k) {
            const bool profiled = isProfiledTrack(l, k);
            if (before && !profiled)
                return;
            before = false;
            // Playback places every rider, whether or not it is in view.
            if (t.list.count() < 1 || !(playback.multiPlayActive || meetsView(t)))
                return;
            if (!profiled || !drawProfileTrackOverKept(mapTrackLook(t, zoomClass), l, k, t.list))
                drawTracks(mapTrackLook(t, zoomClass), l, k, false, t.list);
        });
    }
    if (playback.multiPlayActive && playback.multiPlaySpotMode) {
        // With tracks off the renderer only collects the riders' positions.
        const bool shown = overlaySettings.showTracks;
        overlaySettings.showTracks = false;
        forEachEnabledTrack(spotLayers, [&](const Layer&, const Track& t, int l, int k) {
            drawTracks(mapTrackLook(t, zoomClass), l, k, false, t.list);
        });
        overlaySettings.showTracks = shown;
    }
}

void drawWorkingTracks()
{
    const bool shade = overlaySettings.shadeTracks;
    if (overlaySettings.showTracks && workingTracks.numPickedTracks > 0)
        drawTracks({0, kWorkingWidth, kWorkingAlpha, 0, shade}, -1, -1, true, workTrack.list);
    if (overlaySettings.showTracks && liveState.liveTrackRecording > 0 && liveTrack.list.count() > 0)
        drawTracks({0, kWorkingWidth, kWorkingAlpha, 0, shade}, -1, -1, false, liveTrack.list);
    if (simplifyState.showSimplifyPreview)
        drawTracks({colourOf(kPreviewColourSlot), kPreviewWidth, kPreviewAlpha, 0, false}, -1, -1, true,
            simplifyState.simplifyPreview);
    if (gpsJob.gpsTransferActive && !jobFlags.gpsAbort) {
        const TrackLook look{colourOf(kTransferColourSlot), kPreviewWidth, kWorkingAlpha, 0, false};
        for (const Track& t : gpsLayer.tracks)
            drawTracks(look, -1, -1, false, t.list);
        if (gpsDownloadPoints.count() >= kLeastDownloadPoints)
            drawTracks(look, -1, -1, false, gpsDownloadPoints);
    }
}

} // namespace

void drawOverlayTracks(const OverlayFrame& frame)
{
    drawReferenceLayers(frame.zoomClass);
    drawMapLayers(frame.zoomClass);
    drawWorkingTracks();
}

} // namespace terrakit
