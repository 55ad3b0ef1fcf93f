/*
 * Converts positions between latitude and longitude, UTM grids and the datum chosen for display,
 * and measures distances, headings and areas on them. One pair of series templates does the UTM
 * work for single points and for batches, using coefficients cached per ellipsoid. Datum changes
 * go through the Molodensky shift, which works in degrees, so grid points are turned into degrees
 * first and back afterwards. Grid coordinates are comparable only within one zone; functions that
 * take points of two zones go through latitude and longitude. The display settings are read afresh
 * on each display conversion.
 */
#include "terrakit/model/geodesy.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "terrakit/core/display_settings.h"

namespace terrakit {

// Wrapping by whole turns rounded down, not towards zero, so that longitudes below -180 come out
// inside the range too (-360 is 0, not a zone of -29).
double wrappedLongitude(double lon)
{
    // Longitudes more than a full turn out become 0 rather than being wrapped. The test is negated
    // because every comparison with a NaN is false.
    if (!(lon >= -360 && lon <= 360)) // also a longitude that is not a number
        lon = 0;
    const double shifted = lon + 180;
    // Inside the first turn the whole turns are 0, and subtracting 0 changes no bit.
    if (shifted >= 0 && shifted < 359)
        return shifted - 180;
    // 190 shifts to 370, loses one turn and gives -170; 180 shifts to 360 and gives -180. The
    // result is therefore at least -180 and below 180, which utmZoneOf relies on to stay within
    // zones 1 to 60.
    return shifted - std::floor(shifted / 360) * 360 - 180;
}

namespace {

constexpr double kScaleFactor = 0.9996;
constexpr double kFalseEasting = 500000.0;
constexpr double kWgs84A = 6378137.0;
constexpr double kWgs84InverseFlattening = 298.257223563;

// Row 0 is a placeholder with a zero radius; a row outside the table or that row would divide
// by zero, so such rows convert on WGS-84.
const Ellipsoid& ellipsoidAt(int row)
{
    if (row < 1 || row >= static_cast<int>(ellipsoids.size()))
        return ellipsoids[kWgs84Ellipsoid];
    return ellipsoids[static_cast<size_t>(row)];
}

// The display datum; the placeholder row and rows outside the table mean WGS-84.
const Datum& displayDatum()
{
    // Loaded once, so the range check and the index use the same row even if the setting changes
    // in between.
    const int row = displaySettings.datumIndex.load();
    if (row < 1 || row >= static_cast<int>(datums.size()))
        return datums[kWgs84Datum];
    return datums[static_cast<size_t>(row)];
}

// Compares addresses, so the argument must be a reference into datums, as displayDatum returns,
// and not a copy.
bool displayIsWgs84(const Datum& datum) { return &datum == &datums[kWgs84Datum]; }

bool displayIsUtm() { return displaySettings.coordType.load() == CoordUTM; }

// Needs a longitude already wrapped. Longitude 10 gives 1 + trunc(190 / 6) = 32; the two blocks
// below then override the regular six-degree grid.
int utmZoneOf(double lat, double lon)
{
    int zone = 1 + static_cast<int>(std::trunc((lon + 180) / 6));
    // South-west Norway: zone 32 is widened westwards to 3 degrees, so latitude 60, longitude 5 is
    // in 32 and not 31.
    if (lat >= 56.0 && lat < 64.0 && lon >= 3.0 && lon < 12.0)
        zone = 32;
    // Around Svalbard zones 32, 34 and 36 are not used and their neighbours widen. Longitude 8
    // would be zone 32 by the plain rule and becomes 31 here.
    if (lat >= 72.0 && lat < 84.0) {
        if (lon >= 0.0 && lon < 9.0)
            zone = 31;
        else if (lon >= 9.0 && lon < 21.0)
            zone = 33;
        else if (lon >= 21.0 && lon < 33.0)
            zone = 35;
        else if (lon >= 33.0 && lon < 42.0)
            zone = 37;
    }
    return zone;
}

// What the UTM series take from the ellipsoid alone, worked out once per ellipsoid: each is
// the very expression the series wrote inline, so the results keep every bit.
struct UtmSeries {
    // Equatorial radius, eccentricity squared, and second eccentricity squared, e2 / (1 - e2).
    double a = 0, e2 = 0, ep2 = 0;
    double m0 = 0, m2 = 0, m4 = 0, m6 = 0; // meridian arc factors of phi, sin 2phi, 4phi, 6phi
    double muDivisor = 0;                  // a * m0
    double p2 = 0, p4 = 0, p6 = 0;         // footpoint latitude factors of sin 2mu, 4mu, 6mu
    double aOneMinusE2 = 0;
    double ep2x8 = 0, ep2x9 = 0, ep2x58 = 0, ep2x252 = 0, ep2x330 = 0;
};

UtmSeries makeUtmSeries(const Ellipsoid& e)
{
    UtmSeries s;
    const double a = e.equatorialRadius;
    const double e2 = e.eccentricitySquared;
    s.a = a;
    s.e2 = e2;
    s.ep2 = e2 / (1 - e2);
    s.m0 = 1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256;
    s.m2 = 3 * e2 / 8 + 3 * e2 * e2 / 32 + 45 * e2 * e2 * e2 / 1024;
    s.m4 = 15 * e2 * e2 / 256 + 45 * e2 * e2 * e2 / 1024;
    s.m6 = 35 * e2 * e2 * e2 / 3072;
    s.muDivisor = a * s.m0;
    const double root = std::sqrt(1 - e2);
    // The small quantity in whose powers the footpoint latitude series is expanded; it is 0 for a
    // sphere, which makes p2, p4 and p6 vanish.
    const double e1 = (1 - root) / (1 + root);
    s.p2 = 3 * e1 / 2 - 27 * e1 * e1 * e1 / 32;
    s.p4 = 21 * e1 * e1 / 16 - 55 * e1 * e1 * e1 * e1 / 32;
    s.p6 = 151 * e1 * e1 * e1 / 96;
    s.aOneMinusE2 = a * (1 - e2);
    s.ep2x8 = 8 * s.ep2;
    s.ep2x9 = 9 * s.ep2;
    s.ep2x58 = 58 * s.ep2;
    s.ep2x252 = 252 * s.ep2;
    s.ep2x330 = 330 * s.ep2;
    return s;
}

// The series of every row, the placeholder row and rows outside the table as WGS-84.
const UtmSeries& utmSeries(int row)
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the table is only read afterwards, so no lock is needed.
    static const auto table = [] {
        std::array<UtmSeries, std::tuple_size_v<decltype(ellipsoids)>> all{};
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = makeUtmSeries(ellipsoidAt(static_cast<int>(i)));
        return all;
    }();
    if (row < 1 || row >= static_cast<int>(table.size()))
        return table[kWgs84Ellipsoid];
    return table[static_cast<size_t>(row)];
}

// Transverse Mercator forward series (Snyder, USGS Professional Paper 1395, to the A^6 term;
// about a millimetre within a zone), for Lanes points side by side as inverseUtm does.
template <int Lanes>
void transverseMercatorLanes(const UtmSeries& s, const double* lat, const double* lon, const double* longOrigin,
    double* northing, double* easting)
{
    double phi[Lanes], sinPhi[Lanes], cosPhi[Lanes];
    for (int k = 0; k < Lanes; ++k) {
        phi[k] = lat[k] * kDegToRad;
        // One sine and cosine; the multiple angles of the meridian arc follow from them.
        sincos(phi[k], &sinPhi[k], &cosPhi[k]);
    }
    // The sine and cosine calls stay in the loop above, which leaves this one with plain
    // arithmetic and a square root that the lanes can work through together.
    for (int k = 0; k < Lanes; ++k) {
        const double tanPhi = sinPhi[k] / cosPhi[k];
        // Double-angle and sum formulas. For 30 degrees sin2 is 0.866 and cos2 is 0.5, sin4 is
        // 0.866 and cos4 is -0.5, and sin6 comes to 0, the sine of 180 degrees.
        const double sin2 = 2 * sinPhi[k] * cosPhi[k];
        const double cos2 = 1 - 2 * sinPhi[k] * sinPhi[k];
        const double sin4 = 2 * sin2 * cos2;
        const double cos4 = 1 - 2 * sin2 * sin2;
        const double sin6 = sin4 * cos2 + cos4 * sin2;
        // Radius of curvature across the meridian at this latitude; it turns the dimensionless
        // series below into metres.
        const double n = s.a / std::sqrt(1 - s.e2 * sinPhi[k] * sinPhi[k]);
        const double t = tanPhi * tanPhi;
        const double c = s.ep2 * cosPhi[k] * cosPhi[k];
        // The longitude difference is not wrapped, so longitude and origin must lie in the same
        // turn: 179 against -177 would count as 356 degrees, not 4. forwardUtm ensures this by
        // wrapping first, gridPlaceInZone by moving the target zone.
        const double aa = cosPhi[k] * (lon[k] - longOrigin[k]) * kDegToRad;
        // Distance along the meridian from the equator to this latitude, negative in the south.
        const double m = s.a * (s.m0 * phi[k] - s.m2 * sin2 + s.m4 * sin4 - s.m6 * sin6);
        const double a2 = aa * aa, a3 = a2 * aa, a4 = a3 * aa, a5 = a4 * aa, a6 = a5 * aa;
        // On the central meridian aa is 0 and the easting is exactly 500000; the false easting
        // keeps points west of the meridian positive within a zone.
        easting[k] =
            kScaleFactor * n * (aa + (1 - t + c) * a3 / 6 + (5 - 18 * t + t * t + 72 * c - s.ep2x58) * a5 / 120) +
            kFalseEasting;
        // No false northing is added: southern points have negative northings, about -1.1 million
        // metres at latitude -10, and inverseUtm expects them in that form.
        northing[k] = kScaleFactor *
            (m +
                n * tanPhi *
                    (a2 / 2 + (5 - t + 9 * c + 4 * c * c) * a4 / 24 +
                        (61 - 58 * t + t * t + 600 * c - s.ep2x330) * a6 / 720));
    }
}

void transverseMercator(
    const UtmSeries& s, double lat, double lon, double longOrigin, double& northing, double& easting)
{
    transverseMercatorLanes<1>(s, &lat, &lon, &longOrigin, &northing, &easting);
}

// Forward UTM of Lanes points, each in its own zone.
template <int Lanes>
void forwardUtm(const UtmSeries& s, const double* lat, const double* lon, double* northing, double* easting, int* zone)
{
    double wrapped[Lanes], longOrigin[Lanes];
    for (int k = 0; k < Lanes; ++k) {
        wrapped[k] = wrappedLongitude(lon[k]);
        zone[k] = utmZoneOf(lat[k], wrapped[k]);
        // Central meridian of the zone: 3 for zone 31, 9 for zone 32.
        longOrigin[k] = 6.0 * zone[k] - 183;
    }
    transverseMercatorLanes<Lanes>(s, lat, wrapped, longOrigin, northing, easting);
}

// Inverse UTM of Lanes points at once. Each lane is worked through exactly as a single point
// would be, so every result keeps its bits; side by side, the lanes' divisions overlap instead
// of each point waiting on its own long chain of them.
template <int Lanes>
void inverseUtm(
    const UtmSeries& s, const double* northing, const double* easting, const int* zone, double* lat, double* lon)
{
    double mu[Lanes], sin2mu[Lanes], cos2mu[Lanes], phi1[Lanes], sinPhi1[Lanes], cosPhi1[Lanes];
    for (int k = 0; k < Lanes; ++k) {
        // Undoes the grid scale, then divides the meridian distance by a * m0 to get the
        // rectifying latitude, which grows evenly with distance.
        mu[k] = (northing[k] / kScaleFactor) / s.muDivisor;
        sincos(2 * mu[k], &sin2mu[k], &cos2mu[k]);
    }
    for (int k = 0; k < Lanes; ++k) {
        const double sin4mu = 2 * sin2mu[k] * cos2mu[k];
        // Triple-angle formula on 2mu: if that is 30 degrees, 0.5 * (3 - 4 * 0.25) is 1, the sine
        // of 90.
        const double sin6mu = sin2mu[k] * (3 - 4 * sin2mu[k] * sin2mu[k]);
        // The footpoint latitude: that of the point on the central meridian with the same
        // northing. The last loop corrects it for the distance from the meridian.
        phi1[k] = mu[k] + s.p2 * sin2mu[k] + s.p4 * sin4mu + s.p6 * sin6mu;
        sincos(phi1[k], &sinPhi1[k], &cosPhi1[k]);
    }
    for (int k = 0; k < Lanes; ++k) {
        const double x = easting[k] - kFalseEasting;
        const double longOrigin = 6.0 * zone[k] - 183;
        const double tanPhi1 = sinPhi1[k] / cosPhi1[k];
        // Shared by both radii: n1 needs its square root and r1 its power of 1.5, formed as w1 *
        // rootW1 without a call to pow.
        const double w1 = 1 - s.e2 * sinPhi1[k] * sinPhi1[k];
        const double rootW1 = std::sqrt(w1);
        const double n1 = s.a / rootW1;
        const double t1 = tanPhi1 * tanPhi1;
        const double c1 = s.ep2 * cosPhi1[k] * cosPhi1[k];
        const double r1 = s.aOneMinusE2 / (w1 * rootW1);
        // Distance from the central meridian as a fraction of the radius. With an easting of
        // 500000 it is 0, and the result is just the footpoint latitude and the zone's meridian.
        const double d = x / (n1 * kScaleFactor);
        const double d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d, d6 = d5 * d;
        const double phi = phi1[k] -
            (n1 * tanPhi1 / r1) *
                (d2 / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - s.ep2x9) * d4 / 24 +
                    (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - s.ep2x252 - 3 * c1 * c1) * d6 / 720);
        lat[k] = phi * kRadToDeg;
        // The longitude is left unwrapped: a zone 1 point 4 degrees west of the meridian at -177
        // comes out as -181. Keeping it in the zone's own turn lets it go back through the forward
        // series with that zone's origin.
        lon[k] = longOrigin +
            ((d - (1 + 2 * t1 + c1) * d3 / 6 +
                 (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + s.ep2x8 + 24 * t1 * t1) * d5 / 120) /
                cosPhi1[k]) *
                kRadToDeg;
    }
}

