/*
 * Works out from the centre, zoom and current tile set where the tiles fall on screen, and leaves
 * the drawn tile size, the pixel offset into the first tile, its index and the view's corner in
 * viewGrid. At a zoomRatio of 1 or more the tiles are laid out at native size and the composed
 * picture is enlarged later; below 1 the tiles themselves are shrunk. zoomRatio is read, not
 * computed, so it must be current before either update runs. Both updates write the same tile size
 * and pixel offsets, so the later call wins.
 */
#include "terrakit/view/view_grid.h"

#include <algorithm>
#include <cmath>

#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_grid.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

// A shift of the tile grid in metres, zero when no nudge applies to the set.
struct Nudge {
    double x = 0, y = 0;
};

// A nudge can name one tile set or a whole family: ids 0 to 7 also answer to 26, 8 to 11 to 27,
// and 12 to 16 to 28. Set 9 takes the nudge when nudgeTileSet is 9 or 27.
Nudge nudgeFor(int tileSet)
{
    int family = tileSet;
    if (tileSet >= 0 && tileSet <= 7)
        family = 26;
    else if (tileSet >= 8 && tileSet <= 11)
        family = 27;
    else if (tileSet >= 12 && tileSet <= 16)
        family = 28;
    if (view.nudgeTileSet == tileSet || view.nudgeTileSet == family)
        return {static_cast<double>(view.nudgeX), static_cast<double>(view.nudgeY)};
    return {};
}

// The remainder has the sign of value, so the result moves toward zero: with step 2, 7 gives 6 and
// -7 gives -6.
double snapDown(double value, double step) { return value - std::fmod(value, step); }

// The composed tile image is enlarged by ratio about its centre: how far its edge moves in.
double enlargedInset(int size, double ratio) { return std::trunc((size - size / ratio) / 2); }

} // namespace

void updateUtmViewGrid()
{
    const TileSetInfo& info = currentTileSetRow();
    const int w = view.width, h = view.height;
    const double ratio = view.zoomRatio;
    const Nudge nudge = nudgeFor(view.TileSet);
    double m, left, top;
    if (ratio >= 1) {
        viewGrid.tileScreenSize = 200;
        viewGrid.viewMetersPerPixel = view.UTMzoom;
        m = info.metresPerPixel;
        if (view.TileSet == kNoMapTileSet) {
            left = view.UTMposX - m * w / 2;
            top = view.UTMposY + m * h / 2;
        } else {
            // The corner is put on a multiple of the native pixel size, at least one metre. With m
            // 4, UTMposX 500010.7 and a width of 801, 500010 - 400 * 4 is 498410, which snaps to
            // 498408.
            double snap = std::max(1.0, std::ceil(m));
            left = snapDown(std::trunc(std::trunc(view.UTMposX) - (w / 2) * m), snap);
            top = snapDown(std::trunc(std::trunc(view.UTMposY) + (h / 2) * m), snap);
        }
    } else {
        if (ratio >= view.zoomLimit) {
            // A tile must cover a whole number of pixels, so m is worked out again from the
            // rounded size. A 4-metre set at 6 metres per pixel gives 800 / 6, rounded to 133
            // pixels, and m becomes about 6.015; keeping 6 would let the tiles drift from the
            // computed positions.
            viewGrid.tileScreenSize =
                std::max(1, static_cast<int32_t>(std::lround(200 * info.metresPerPixel / view.UTMzoom)));
            m = 200 * info.metresPerPixel / viewGrid.tileScreenSize;
        } else {
            m = view.UTMzoom;
        }
        viewGrid.viewMetersPerPixel = m;
        left = view.UTMposX - w / 2.0 * m;
        top = view.UTMposY + h / 2.0 * m;
    }
    const double t = info.tileMetres;
    double cornerX = left, cornerY = top;
    // Keeps the remainders and divisions away from zero; without a tile size the offsets and
    // indices are not recomputed.
    if (t > 0 && m > 0) {
        // Rows grow northward while pixels run down, so the vertical offset is measured from the
        // tile's top edge. Without a nudge, with t 800, m 4, left 1000 and top 2600, the offsets
        // are 50 and 149, the column is 1 and the row 3.
        double remX = std::fmod(left + nudge.x, t);
        double remY = std::fmod(top + nudge.y, t);
        viewGrid.tilePixelOffsetX = static_cast<int32_t>(std::trunc(remX / m));
        viewGrid.tilePixelOffsetY = static_cast<int32_t>(std::trunc((t - remY) / m)) - 1;
        cornerX = left - remX + nudge.x;
        cornerY = top - remY + nudge.y;
        viewGrid.firstTileCol = cornerX / t;
        viewGrid.firstTileRow = cornerY / t;
    }
    if (ratio >= 1) {
        // At ratio 2 an 800-pixel width shows only its middle 400 pixels, so the visible edge lies
        // 200 pixels inside left.
        viewGrid.viewLeftX = left + enlargedInset(w, ratio) * m;
        viewGrid.viewTopY = top - enlargedInset(h, ratio) * m;
    } else {
        // Rebuilt from the whole-pixel offsets, so that the corner agrees with where the tiles are
        // drawn; the nudge moves the tiles, not the view, and is taken out again.
        viewGrid.viewLeftX = cornerX + viewGrid.tilePixelOffsetX * m - nudge.x;
        viewGrid.viewTopY = cornerY + t - viewGrid.tilePixelOffsetY * m - nudge.y;
    }
    // West of zero the remainder is negative. With t 800, m 4 and left -200 the offset is -50 in
    // column 0; adding one 200-pixel tile makes it 150 in column -1.
    if (left < 0) {
        viewGrid.tilePixelOffsetX += viewGrid.tileScreenSize;
        viewGrid.firstTileCol -= 1;
    }
}

