/*
 * Turns window pixels into map points through the current view grid, and keeps the drag box, the
 * selected flags and the start state of the mouse and keyboard handling. screenToGeoPoint builds
 * on screenToPoint and rewrites its metres as degrees. The view grid, the drag box and the layer
 * list are shared with the painter and the workers, so they are touched here under sceneLock,
 * which updateDragRect gives up before it paints.
 */
#include "terrakit/view/interaction.h"

#include <algorithm>
#include <cmath>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

InteractionState interaction;

void resetInteraction()
{
    // The fresh value also undoes changed key bindings: zoom returns to numpad plus and minus, the
    // WMS keys to unbound.
    interaction = InteractionState{};
    paintInputs.mouseMode = kPanMode;
    view.ctrlDown = 0;
}

// The view grid is what a frame and the workers that move the view write.
TrackPoint& screenToPoint(TrackPoint& out, int x, int y)
{
    EngineGuard lock(sceneLock);
    if (view.geographicTiles) {
        out.lat = viewGrid.viewTopLat - y * viewGrid.viewDegPerPixel;
        // Pixel 100 at 0.01 degrees per pixel from a left edge of 179.5 gives 180.5, past the date
        // line, hence the wrap.
        out.lon = wrappedLongitude(x * viewGrid.viewDegPerPixel + viewGrid.viewLeftLon);
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, out.lat, out.lon, out.northing, out.easting, zone);
        out.zone = static_cast<uint8_t>(zone);
    } else {
        out.easting = x * viewGrid.viewMetersPerPixel + viewGrid.viewLeftX;
        // Rows grow downwards and northing upwards: row 100 at 2 m per pixel below a top of 5000
        // is 4800.
        out.northing = viewGrid.viewTopY - y * viewGrid.viewMetersPerPixel;
        out.zone = static_cast<uint8_t>(view.UTMzone);
        UTMToLatLong(kWgs84Ellipsoid, out.northing, out.easting, view.UTMzone, out.lat, out.lon);
        out.lon = wrappedLongitude(out.lon);
    }
    clearRecordedValues(out);
    return out;
}

void clearRecordedValues(TrackPoint& point)
{
    point.ele = -1.0;
    point.time = -1;
    point.hr = 255;
    point.cad = 255;
    point.power = -1;
}

TrackPoint& screenToGeoPoint(TrackPoint& out, int x, int y)
{
    screenToPoint(out, x, y);
    double lat = 0, lon = 0;
    UTMToLatLong(kWgs84Ellipsoid, out.northing, out.easting, view.UTMzone, lat, lon);
    out.easting = lon;
    out.northing = lat;
    return out;
}

void updateDragRect(int x, int y)
{
    {
        EngineGuard lock(sceneLock);
        // A press at (200, 150) dragged to (120, 180) gives {120, 150, 200, 180}, so left and top
        // stay the smaller values.
        paintInputs.dragRect = {std::min(interaction.pressPointX, x), std::min(interaction.pressPointY, y),
            std::max(interaction.pressPointX, x), std::max(interaction.pressPointY, y)};
        paintInputs.boxDragging = true;
    }
    Paint(0);
}

void clearDragRect()
{
    EngineGuard lock(sceneLock);
    paintInputs.dragRect = {};
}

// The layer list grows on the workers (a network published, a file loaded) under sceneLock.
void clearSelection()
{
    EngineGuard lock(sceneLock);
    for (Layer& layer : layers) {
        layer.selected = 0;
        for (Track& track : layer.tracks)
            track.list.selected = 0;
    }
}

int refreshEditedLayers()
{
    EngineGuard lock(sceneLock);
    for (Layer& layer : layers) {
        if (!layer.selected)
            continue;
        layer.modified = 1;
        refreshLayer(layer);
        computeLayerBounds(layer);
    }
    // The size of the whole list: five layers with two selected answer 5.
    return static_cast<int>(layers.size());
}

} // namespace terrakit
