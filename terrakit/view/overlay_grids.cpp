// The coordinate grids, the scale bar and the numbers along the grid's lines, all in the
// display datum and units.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/view/labels.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/overlay_steps.h"
#include "terrakit/view/scale_bar.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

// Beyond this magnification the grid lines no longer help.
constexpr double kGridMaxZoomRatio = 50;
// On maps laid out in degrees the UTM grid bends; it is drawn only while it is nearly straight.
constexpr double kGeographicUtmGridZoom = 75;
constexpr int kNumberSlot = 1;
// Lines closer than this are numbered with their last digits only.
constexpr double kFullNumberPixels = 40;

bool inGridBand() { return view.zoomRatio >= view.zoomLimit && view.zoomRatio <= kGridMaxZoomRatio; }

} // namespace

std::string gridEastingText(double easting, double spacing, double unitsPerPixel)
{
    long value = static_cast<long>(std::trunc(easting));
    if (spacing / unitsPerPixel <= kFullNumberPixels)
        value %= spacing == 1000 ? 10000 : 1000;
    return std::to_string(value);
}

GridResult drawOverlayGrids()
{
    GridResult grid;
    const int width = windowWidth(), height = windowHeight();
    if (displaySettings.utmGridSetting != 0 && inGridBand() &&
        (view.UTMzoom <= kGeographicUtmGridZoom || !view.geographicTiles))
        drawUtmGrid(width, height, static_cast<float>(view.UTMzoom), grid);
    if (displaySettings.llGridSetting != 0 && inGridBand() && view.geographicTiles)
        drawLatLonGrid(width, height, grid);
    if (displaySettings.showScale)
        drawScaleBar(width, height, static_cast<float>(scaleBarMetresPerPixel()));
    return grid;
}

std::vector<GridNumber> gridNumbers(const GridResult& grid, int textHeight)
{
    std::vector<GridNumber> numbers;
    // The latitude/longitude grid is drawn after the UTM grid, so its results are the ones kept.
    const bool degrees = displaySettings.llGridSetting != 0 && view.geographicTiles;
    double x0 = 0, y0 = 0;
    if (degrees)
        toDisplayDatum(x0, y0, viewGrid.viewLeftLon, viewGrid.viewTopLat, GridUnits::Degrees);
    else
        toDisplayDatum(x0, y0, viewGrid.viewLeftX, viewGrid.viewTopY, GridUnits::Utm);
    const double u = degrees ? viewGrid.viewDegPerPixel : view.UTMzoom;
    if (u <= 0 || grid.spacingX <= 0 || grid.spacingY <= 0)
        return numbers;
    const bool bent = !degrees && view.geographicTiles;
    for (double x = grid.firstX; x < x0 + windowWidth() * u; x += grid.spacingX) {
        int px = static_cast<int>((x - x0) / u), py = 0;
        if (bent)
            displayUtmToScreen(px, py, x, y0);
        // A view across the 180th meridian runs on past it; the meridian keeps the world's number.
        const std::string text = degrees ? printCoordinate(wrappedLongitude(x)) : gridEastingText(x, grid.spacingX, u);
        numbers.push_back({text, px, kGridNumbersTop, true});
    }
    for (double y = grid.firstY; y > y0 - windowHeight() * u; y -= grid.spacingY) {
        int px = 0, py = static_cast<int>((y0 - y) / u);
        if (bent)
            displayUtmToScreen(px, py, x0, y);
        const std::string text = degrees ? printCoordinate(y) : std::to_string(static_cast<long>(std::trunc(y)));
        numbers.push_back({text, kGridNumbersLeft, py - textHeight / 2, false});
    }
    return numbers;
}

void drawGridNumbers(const GridResult& grid)
{
    if ((displaySettings.utmGridSetting == 0 && displaySettings.llGridSetting == 0) || !inGridBand() ||
        !dx.labelFonts[kNumberSlot])
        return;
    const LabelStyle boxed{.centred = false, .boxed = true, .shadowed = false};
    if (grid.spacingX < 0) {
        const char* text = !view.geographicTiles && displaySettings.llGridSetting != 0
            ? "Grid Off (not supported for this map type)"
            : "Grid Off (too small)";
        drawLabel(kNumberSlot, kOverlayBlack, text, 5, 5, boxed, kOverlayBlack);
        return;
    }
    const int h = dx.labelFonts[kNumberSlot]->textExtent("1231").y;
    for (const GridNumber& number : gridNumbers(grid, h))
        drawLabel(kNumberSlot, kOverlayBlack, number.text, number.x, number.y,
            {.centred = number.alongTop, .boxed = true, .shadowed = false}, kOverlayBlack);
}

} // namespace terrakit
