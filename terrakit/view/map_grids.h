#pragma once
// The coordinate grids drawn over the map: UTM lines in the display datum and latitude/longitude
// lines, with minor ticks when the lines lie far enough apart. The overlay pass numbers them
// from the results.
namespace terrakit {

// The spacing of the lines (-1: no grid drawn) and the first vertical and top-most horizontal
// line, in grid units: metres of the display datum's UTM, or degrees.
struct GridResult {
    double spacingX = -1, spacingY = -1, firstX = 0, firstY = 0;
};

enum class GridUnits { Utm, Degrees };
// A view corner in the display datum: from WGS-84 UTM in the view zone to UTM of the display
// datum, or from WGS-84 longitude and latitude to the datum's.
void toDisplayDatum(double& outX, double& outY, double x, double y, GridUnits units);

// Line spacing for a grid setting (0 or 1 automatic, 2 to 6 fixed) at a pixel size.
double utmGridSpacing(int setting, double metresPerPixel);
double latLonGridSpacing(int setting, double degreesPerPixel);

// The window pixel of an easting and northing of the display datum's UTM in the view's zone on
// a map laid out in degrees.
void displayUtmToScreen(int& x, int& y, double easting, double northing);

void drawUtmGrid(int width, int height, float metresPerPixel, GridResult& result);
void drawLatLonGrid(int width, int height, GridResult& result);

} // namespace terrakit