// Expects longitude in easting, latitude in northing and height in ele, as lonLatPoint fills them,
// and returns the same form. The way back negates the offsets and swaps the ellipsoids; since each
// direction is evaluated at its own starting point, a round trip is close but not exact.
TrackPoint shiftWithDatum(const Datum& datum, TrackPoint lonLatHeight, bool towardsWgs84)
{
    const Ellipsoid& e = ellipsoidAt(datum.ellipsoid);
    if (towardsWgs84)
        return molodenskyShift(datum.dx, datum.dy, datum.dz, lonLatHeight, e.equatorialRadius, e.inverseFlattening,
            kWgs84A, kWgs84InverseFlattening);
    return molodenskyShift(-datum.dx, -datum.dy, -datum.dz, lonLatHeight, kWgs84A, kWgs84InverseFlattening,
        e.equatorialRadius, e.inverseFlattening);
}

// Packs degrees into the grid fields, the form molodenskyShift works on. Callers read the result
// from easting and northing; lat and lon are not filled in.
TrackPoint lonLatPoint(double lon, double lat, double height)
{
    TrackPoint p{};
    p.easting = lon;
    p.northing = lat;
    p.ele = height;
    return p;
}

// Elevations outside -500 to 100000 metres count as unusable and become 0; both limits themselves
// are kept.
double displayableElevation(double ele) { return (ele > 100000 || ele < -500) ? 0 : ele; }

} // namespace

