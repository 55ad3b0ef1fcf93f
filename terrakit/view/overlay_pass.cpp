// The overlay pass of a 2-D frame: every vector object of the map window, in a fixed order, so
// that later objects lie over earlier ones (tracks under symbols under labels, the status
// message over everything).
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/view/clip_line.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/overlay_steps.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

WaypointDisplay waypointDisplay;
WorkingTracks workingTracks;
NetworkDrawing networkDrawing;
CrossingDisplay crossingDisplay;
PlaybackLabels playbackLabels;
LegendSettings legendSettings;

namespace {

// The view is widened by this many pixels' worth of degrees, so symbols and labels of waypoints
// just outside it still reach in.
constexpr double kWaypointMarginPixels = 500;

} // namespace

double zoomClassOf(double utmZoom)
{
    if (utmZoom > 5000)
        return 4;
    if (utmZoom > 1000)
        return 3;
    if (utmZoom > 400)
        return 2;
    if (utmZoom > 100)
        return 1;
    return utmZoom / 400;
}

bool insideWidenedView(const TrackPoint& p, double margin)
{
    const ViewBounds& v = viewBounds;
    const double lon = longitudeNear(p.lon, v.referenceLon);
    return !(p.lat < v.viewSouthLat - margin || p.lat > v.viewNorthLat + margin || lon < v.viewWestLon - margin ||
        lon > v.viewEastLon + margin);
}

void drawOverlays()
{
    lineClipRect = {0, windowHeight() - 1, windowWidth() - 1, 0};
    computeViewLatLonBounds();
    if (jobFlags.graphBuilding) {
        if (networkDrawing.drawNetwork) {
            EngineGuard guard(networkLock);
            networkDrawing.drawNetwork();
        }
        return;
    }
    OverlayFrame frame;
    frame.zoomClass = zoomClassOf(view.UTMzoom);
    drawOverlayTracks(frame);
    frame.waypointMargin = viewGrid.viewDegPerPixel * kWaypointMarginPixels;
    drawOverlaySymbols(frame);
    dx.spriteBatch->flush();
    dx.spriteBatch->setTransform(gfx::Matrix::identity());

    const GridResult grid = drawOverlayGrids();
    drawOverlayLabels(frame);
    drawGridNumbers(grid);
    dx.spriteBatch->flush();
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
    followPlayback();
    drawPlaybackLabels();
    drawOverlayCredits();
    drawStatusMessage();
}

} // namespace terrakit
