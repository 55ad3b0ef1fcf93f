// The tracks of the overlay pass: reference layers faint and under everything, the map layers
// (or the race-replay riders), then the engine's working tracks over them.
#include "terrakit/model/layer_store.h"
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
    return t.north >= v.viewSouthLat && t.south <= v.viewNorthLat && t.east >= v.viewWestLon && t.west <= v.viewEastLon;
}

uint32_t colourOf(int slot) { return static_cast<uint32_t>(defaultColors[static_cast<size_t>(slot)].load()); }

void drawLayerTrack(const Track& t, const TrackLook& look, int layerIndex, int trackIndex, bool force)
{
    drawTracks(look, layerIndex, trackIndex, force, t.list);
}

TrackLook mapTrackLook(const Track& t, double zoomClass)
{
    return {static_cast<uint32_t>(t.list.color), static_cast<float>(t.list.width - zoomClass), t.list.alpha,
        t.list.pattern, waypointDisplay.shadeTracks};
}

void drawReferenceLayers(double zoomClass)
{
    for (size_t l = 0; l < gisLayers.size(); ++l) {
        const Layer& layer = gisLayers[l];
        if (!layer.enabled)
            continue;
        for (size_t k = 0; k < layer.tracks.size(); ++k) {
            const Track& t = layer.tracks[k];
            if (!meetsView(t))
                continue;
            const TrackLook look{static_cast<uint32_t>(layer.color), static_cast<float>(t.list.width - zoomClass),
                kReferenceAlpha, 0, false};
            drawLayerTrack(t, look, static_cast<int>(l), static_cast<int>(k), true);
        }
    }
}

void drawMapLayers(double zoomClass)
{
    playbackMarkers.playbackMarkerCount = 0;
    if (!overlaySettings.showTracks && !profileSettings.showProfileMarker && !playback.multiPlayActive)
        return;
    if (!playback.multiPlaySpotMode) {
        for (size_t l = 0; l < layers.size(); ++l) {
            const Layer& layer = layers[l];
            if (!layer.enabled)
                continue;
            for (size_t k = 0; k < layer.tracks.size(); ++k) {
                const Track& t = layer.tracks[k];
                // Playback places every rider, whether or not it is in view.
                if (t.list.count() < 1 || (!playback.multiPlayActive && !meetsView(t)))
                    continue;
                drawLayerTrack(t, mapTrackLook(t, zoomClass), static_cast<int>(l), static_cast<int>(k), false);
            }
        }
    }
    if (playback.multiPlayActive && playback.multiPlaySpotMode) {
        // With tracks off the renderer only collects the riders' positions.
        const bool shown = overlaySettings.showTracks;
        overlaySettings.showTracks = false;
        for (size_t l = 0; l < spotLayers.size(); ++l) {
            const Layer& layer = spotLayers[l];
            if (!layer.enabled)
                continue;
            for (size_t k = 0; k < layer.tracks.size(); ++k)
                drawLayerTrack(layer.tracks[k], mapTrackLook(layer.tracks[k], zoomClass), static_cast<int>(l),
                    static_cast<int>(k), false);
        }
        overlaySettings.showTracks = shown;
    }
}

void drawWorkingTracks()
{
    const bool shade = waypointDisplay.shadeTracks;
    if (overlaySettings.showTracks && workingTracks.numPickedTracks > 0)
        drawTracks({0, kWorkingWidth, kWorkingAlpha, 0, shade}, -1, -1, true, workTrack.list);
    if (overlaySettings.showTracks && workingTracks.liveTrackRecording > 0 && liveTrack.list.count() > 0)
        drawTracks({0, kWorkingWidth, kWorkingAlpha, 0, shade}, -1, -1, false, liveTrack.list);
    if (workingTracks.showSimplifyPreview)
        drawTracks({colourOf(kPreviewColourSlot), kPreviewWidth, kPreviewAlpha, 0, false}, -1, -1, true,
            workingTracks.simplifyPreview);
    if (workingTracks.gpsTransferActive && !workingTracks.gpsAbort) {
        const TrackLook look{colourOf(kTransferColourSlot), kPreviewWidth, kWorkingAlpha, 0, false};
        for (const Track& t : gpsLayer.tracks)
            drawTracks(look, -1, -1, false, t.list);
        if (workingTracks.gpsDownloadPoints.count() >= kLeastDownloadPoints)
            drawTracks(look, -1, -1, false, workingTracks.gpsDownloadPoints);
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