namespace {

// Web Mercator sets: the same grid again with 256-pixel tiles, rows counted down from y = 180.
void updateMercatorViewGrid(const TileSetInfo& info)
{
    const double d = info.tileDegrees, p = info.pixelDegrees;
    const int w = view.width, h = view.height;
    double q, left, y;
    if (view.zoomRatio >= 1) {
        viewGrid.tileScreenSize = 256;
        q = p;
        left = view.centerLon - q * (w / 2);
        y = mercatorY(view.centerLat + q * (h / 2));
    } else {
        viewGrid.tileScreenSize = std::max(1, static_cast<int32_t>(std::lround(p * 256 / view.zoomDegPerPixel)));
        q = 256.0 / viewGrid.tileScreenSize * p;
        viewGrid.viewDegPerPixel = q;
        left = view.centerLon - q * w / 2;
        y = mercatorY(view.centerLat + q * h / 2);
    }
    double cb = std::floor((left + 180) / d) * d - 180;
    viewGrid.tilePixelOffsetX = static_cast<int32_t>(std::trunc((left - cb) / q));
    // yb is the lower edge of the tile row that holds y. With d 45 and y 100 it is 90, and the row
    // counted from the top is floor(80 / 45), which is 1.
    double yb = std::floor((y - 90) / d) * d + 90;
    viewGrid.tilePixelOffsetY = static_cast<int32_t>(std::trunc((d - (y - yb)) / q));
    viewGrid.firstTileColDeg = (cb + 180) / d;
    viewGrid.firstTileRowDeg = std::floor((180 - y) / d);
    if (left < 0) {
        viewGrid.tilePixelOffsetX += viewGrid.tileScreenSize;
        viewGrid.firstTileColDeg -= 1;
    }
}

} // namespace

void updateLatLonViewGrid()
{
    // The UTM position is the master copy of the centre: latitude and longitude are derived from
    // it at each call, and a change made to them alone is lost here.
    UTMToLatLong(kWgs84Ellipsoid, view.UTMposY, view.UTMposX, view.UTMzone, view.centerLat, view.centerLon);
    // A centre on a zone's far side of the 180th meridian is the same place as seen from the world's.
    view.centerLon = wrappedLongitude(view.centerLon);
    view.zoomDegPerPixel = view.UTMzoom * 6.0 / kMetresPerSixDegrees;
    const TileSetInfo& info = currentTileSetRow();
    const double d = info.tileDegrees, p = info.pixelDegrees;
    if (d == 0)
        return;
    const int w = view.width, h = view.height;
    const double ratio = view.zoomRatio;
    double q, left, top;
    if (ratio >= 1) {
        viewGrid.tileScreenSize = 512;
        viewGrid.viewDegPerPixel = view.zoomDegPerPixel;
        q = p;
        if (view.TileSet == kNoMapTileSet) {
            left = view.centerLon - p * w / 2;
            top = view.centerLat + p * h / 2;
        } else {
            left = snapDown(view.centerLon - p * (w / 2), p);
            top = snapDown(view.centerLat + p * (h / 2), p);
        }
    } else {
        viewGrid.tileScreenSize = std::max(1, static_cast<int32_t>(std::lround(p * 512 / view.zoomDegPerPixel)));
        q = 512.0 / viewGrid.tileScreenSize * p;
        viewGrid.viewDegPerPixel = q;
        left = view.centerLon - q * w / 2;
        top = view.centerLat + q * h / 2;
    }
    // Shifting by 180 before the floor keeps it right for western longitudes: with d 2, left
    // -111.3 gives floor(34.35), so the tile's west edge is -112. The row below does the same with
    // 90.
    double cb = std::floor((left + 180) / d) * d - 180;
    viewGrid.tilePixelOffsetX = static_cast<int32_t>(std::trunc((left - cb) / q));
    double rb = std::floor((top - 90) / d) * d + 90;
    viewGrid.tilePixelOffsetY = static_cast<int32_t>(std::trunc((d - (top - rb)) / q));
    viewGrid.firstTileColDeg = cb / d;
    viewGrid.firstTileRowDeg = rb / d;
    if (ratio >= 1) {
        viewGrid.viewLeftLon = left + enlargedInset(w, ratio) * p;
        viewGrid.viewTopLat = top - enlargedInset(h, ratio) * p;
    } else {
        viewGrid.viewLeftLon = cb + q * viewGrid.tilePixelOffsetX;
        viewGrid.viewTopLat = rb + d - q * viewGrid.tilePixelOffsetY;
    }
    // Names the same place from one tile further west: the column drops by one and the offset
    // grows by one tile.
    if (viewGrid.viewLeftLon < 0) {
        viewGrid.tilePixelOffsetX += viewGrid.tileScreenSize;
        viewGrid.firstTileColDeg -= 1;
    }
    // Must come last, since it replaces the tile size, offsets and indices set above; viewLeftLon
    // and viewTopLat stay as the degree grid left them.
    if (isTemplateTileSet(view.TileSet))
        updateMercatorViewGrid(info);
}

} // namespace terrakit
