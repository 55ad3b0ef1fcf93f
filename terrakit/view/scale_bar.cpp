/*
 * Works out a round length for the scale bar and draws it near the bottom of the window. The
 * ground size of a pixel comes from the view's projection, a fifth of the window width is turned
 * into metres, and that length is rounded in the user's units. Bar and text both come from the
 * rounded figure, so they agree. drawScaleBar leaves the text and its position in scaleBarLabel
 * and takes no lock itself, so its caller must hold sceneLock.
 */
#include "terrakit/view/scale_bar.h"

#include <cmath>
#include <cstdio>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/primitives.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

ScaleBarLabel scaleBarLabel;

namespace {

constexpr double kMetresPerMile = 1609.344;
constexpr double kFeetInAMetre = 3.28084;
constexpr double kNauticalPerStatuteMile = 0.868976242;
// Below this many miles the bar counts feet.
constexpr double kFewestMiles = 0.85;
constexpr int kRightMargin = 20;
constexpr int kBarRise = 22;
constexpr int kLowestWindow = 25;

// Large counts are shown in steps of `step` so the number stays round.
int roundDown(int n, int limit, int step) { return n >= limit ? n / step * step : n; }

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string format(const char* pattern, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// 47300 m gives 47 km, shown as 40 km; 730 m is shown as 700 m. Counts below the limit are cut to
// whole units, and lengths under 1 m keep two decimals.
ScaleBarLength metricLength(double nominal, double m)
{
    const int km = roundDown(static_cast<int>(nominal / 1000), 20, 20);
    if (km >= 1)
        return {format("%d km.", km), km * 1000 / m};
    const int metres = roundDown(static_cast<int>(nominal), 100, 100);
    if (nominal < 1)
        return {format("%.2f m.", nominal), nominal / m};
    return {format("%d m.", metres), metres / m};
}

ScaleBarLength milesLength(double nominal, double m, bool nautical)
{
    const double perStatute = nautical ? kNauticalPerStatuteMile : 1.0;
    const double miles = perStatute * nominal / kMetresPerMile;
    if (miles >= kFewestMiles) {
        // At least 1, because lengths from 0.85 miles up come here: 1500 m is 0.93 miles, cuts to
        // 0 and is shown as 1 mi., a bar slightly longer than asked for.
        const int n = std::max(1, roundDown(static_cast<int>(miles), 20, 20));
        return {format(nautical ? "%d nm." : "%d mi.", n), n * kMetresPerMile / perStatute / m};
    }
    // Short lengths are in feet for nautical units too: 1000 m is 0.62 miles, so it becomes 3280
    // ft and is shown as 3200 ft.
    const double feet = nominal * kFeetInAMetre;
    const int n = roundDown(static_cast<int>(feet), 100, 100);
    if (feet < 1)
        return {format("%.2f ft.", feet), feet / kFeetInAMetre / m};
    return {format("%d ft.", n), n / kFeetInAMetre / m};
}

void drawScaleBarLine(int left, int right, int y, float width, uint32_t colour)
{
    dx.lineDrawer->setWidth(width);
    dx.lineDrawer->begin();
    drawLine(left, y, right, y, colour);
    dx.lineDrawer->end();
}

} // namespace

// For 1000 pixels at 10 m each the aim is 2000 m, which in metric gives "2 km." and 200 pixels.
// Values other than metric and nautical count as statute.
ScaleBarLength scaleBarLength(int width, float metresPerPixel, int unitSystem)
{
    const double nominal = width * static_cast<double>(metresPerPixel) * 0.2;
    if (unitSystem == UnitsMetric)
        return metricLength(nominal, metresPerPixel);
    return milesLength(nominal, metresPerPixel, unitSystem == UnitsNautical);
}

double scaleBarMetresPerPixel()
{
    if (!view.geographicTiles)
        return view.UTMzoom;
    // From the view's own centre and zoom rather than the last frame's grid: the host asks as soon
    // as the zoom is reported, which may be before the frame that shows it.
    double centreLat = 0, centreLon = 0;
    UTMToLatLong(kWgs84Ellipsoid, view.UTMposY, view.UTMposX, view.UTMzone, centreLat, centreLon);
    const double degreesPerPixel = view.UTMzoom * 6 / kMetresPerSixDegrees;
    const int height = windowHeight();
    // Latitude of the bar's own row: in a window 600 high it lies 578 - 300 = 278 pixels below the
    // centre.
    double rowLat = centreLat - (height - kBarRise - height / 2.0) * degreesPerPixel;
    // Written as a negated test so that a NaN is caught as well.
    if (!(std::abs(rowLat) <= 90))
        rowLat = centreLat;
    const double metres = metresPerDegreeOfLongitude(rowLat) * degreesPerPixel;
    return std::isfinite(metres) && metres > 0 ? metres : view.UTMzoom;
}

void drawScaleBar(int width, int height, float metresPerPixel)
{
    const ScaleBarLength bar = scaleBarLength(width, metresPerPixel, displaySettings.unitSystem);
    const int right = width - kRightMargin;
    const int left = static_cast<int>(right - bar.pixels);
    // Set before the early return, so the label is up to date even when no bar is drawn.
    scaleBarLabel.scaleBarText = bar.text;
    scaleBarLabel.scaleBarLabelX = (left + right) / 2;
    if (height < kLowestWindow || !dx.lineDrawer)
        return;
    const int y = height - kBarRise;
    drawScaleBarLine(left, right, y, 8.0f, 0x89000000u);
    // Inset by 2 pixels and thinner than the dark line beneath, which stays visible as a rim.
    drawScaleBarLine(left + 2, right - 2, y, 3.0f, 0xDFFFFFFFu);
}

} // namespace terrakit
