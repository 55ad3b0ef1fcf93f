/*
 * Lays evenly spaced lines, with finer ticks where there is room, over the map. Both public draw
 * functions fill a GridFrame: they move the view's top-left corner into the display datum, choose
 * a spacing for the scale, and hand the frame to one shared routine that finds the first lines,
 * reports them in the result and strokes both directions. On a map laid out in degrees, UTM lines
 * need not run parallel to the window's edges, so their ends and ticks go through the frame's
 * place function instead of a plain division by units per pixel.
 */
#include "terrakit/view/map_grids.h"

#include <cmath>
#include <functional>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/view/device_colors.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/primitives.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

// The least pixel distance between lines that the automatic spacings accept. It lies above
// kTickSpacingPixels, so an automatic grid gets ticks, while a fixed spacing may be too narrow for
// them.
constexpr double kWidestSpacingPixels = 75;
constexpr double kTickSpacingPixels = 40;
constexpr double kNarrowestSpacingPixels = 12;
constexpr int kMajorTick = 12, kMinorTick = 5;
constexpr int kGridColourSlot = 1;

struct GridPixel {
    double x, y;
};

// One grid: origin and units per pixel, and where a grid coordinate pair lands in the window.
struct GridFrame {
    int width, height;
    // ox and oy belong to the window's top-left corner. Northing and latitude fall as pixel rows
    // go down, so a row is (oy - n) / unit while a column is (e - ox) / unit.
    double ox, oy, unit, spacing;
    bool curved;
    std::function<GridPixel(double, double)> place;
};

void line(double x1, double y1, double x2, double y2, uint32_t colour)
{
    drawLine(pixelOf(x1), pixelOf(y1), pixelOf(x2), pixelOf(y2), colour);
}

// Half a tick's length in pixels. Ticks lie a tenth of the spacing apart, so indexes 0, 5 and 10
// fall on the grid lines and halfway between them, and these are the long ones.
int tickHalf(int index) { return index % 5 == 0 ? kMajorTick : kMinorTick; }

void drawVerticalLines(const GridFrame& g, double firstX, double firstY, bool ticks, uint32_t colour)
{
    const double bottom = g.oy - g.height * g.unit;
    for (double e = firstX; e < g.ox + g.width * g.unit; e += g.spacing) {
        double x = std::trunc((e - g.ox) / g.unit);
        if (g.curved) {
            // Both ends are taken well beyond the window, and the lower one is pushed to the
            // bottom edge if it still falls short, so that the straight stroke does not stop
            // inside the map.
            GridPixel low = g.place(e, bottom - 200 * g.unit), high = g.place(e, g.oy + 2000 * g.unit);
            if (low.y < g.height)
                low.y = g.height;
            line(low.x, low.y, high.x, high.y, colour);
            x = (low.x + high.x) / 2;
        } else {
            line(x, 0, x, g.height, colour);
        }
        if (!ticks)
            continue;
        int index = 0;
        // Starts one whole spacing above the first horizontal line, so the strip between that line
        // and the window's top gets its ticks too.
        for (double n = g.spacing + firstY; n > bottom; n -= g.spacing / 10, ++index) {
            double tx = x, ty = std::trunc((g.oy - n) / g.unit);
            if (g.curved) {
                const GridPixel p = g.place(e, n);
                tx = p.x;
                ty = p.y;
            }
            line(tx - tickHalf(index), ty, tx + tickHalf(index), ty, colour);
        }
    }
}

void drawHorizontalLines(const GridFrame& g, double firstX, double firstY, bool ticks, uint32_t colour)
{
    for (double n = firstY; n > g.oy - g.height * g.unit; n -= g.spacing) {
        double y = std::trunc((g.oy - n) / g.unit);
        if (g.curved) {
            GridPixel right = g.place(g.ox + (g.width + 200) * g.unit, n), left = g.place(g.ox, n);
            if (right.x < g.width)
                right.x = g.width;
            line(right.x, right.y, left.x, left.y, colour);
        } else {
            line(0, y, g.width, y, colour);
        }
        if (!ticks)
            continue;
        int index = 0;
        // The loop has no bound in grid units: it ends when a tick's pixel reaches the right edge.
        // Ticks left of the window are not drawn but still counted, because the index decides
        // which ones are long.
        for (double e = firstX - g.spacing;; e += g.spacing / 10, ++index) {
            double tx = std::trunc((e - g.ox) / g.unit), ty = y;
            if (g.curved) {
                const GridPixel p = g.place(e, n);
                tx = p.x;
                ty = p.y;
            }
            if (tx >= g.width)
                break;
            if (tx >= 0)
                line(tx, ty - tickHalf(index), tx, ty + tickHalf(index), colour);
        }
    }
}

// Steps 4 to 8 shared by both grids: first lines, then the lines and ticks.
void drawGrid(const GridFrame& g, GridResult& result)
{
    const double pixels = g.spacing / g.unit;
    // A fixed setting can crowd the lines: 25 m at 3 m per pixel is about 8 pixels. Nothing is
    // drawn then, and the result goes back to its defaults, whose spacing of -1 says so.
    if (pixels < kNarrowestSpacingPixels) {
        result = {};
        return;
    }
    const bool ticks = pixels > kTickSpacingPixels;
    result.spacingX = result.spacingY = g.spacing;
    // The first multiple of the spacing right of the left edge, and the last one at or below the
    // top. With a spacing of 500, ox = 1230 gives 1500 and oy = 4720 gives 4500; ox = 1500 gives
    // 2000, so a line exactly on the left edge is left out.
    result.firstX = std::floor((g.spacing + g.ox) / g.spacing) * g.spacing;
    result.firstY = std::floor(g.oy / g.spacing) * g.spacing;
    // The result is filled by now, so spacing and first lines are reported even when no line is
    // stroked.
    if (overlaySettings.gridWidth <= 0 || overlaySettings.gridAlpha < 1 || !dx.lineDrawer)
        return;
    // The slot's top byte is masked off before the conversion, and the grid's own opacity goes
    // there: a gridAlpha of 128 adds 0x80000000.
    const uint32_t colour = toDeviceColor(static_cast<uint32_t>(defaultColors[kGridColourSlot].load()) & 0xFFFFFFu) |
        static_cast<uint32_t>(overlaySettings.gridAlpha & 0xFF) << 24;
    dx.lineDrawer->setWidth(overlaySettings.gridWidth);
    dx.lineDrawer->begin();
    drawVerticalLines(g, result.firstX, result.firstY, ticks, colour);
    drawHorizontalLines(g, result.firstX, result.firstY, ticks, colour);
    dx.lineDrawer->end();
}