void latLongToUTM(int ellipsoid, double lat, double lon, double& northing, double& easting, int& zone)
{
    forwardUtm<1>(utmSeries(ellipsoid), &lat, &lon, &northing, &easting, &zone);
}

void latLongToUTMBatch(
    int ellipsoid, const double* lat, const double* lon, double* northing, double* easting, int* zone)
{
    // Reads and writes exactly kUtmBatch elements of every array, so a caller with fewer points
    // has to fill up the inputs or use latLongToUTM.
    forwardUtm<kUtmBatch>(utmSeries(ellipsoid), lat, lon, northing, easting, zone);
}

void UTMToLatLong(int ellipsoid, double northing, double easting, int zone, double& lat, double& lon)
{
    inverseUtm<1>(utmSeries(ellipsoid), &northing, &easting, &zone, &lat, &lon);
}

void UTMToLatLongBatch(
    int ellipsoid, const double* northing, const double* easting, const int* zone, double* lat, double* lon)
{
    inverseUtm<kUtmBatch>(utmSeries(ellipsoid), northing, easting, zone, lat, lon);
}

void utmToWgs84LatLon(double northing, double easting, int zone, double& lat, double& lon)
{
    UTMToLatLong(kWgs84Ellipsoid, northing, easting, zone, lat, lon);
    // Only a point of zone 1 beyond its western edge gets here: -181 becomes 179.
    if (lon < -180)
        lon += 360;
}

