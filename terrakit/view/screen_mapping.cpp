/*
 * Turns map positions into window pixels and works out which latitudes and longitudes the window
 * covers, from the corner and scale in viewGrid. Positions and bounds each have two forms: a view
 * gridded in degrees, and one in metres of the zone view.UTMzone. longitudesMeetView reads
 * viewBounds, so computeViewLatLonBounds must have run for the current view first.
 */
#include "terrakit/view/screen_mapping.h"

#include "terrakit/model/geodesy.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

ViewBounds viewBounds;

int windowWidth() { return dx.viewRect.right; }
int windowHeight() { return dx.viewRect.bottom; }

namespace {
constexpr double kQuarterTurn = 90;
}

double viewLongitudeReference()
{
    double middle = 0;
    if (view.geographicTiles) {
        middle = viewGrid.viewLeftLon + windowWidth() / 2.0 * viewGrid.viewDegPerPixel;
    } else {
        double lat = 0;
        UTMToLatLong(kWgs84Ellipsoid, view.UTMposY, view.UTMposX, view.UTMzone, lat, middle);
    }
    // A middle at 170 rounds to 180, and longitudeNear then places -175 at 185, beside it. A
    // middle that is not finite gives 0, so that it does not spread into the pixel positions.
    return std::isfinite(middle) ? kQuarterTurn * std::round(middle / kQuarterTurn) : 0;
}

bool longitudesMeetView(double west, double east)
{
    const ViewBounds& v = viewBounds;
    // With a view from 175 to 185, a track from -179 to -178 meets it only after the turn of 360,
    // as 181 to 182.
    for (double turn : {0.0, -360.0, 360.0})
        if (east + turn >= v.viewWestLon && west + turn <= v.viewEastLon)
            return true;
    return false;
}

void worldToScreen(int& x, int& y, TrackPoint p)
{
    if (view.geographicTiles) {
        const double lon = longitudeNear(p.lon, viewLongitudeReference());
        x = nearestPixelOf((lon - viewGrid.viewLeftLon) / viewGrid.viewDegPerPixel);
        y = nearestPixelOf((viewGrid.viewTopLat - p.lat) / viewGrid.viewDegPerPixel);
        return;
    }
    const double easting = shiftEastingToZone(p.northing, p.easting, p.zone, view.UTMzone);
    x = nearestPixelOf((easting - viewGrid.viewLeftX) / viewGrid.viewMetersPerPixel);
    y = nearestPixelOf((viewGrid.viewTopY - p.northing) / viewGrid.viewMetersPerPixel);
}

void computeViewLatLonBounds()
{
    viewBounds.referenceLon = viewLongitudeReference();
    if (view.geographicTiles) {
        const double d = viewGrid.viewDegPerPixel;
        viewBounds.viewWestLon = viewGrid.viewLeftLon;
        viewBounds.viewNorthLat = viewGrid.viewTopLat;
        viewBounds.viewEastLon = viewGrid.viewLeftLon + windowWidth() * d;
        viewBounds.viewSouthLat = viewGrid.viewTopLat - windowHeight() * d;
        return;
    }
    const double m = viewGrid.viewMetersPerPixel;
    const double rightX = viewGrid.viewLeftX + windowWidth() * m;
    const double bottomY = viewGrid.viewTopY - windowHeight() * m;
    const double middleX = (viewGrid.viewLeftX + rightX) / 2;
    double lat = 0, lon = 0;
    // The top corners give west and east, the middles of the top and bottom edges north and south;
    // each call overwrites both lat and lon.
    UTMToLatLong(kWgs84Ellipsoid, viewGrid.viewTopY, viewGrid.viewLeftX, view.UTMzone, lat, lon);
    viewBounds.viewWestLon = lon;
    UTMToLatLong(kWgs84Ellipsoid, viewGrid.viewTopY, middleX, view.UTMzone, lat, lon);
    viewBounds.viewNorthLat = lat;
    UTMToLatLong(kWgs84Ellipsoid, bottomY, middleX, view.UTMzone, lat, lon);
    viewBounds.viewSouthLat = lat;
    UTMToLatLong(kWgs84Ellipsoid, viewGrid.viewTopY, rightX, view.UTMzone, lat, lon);
    viewBounds.viewEastLon = lon;
}

} // namespace terrakit
