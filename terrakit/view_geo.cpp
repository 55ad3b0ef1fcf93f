/*
 * Converts between WGS-84 latitude and longitude and UTM, and gives a point's easting measured in
 * a chosen zone. The build uses the engine's geodesy header when it can be found; otherwise the
 * same functions are computed here from a truncated series, with degrees at the interface and
 * radians inside. In that series northings south of the equator are negative, without a false
 * northing, and the inverse expects them so.
 */
#include "terrakit/view_geo.h"

#include <cmath>

#if __has_include("terrakit/model/geodesy.h")
#include "terrakit/model/geodesy.h"
#define MW_HAVE_GEODESY 1
#endif

namespace terrakit {

#ifdef MW_HAVE_GEODESY

void wgs84ToUtm(double lat, double lon, double& northing, double& easting, int& zone)
{
    latLongToUTM(kWgs84Ellipsoid, lat, lon, northing, easting, zone);
}

void utmToWgs84(double northing, double easting, int zone, double& lat, double& lon)
{
    UTMToLatLong(kWgs84Ellipsoid, northing, easting, zone, lat, lon);
}

double eastingInZone(double lat, double lon, int originZone, int targetZone)
{
    return terrakit::eastingInZone(lat, lon, originZone, targetZone);
}

#else

// Interim until the engine's geodesy module lands: the standard transverse Mercator series
// (Snyder, USGS Professional Paper 1395, about 1 mm inside a zone) on WGS-84.
namespace {

// Semi-major axis in metres, squared eccentricity and the scale on the central meridian. Both
// directions use them, so a change here keeps the round trip but moves the coordinates.
constexpr double kA = 6378137.0;
constexpr double kE2 = 0.00669438;
constexpr double kK0 = 0.9996;
constexpr double kDeg = M_PI / 180.0;

// Expands in a, the distance from longOrigin in radians times the cosine of the latitude, so
// accuracy falls away from that meridian. On it a is 0 and the easting exactly 500000. northing
// may be null when only the easting is wanted.
double forwardEasting(double lat, double lon, double longOrigin, double* northing)
{
    double ep2 = kE2 / (1 - kE2);
    double phi = lat * kDeg;
    double n = kA / std::sqrt(1 - kE2 * std::sin(phi) * std::sin(phi));
    double t = std::tan(phi) * std::tan(phi);
    double c = ep2 * std::cos(phi) * std::cos(phi);
    double a = std::cos(phi) * (lon - longOrigin) * kDeg;
    // Length of the meridian from the equator to phi, before scaling.
    double m = kA * ((1 - kE2 / 4 - 3 * kE2 * kE2 / 64 - 5 * kE2 * kE2 * kE2 / 256) * phi
                     - (3 * kE2 / 8 + 3 * kE2 * kE2 / 32 + 45 * kE2 * kE2 * kE2 / 1024) * std::sin(2 * phi)
                     + (15 * kE2 * kE2 / 256 + 45 * kE2 * kE2 * kE2 / 1024) * std::sin(4 * phi)
                     - (35 * kE2 * kE2 * kE2 / 3072) * std::sin(6 * phi));
    if (northing)
        *northing = kK0 * (m + n * std::tan(phi) * (a * a / 2 + (5 - t + 9 * c + 4 * c * c) * a * a * a * a / 24
                                                    + (61 - 58 * t + t * t + 600 * c - 330 * ep2) * std::pow(a, 6) / 720));
    return kK0 * n * (a + (1 - t + c) * a * a * a / 6 + (5 - 18 * t + t * t + 72 * c - 58 * ep2) * std::pow(a, 5) / 120) + 500000.0;
}

} // namespace

void wgs84ToUtm(double lat, double lon, double& northing, double& easting, int& zone)
{
    // Brings the longitude below 180: 190 becomes -170, and 180 becomes -180. The cast cuts toward
    // zero, so the input must be -180 or more.
    double lonTemp = (lon + 180) - static_cast<int>((lon + 180) / 360) * 360 - 180;
    // Plain six-degree strips: -112 gives int(68 / 6) + 1, zone 12, whose central meridian is
    // -111.
    zone = static_cast<int>((lonTemp + 180) / 6) + 1;
    easting = forwardEasting(lat, lonTemp, (zone - 1) * 6 - 180 + 3, &northing);
}

void utmToWgs84(double northing, double easting, int zone, double& lat, double& lon)
{
    double ep2 = kE2 / (1 - kE2);
    double e1 = (1 - std::sqrt(1 - kE2)) / (1 + std::sqrt(1 - kE2));
    double x = easting - 500000.0;
    double m = northing / kK0;
    double mu = m / (kA * (1 - kE2 / 4 - 3 * kE2 * kE2 / 64 - 5 * kE2 * kE2 * kE2 / 256));
    // The latitude on the central meridian whose arc length matches the northing; the terms in d
    // below correct it for the distance east or west.
    double phi1 = mu + (3 * e1 / 2 - 27 * e1 * e1 * e1 / 32) * std::sin(2 * mu)
                  + (21 * e1 * e1 / 16 - 55 * e1 * e1 * e1 * e1 / 32) * std::sin(4 * mu)
                  + (151 * e1 * e1 * e1 / 96) * std::sin(6 * mu);
    double n1 = kA / std::sqrt(1 - kE2 * std::sin(phi1) * std::sin(phi1));
    double t1 = std::tan(phi1) * std::tan(phi1);
    double c1 = ep2 * std::cos(phi1) * std::cos(phi1);
    double r1 = kA * (1 - kE2) / std::pow(1 - kE2 * std::sin(phi1) * std::sin(phi1), 1.5);
    double d = x / (n1 * kK0);
    lat = phi1 - (n1 * std::tan(phi1) / r1)
                     * (d * d / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * ep2) * d * d * d * d / 24
                        + (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * ep2 - 3 * c1 * c1) * std::pow(d, 6) / 720);
    lat /= kDeg;
    lon = (d - (1 + 2 * t1 + c1) * d * d * d / 6
           + (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * ep2 + 24 * t1 * t1) * std::pow(d, 5) / 120)
          / std::cos(phi1);
    // The result is not wrapped, so a point west of zone 1 can come out below -180.
    lon = (zone - 1) * 6 - 180 + 3 + lon / kDeg;
}

double eastingInZone(double lat, double lon, int originZone, int targetZone)
{
    // Takes the short way round across the 180th meridian. From zone 60 to zone 1 the target
    // becomes 61 with its centre at 183, so longitude 179 lies 4 degrees west of it instead of 356
    // degrees east of -177.
    if (targetZone - originZone > 30)
        targetZone -= 60;
    else if (originZone - targetZone > 30)
        targetZone += 60;
    return forwardEasting(lat, lon, 6.0 * targetZone - 183, nullptr);
}

#endif

} // namespace terrakit