// The display datum; rows outside the table mean WGS-84, as everywhere in the engine.
const Datum& shownDatum()
{
    const int row = displaySettings.datumIndex.load();
    return row < 1 || row >= static_cast<int>(datums.size()) ? datums[kWgs84Datum] : datums[static_cast<size_t>(row)];
}

// Where an easting and northing of the display datum's UTM falls on a map laid out in degrees.
GridPixel placeDisplayUtm(double easting, double northing)
{
    const int ellipsoid = shownDatum().ellipsoid;
    double lat = 0, lon = 0, wgsLat = 0, wgsLon = 0;
    UTMToLatLong(ellipsoid, northing, easting, view.UTMzone, lat, lon);
    displayLatLonToWgs84(wgsLat, wgsLon, lat, lon);
    TrackPoint p{};
    p.lat = wgsLat;
    p.lon = wgsLon;
    int x = 0, y = 0;
    worldToScreen(x, y, p);
    return {static_cast<double>(x), static_cast<double>(y)};
}

// Converts in the given coordinate form, putting the user's form back afterwards.
TrackPoint toDisplayAs(CoordinateKind kind, TrackPoint p)
{
    // The form is chosen through the shared setting, so the exchange keeps the user's value for
    // the restore below.
    const int16_t saved = displaySettings.coordType.exchange(kind);
    p = wgs84todisplay(p);
    displaySettings.coordType = saved;
    return p;
}

} // namespace

void toDisplayDatum(double& outX, double& outY, double x, double y, GridUnits units)
{
    outX = x;
    outY = y;
    // Compares addresses in the table, so an index outside it also counts as WGS-84 and the corner
    // passes through unchanged.
    if (&shownDatum() == &datums[kWgs84Datum])
        return;
    TrackPoint p{};
    if (units == GridUnits::Degrees) {
        p.lon = x;
        p.lat = y;
        p = toDisplayAs(CoordDegrees, p);
    } else {
        UTMToLatLong(kWgs84Ellipsoid, y, x, view.UTMzone, p.lat, p.lon);
        p = toDisplayAs(CoordUTM, p);
    }
    // The converted pair is read from easting and northing in both forms; for degrees they carry
    // longitude and latitude.
    outX = p.easting;
    outY = p.northing;
}

double utmGridSpacing(int setting, double metresPerPixel)
{
    switch (setting) {
    case 2: return 5000;
    case 3: return 1000;
    case 4: return 100;
    case 5: return 50;
    case 6: return 25;
    default: break;
    }
    // Multiplies by 2 and 5 in turn, giving 5, 10, 50, 100, 500 and so on. At 2 m per pixel, 100 m
    // is 50 pixels and too narrow, so the result is 500 m. The pixel size must be positive.
    double s = 5;
    for (bool doubling = true; s / metresPerPixel < kWidestSpacingPixels; doubling = !doubling)
        s *= doubling ? 2 : 5;
    return s;
}

double latLonGridSpacing(int setting, double degreesPerPixel)
{
    switch (setting) {
    case 2: return 1;
    case 3: return 0.5;
    case 4: return 0.25;
    case 5: return 1.0 / 60;
    case 6: return 1.0 / 120;
    default: break;
    }
    // Doubling from 1/32 degree reaches whole degrees exactly. At 0.001 degrees per pixel, 0.0625
    // is 62.5 pixels, so 0.125 is returned.
    double s = 0.03125;
    while (s / degreesPerPixel < kWidestSpacingPixels)
        s *= 2;
    return s;
}

void displayUtmToScreen(int& x, int& y, double easting, double northing)
{
    const GridPixel pixel = placeDisplayUtm(easting, northing);
    x = static_cast<int>(pixel.x);
    y = static_cast<int>(pixel.y);
}

void drawUtmGrid(int width, int height, float metresPerPixel, GridResult& result)
{
    GridFrame g{width, height, 0, 0, metresPerPixel, 0, view.geographicTiles != 0, placeDisplayUtm};
    toDisplayDatum(g.ox, g.oy, viewGrid.viewLeftX, viewGrid.viewTopY, GridUnits::Utm);
    g.spacing = utmGridSpacing(displaySettings.utmGridSetting, metresPerPixel);
    drawGrid(g, result);
}

void drawLatLonGrid(int width, int height, GridResult& result)
{
    // These lines are straight on screen, so curved is false and the empty place function is never
    // called.
    GridFrame g{width, height, 0, 0, viewGrid.viewDegPerPixel, 0, false, nullptr};
    toDisplayDatum(g.ox, g.oy, viewGrid.viewLeftLon, viewGrid.viewTopLat, GridUnits::Degrees);
    g.spacing = latLonGridSpacing(displaySettings.llGridSetting, g.unit);
    drawGrid(g, result);
}

} // namespace terrakit