double metresPerDegreeOfLongitude(double lat)
{
    const Ellipsoid& wgs84 = ellipsoids[kWgs84Ellipsoid];
    const double phi = lat * std::numbers::pi / 180;
    const double s = std::sin(phi);
    // Radius of the parallel at this latitude. One degree along it is about 111320 m at the
    // equator and 55800 m at latitude 60.
    const double radius = wgs84.equatorialRadius * std::cos(phi) / std::sqrt(1 - wgs84.eccentricitySquared * s * s);
    // Past a pole the cosine is negative, and the length is held at 0.
    return std::max(0.0, radius * std::numbers::pi / 180);
}

char utmZoneLetter(double lat)
{
    // Band X is 12 degrees tall instead of 8 and includes latitude 84 itself, so it cannot come
    // from the table.
    if (lat >= 72 && lat <= 84)
        return 'X';
    static constexpr char kBands[] = "CDEFGHJKLMNPQRSTUVW"; // from -80 upwards, 8 degrees each
    if (lat >= -80 && lat < 72)
        return kBands[static_cast<int>(std::floor((lat + 80) / 8))];
    // Z stands for latitudes outside the bands, and for a NaN, which fails both tests.
    return 'Z';
}

// A polynomial in the northing n: at 0 only the constant is left, about 668.6 km, and at 5500000
// it gives about 433 km. The odd powers make it differ slightly between n and -n.
double utmZoneWidth(double n)
{
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    return 668599.654169655 - 5.50009942350465e-06 * n - 8.31755660320708e-09 * n2 - 5.87268819553991e-18 * n3 +
        2.03983539494971e-23 * n4 - 2.97926918951182e-31 * n5 - 5.34921404953509e-39 * n6;
}

namespace {

// A latitude and longitude of a point of originZone on the grid of targetZone.
void gridPlaceInZone(double lat, double lon, int originZone, int targetZone, double& northing, double& easting)
{
    // Takes the short way across the date line. From zone 1 to zone 60 the target becomes 0, whose
    // meridian is -183, so longitude -179 lies 4 degrees from it rather than 356. The block below
    // does the same from the other side.
    if (targetZone - originZone > 30)
        targetZone -= 60;
    if (originZone - targetZone > 30)
        targetZone += 60;
    transverseMercator(utmSeries(kWgs84Ellipsoid), lat, lon, 6.0 * targetZone - 183, northing, easting);
}

struct UnitVector {
    double x, y, z;
};

// Treats the latitude as one on a sphere; flattening is ignored, which affects only the path
// between the two ends and not the ends themselves.
UnitVector unitVectorOf(double lat, double lon)
{
    const double phi = lat * M_PI / 180, lambda = lon * M_PI / 180;
    return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

// Steps shorter than this angle (radians) are taken along their chord.
constexpr double kChordAngle = 1e-9;

// The latitude and longitude the fraction f of the way along the great circle from a to b.
void greatCircleFraction(double latA, double lonA, double latB, double lonB, double f, double& lat, double& lon)
{
    const UnitVector u = unitVectorOf(latA, lonA), v = unitVectorOf(latB, lonB);
    // Rounding can carry the dot product of nearly equal vectors just past 1, where acos would
    // return a NaN.
    const double cosAngle = std::clamp(u.x * v.x + u.y * v.y + u.z * v.z, -1.0, 1.0);
    const double angle = std::acos(cosAngle);
    double wa = 1 - f, wb = f;
    // Spherical interpolation divides by the sine of the angle, which vanishes for coincident and
    // for opposite points; there the plain weights 1 - f and f are kept.
    if (angle > kChordAngle && std::sin(angle) > kChordAngle) {
        wa = std::sin((1 - f) * angle) / std::sin(angle);
        wb = std::sin(f * angle) / std::sin(angle);
    }
    const double x = wa * u.x + wb * v.x, y = wa * u.y + wb * v.y, z = wa * u.z + wb * v.z;
    // Both atan2 calls depend only on ratios, so the blended vector need not have unit length.
    lat = std::atan2(z, std::hypot(x, y)) * 180 / M_PI;
    lon = std::atan2(y, x) * 180 / M_PI;
}

} // namespace

double eastingInZone(double lat, double lon, int originZone, int targetZone)
{
    double northing = 0, easting = 0;
    gridPlaceInZone(lat, lon, originZone, targetZone, northing, easting);
    return easting;
}

TrackPoint placeAlongStep(TrackPoint carrier, const TrackPoint& a, const TrackPoint& b, double f)
{
    // Within one zone the step is a straight line on the grid: f = 0 gives a and f = 1 gives b.
    // Fields not assigned here, the elevation among them, stay as carrier had them.
    if (a.zone == b.zone) {
        carrier.zone = a.zone;
        carrier.easting = a.easting + (b.easting - a.easting) * f;
        carrier.northing = a.northing + (b.northing - a.northing) * f;
        carrier.lat = a.lat + (b.lat - a.lat) * f;
        carrier.lon = a.lon + (b.lon - a.lon) * f;
        return carrier;
    }
    double latA = 0, lonA = 0, latB = 0, lonB = 0;
    // Coordinates of two zones cannot be blended: halfway between easting 800000 in zone 31 and
    // 200000 in zone 32 would be 500000, the middle of a zone instead of the border. The great
    // circle also handles longitudes on either side of 180, whose average would be near 0.
    UTMToLatLong(kWgs84Ellipsoid, a.northing, a.easting, a.zone, latA, lonA);
    UTMToLatLong(kWgs84Ellipsoid, b.northing, b.easting, b.zone, latB, lonB);
    greatCircleFraction(latA, lonA, latB, lonB, f, carrier.lat, carrier.lon);
    int zone = 0;
    // The new point gets the zone of its own position, which may be that of a, of b or of one
    // between them.
    latLongToUTM(kWgs84Ellipsoid, carrier.lat, carrier.lon, carrier.northing, carrier.easting, zone);
    carrier.zone = static_cast<uint8_t>(zone);
    return carrier;
}

// Radians counter-clockwise from grid east, not a compass bearing: due north is pi / 2 and due
// west pi. Coincident points of one zone give 0.
double gridHeading(const TrackPoint& a, const TrackPoint& b)
{
    double northing = b.northing, easting = b.easting;
    if (a.zone != b.zone) {
        double lat = 0, lon = 0;
        UTMToLatLong(kWgs84Ellipsoid, b.northing, b.easting, b.zone, lat, lon);
        // Both points have to be on one grid before they are subtracted, so b is expressed on a's.
        gridPlaceInZone(lat, lon, b.zone, a.zone, northing, easting);
    }
    return std::atan2(northing - a.northing, easting - a.easting);
}

double shiftEastingToZone(double northing, double easting, int zone, int targetZone)
{
    if (zone == targetZone)
        return easting;
    double lat = 0, lon = 0;
    UTMToLatLong(kWgs84Ellipsoid, northing, easting, zone, lat, lon);
    return eastingInZone(lat, lon, zone, targetZone);
}

TrackPoint molodenskyShift(double dx, double dy, double dz, TrackPoint point, double sourceA,
    double sourceInverseFlattening, double targetA, double targetInverseFlattening)
{
    const double f = 1 / sourceInverseFlattening;
    // First eccentricity squared of the source ellipsoid, derived from its flattening.
    const double es = 2 * f - f * f;
    const double da = targetA - sourceA;
    const double df = 1 / targetInverseFlattening - f;
    const double a = sourceA;
    const double phi = point.northing * kPi / 180;
    const double lambda = point.easting * kPi / 180;
    const double h = point.ele;
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    const double w = 1 - es * sinPhi * sinPhi;
    // The two radii of curvature at this latitude, across the meridian and along it; they turn
    // metres of shift into angles.
    const double rn = a / std::sqrt(w);
    const double rm = a * (1 - es) / std::pow(w, 1.5);
    const double adb = 1 / (1 - f);
    // With equal ellipsoids at latitude 0, longitude 0, a dz of 100 m moves the point north by 100
    // / rm radians, about 0.0009 degrees, while a dx of 100 m only raises it by 100 m.
    double dphi = (-dx * sinPhi * cosLambda - dy * sinPhi * sinLambda + dz * cosPhi +
                      da * (rn * es * sinPhi * cosPhi) / a + df * (rm * adb + rn / adb) * sinPhi * cosPhi) /
        (rm + h);
    double dlambda = (-dx * sinLambda + dy * cosLambda) / ((rn + h) * cosPhi);
    const double dh =
        dx * cosPhi * cosLambda + dy * cosPhi * sinLambda + dz * sinPhi - da * a / rn + df * rn * sinPhi * sinPhi / adb;
    // If either angle is undefined neither is applied, so the position is never shifted along one
    // axis alone.
    if (std::isnan(dphi) || std::isnan(dlambda))
        dphi = dlambda = 0;
    point.northing += dphi * 180 / kPi;
    point.easting += dlambda * 180 / kPi;
    point.ele += dh;
    return point;
}

TrackPoint wgs84todisplay(TrackPoint point)
{
    point.ele = displayableElevation(point.ele);
    const Datum& datum = displayDatum();
    // The point's own easting, northing and zone are already WGS-84 UTM, so UTM display needs
    // nothing more. lat and lon keep their WGS-84 values on every path through this function.
    if (displayIsWgs84(datum)) {
        if (!displayIsUtm()) {
            point.easting = point.lon;
            point.northing = point.lat;
            point.zone = kLatLonZone;
        }
        return point;
    }
    // The shift starts from lat and lon, not from the grid fields, because Molodensky's formula
    // works on angles.
    const TrackPoint shifted = shiftWithDatum(datum, lonLatPoint(point.lon, point.lat, point.ele), false);
    if (displayIsUtm()) {
        int zone = 0;
        latLongToUTM(datum.ellipsoid, shifted.northing, shifted.easting, point.northing, point.easting, zone);
        point.zone = static_cast<uint8_t>(zone);
        return point;
    }
    // For latitude and longitude display the grid fields carry degrees, and kLatLonZone tells
    // readers so.
    point.easting = shifted.easting;
    point.northing = shifted.northing;
    point.ele = shifted.ele;
    point.zone = kLatLonZone;
    return point;
}

TrackPoint displaytowgs84(TrackPoint point)
{
    const Datum& datum = displayDatum();
    if (displayIsUtm()) {
        if (displayIsWgs84(datum)) {
            // The grid fields already hold the WGS-84 result; only lat and lon have to be brought
            // up to date.
            UTMToLatLong(kWgs84Ellipsoid, point.northing, point.easting, point.zone, point.lat, point.lon);
            return point;
        }
        double lat = 0, lon = 0;
        UTMToLatLong(datum.ellipsoid, point.northing, point.easting, point.zone, lat, lon);
        // Puts the degrees where latitude and longitude display has them already, so both display
        // kinds share the code below.
        point.easting = lon;
        point.northing = lat;
    }
    point.ele = displayableElevation(point.ele);
    TrackPoint shifted = lonLatPoint(point.easting, point.northing, point.ele);
    if (!displayIsWgs84(datum))
        shifted = shiftWithDatum(datum, shifted, true);
    int zone = 0;
    // The zone is worked out anew from the shifted position, so near a zone edge it can differ
    // from the one passed in.
    latLongToUTM(kWgs84Ellipsoid, shifted.northing, shifted.easting, point.northing, point.easting, zone);
    point.zone = static_cast<uint8_t>(zone);
    point.lat = shifted.northing;
    point.lon = shifted.easting;
    return point;
}

// The inputs are passed by value, so a caller may name the same variables as outputs. The height
// is taken as 0.
void displayLatLonToWgs84(double& outLat, double& outLon, double lat, double lon)
{
    const Datum& datum = displayDatum();
    if (displayIsWgs84(datum)) {
        outLat = lat;
        outLon = lon;
        return;
    }
    const TrackPoint shifted = shiftWithDatum(datum, lonLatPoint(lon, lat, 0), true);
    outLat = shifted.northing;
    outLon = shifted.easting;
}

void nad27ToWgs84(double& lon, double& lat)
{
    const TrackPoint shifted = shiftWithDatum(datums[kNad27UnitedStatesDatum], lonLatPoint(lon, lat, 0), true);
    lon = shifted.easting;
    lat = shifted.northing;
}

void nad27UtmToWgs84(int zone, double& easting, double& northing)
{
    double lat = 0, lon = 0;
    // The longitude stays in the turn of the given zone, so the meridian 6 * zone - 183 used below
    // fits it even at the date line.
    UTMToLatLong(kClarke1866Ellipsoid, northing, easting, zone, lat, lon);
    nad27ToWgs84(lon, lat);
    // Kept in the caller's zone even where the position lies beyond the zone's edge, as
    // elevation-model tiles near an edge do.
    transverseMercator(utmSeries(kWgs84Ellipsoid), lat, lon, 6.0 * zone - 183, northing, easting);
}

double pointDistance(const TrackPoint& a, const TrackPoint& b)
{
    // The grid of one zone holds its own points to a scale error under 0.1 %; a point of another
    // zone re-expressed on it can lie far out, where that error grows without bound.
    if (a.zone != b.zone) {
        double latA = 0, lonA = 0, latB = 0, lonB = 0;
        UTMToLatLong(kWgs84Ellipsoid, a.northing, a.easting, a.zone, latA, lonA);
        UTMToLatLong(kWgs84Ellipsoid, b.northing, b.easting, b.zone, latB, lonB);
        return wgs84GeodesicDistance(latA, lonA, latB, lonB);
    }
    // Measured on the grid and without elevation: the scale is not divided out, so 1000 m on the
    // ground along a central meridian count as 999.6.
    const double de = a.easting - b.easting;
    const double dn = a.northing - b.northing;
    return std::sqrt(de * de + dn * dn);
}

double wgs84GeodesicDistance(double lat1, double lon1, double lat2, double lon2)
{
    // Vincenty's inverse formula (1975): under a millimetre wherever it converges, which it does
    // for every pair but the nearly antipodal ones.
    constexpr double kRadians = M_PI / 180;
    constexpr double f = 1 / kWgs84InverseFlattening;
    constexpr double b = kWgs84A * (1 - f);
    constexpr int kIterations = 200;
    constexpr double kConverged = 1e-12;
    // Needs no wrapping: a difference of -358 degrees acts as 2, since whole turns drop out of the
    // sines and cosines.
    const double L = (lon2 - lon1) * kRadians;
    // Reduced latitudes, which map the ellipsoid onto a sphere; lambda is the longitude difference
    // on that sphere, with L as its first guess.
    const double U1 = std::atan((1 - f) * std::tan(lat1 * kRadians));
    const double U2 = std::atan((1 - f) * std::tan(lat2 * kRadians));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1), sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    double lambda = L;
    for (int i = 0; i < kIterations; ++i) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        const double sinSigma = std::hypot(cosU2 * sinLambda, cosU1 * sinU2 - sinU1 * cosU2 * cosLambda);
        // Coincident points end here; sinAlpha would otherwise divide zero by zero.
        if (sinSigma == 0)
            return 0;
        const double cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        const double sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        const double cos2Alpha = 1 - sinAlpha * sinAlpha;
        // On the equator the midpoint term vanishes.
        const double cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
        const double C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha));
        const double previous = lambda;
        lambda = L +
            (1 - C) * f * sinAlpha *
                (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        // 1e-12 radians is a few micrometres on the ground. Pairs that do not settle within
        // kIterations rounds leave the loop for the spherical formula.
        if (std::fabs(lambda - previous) < kConverged) {
            // Corrects the arc for the ellipsoid. Along the equator cos2Alpha is 0, so A is 1, B
            // is 0 and the result is b * sigma; sigma has converged to L / (1 - f), which makes it
            // the equatorial radius times L, about 111319.5 m for one degree.
            const double u2 = cos2Alpha * (kWgs84A * kWgs84A - b * b) / (b * b);
            const double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
            const double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
            const double deltaSigma = B * sinSigma *
                (cos2SigmaM +
                    B / 4 *
                        (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                            B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
            return b * A * (sigma - deltaSigma);
        }
    }
    // Nearly antipodal: the great circle on the sphere of the ellipsoid's mean radius, within
    // 0.5 % of the geodesic.
    const double meanRadius = (2 * kWgs84A + b) / 3;
    const double sinHalfLat = std::sin((lat2 - lat1) * kRadians / 2), sinHalfLon = std::sin(L / 2);
    const double h =
        sinHalfLat * sinHalfLat + std::cos(lat1 * kRadians) * std::cos(lat2 * kRadians) * sinHalfLon * sinHalfLon;
    // Haversine formula; the limit keeps rounding from pushing the argument of asin above 1.
    return 2 * meanRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// Does not look at the zones: both points must be on the same grid, and the result is in the unit
// of their coordinates.
double planarDistance(const TrackPoint& a, const TrackPoint& b)
{
    const double de = a.easting - b.easting;
    const double dn = a.northing - b.northing;
    return std::sqrt(de * de + dn * dn);
}

double polygonArea(int count, const TrackPoint* points)
{
    if (count < 3 || !points)
        return 0;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const TrackPoint& p = points[i];
        // The index wraps, so the last point joins the first and the ring need not repeat it.
        // (0,0), (4,0), (0,3) sum to 12, an area of 6.
        const TrackPoint& q = points[(i + 1) % count];
        sum += p.easting * q.northing - p.northing * q.easting;
    }
    // The sign of the sum only tells the winding direction. All points must share one grid, and
    // lobes of a self-crossing outline that wind opposite ways cancel.
    return std::fabs(sum / 2);
}

} // namespace terrakit
