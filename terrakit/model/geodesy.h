#pragma once
// Positions are held as UTM on WGS-84. This module converts between that form, latitude and
// longitude on any ellipsoid of the table, other datums and the user's display form, and
// measures distances and areas on the UTM grid.
//
// UTM here has no false northing: southern northings are negative and the zone number travels
// beside easting and northing. Angles are degrees outside this module.
#include <array>
#include <cstdint>

#include "terrakit/model/records.h"

namespace terrakit {

struct Ellipsoid {
    const char* name;
    double equatorialRadius; // a, metres
    double eccentricitySquared;
    double inverseFlattening; // 1/f; 0 for the two rows no datum uses
};

struct Datum {
    const char* name;
    int ellipsoid;     // row of the ellipsoid table
    double dx, dy, dz; // metres, from the datum to WGS-84
};

extern const std::array<Ellipsoid, 24> ellipsoids;
extern const std::array<Datum, 15> datums;

inline constexpr int kWgs84Ellipsoid = 23;
inline constexpr int kClarke1866Ellipsoid = 5;
inline constexpr int kWgs84Datum = 1;
inline constexpr int kNad27UnitedStatesDatum = 3;
// The zone a display point carries when it holds latitude and longitude.
inline constexpr uint8_t kLatLonZone = 255;
inline constexpr int kUtmZones = 60;
inline bool isUtmZone(int zone) { return zone >= 1 && zone <= kUtmZones; }

// pi as the engine has always taken it; both factors come from it, so stored positions keep
// converting to the same values.
inline constexpr double kPi = 3.14159265;
inline constexpr double kDegToRad = 0.0174532925;
inline constexpr double kRadToDeg = 57.29577957855229;

// The longitude in -180..180 (180 itself is -180) that names the same meridian: a position read
// off a view or a zone that runs past the 180th meridian is given as the world counts it. One
// outside -360..360, or not a number, is taken as 0.
double wrappedLongitude(double lon);

// Forward UTM (k0 0.9996, false easting 500000 m) with the Norway and Svalbard zones. A
// longitude outside -360..360 is taken as 0; others are wrapped into -180..180.
void latLongToUTM(int ellipsoid, double lat, double lon, double& northing, double& easting, int& zone);
// The same for kUtmBatch points at once (arrays of that length), each with the very result
// latLongToUTM gives it; faster over long lists.
inline constexpr int kUtmBatch = 4;
void latLongToUTMBatch(
    int ellipsoid, const double* lat, const double* lon, double* northing, double* easting, int* zone);
// Inverse UTM; a negative northing is south.
void UTMToLatLong(int ellipsoid, double northing, double easting, int zone, double& lat, double& lon);
// The same for kUtmBatch points at once, each with the very result UTMToLatLong gives it.
void UTMToLatLongBatch(
    int ellipsoid, const double* northing, const double* easting, const int* zone, double* lat, double* lon);
// UTMToLatLong on WGS-84 with a longitude below -180 moved up by 360, as files want it.
void utmToWgs84LatLon(double northing, double easting, int zone, double& lat, double& lon);

// The band letter of a latitude: "C" to "X", "Z" outside -80..84.
char utmZoneLetter(double lat);
// Approximate east-west width in metres of one zone at a northing.
double utmZoneWidth(double northing);
// Easting of a latitude and longitude in the target zone on WGS-84; zones across the 180th
// meridian stay neighbours (60 and 1 are next to each other).
double eastingInZone(double lat, double lon, int originZone, int targetZone);
// The easting re-expressed in the target zone; the northing is used as it is.
double shiftEastingToZone(double northing, double easting, int zone, int targetZone);

// The place a fraction f of the way along the step from a to b (0 at a, 1 at b): its zone,
// easting, northing, latitude and longitude, every other field taken from `carrier`. Within one
// zone the step is the grid's straight line; between zones (at a zone boundary, across the 180th
// meridian, over a pole) it is the shorter way over the earth, and the place gets its own zone.
TrackPoint placeAlongStep(TrackPoint carrier, const TrackPoint& a, const TrackPoint& b, double f);
// The direction of b seen from a on a's zone's grid, atan2(north, east) in radians; b of another
// zone is re-expressed on that grid first, zones 60 and 1 being neighbours.
double gridHeading(const TrackPoint& a, const TrackPoint& b);

// The standard Molodensky transformation of a point holding longitude in easting, latitude in
// northing and height in ele; every other field is kept. Accurate to a few metres.
TrackPoint molodenskyShift(double dx, double dy, double dz, TrackPoint point, double sourceA,
    double sourceInverseFlattening, double targetA, double targetInverseFlattening);

// A WGS-84 point in the display form chosen by displaySettings (coordType, datumIndex): UTM on
// the display datum, or longitude in easting, latitude in northing and zone kLatLonZone.
TrackPoint wgs84todisplay(TrackPoint point);
// A display point back to WGS-84 UTM with zone, lat and lon filled.
TrackPoint displaytowgs84(TrackPoint point);
// A latitude and longitude on the display datum to WGS-84.
void displayLatLonToWgs84(double& outLat, double& outLon, double lat, double lon);
// NAD-27 (United States) to WGS-84: UTM in the same zone, and latitude and longitude in place.
void nad27UtmToWgs84(int zone, double& easting, double& northing);
void nad27ToWgs84(double& lon, double& lat);

// Metres between two points: on the UTM grid within one zone, along the WGS-84 geodesic between
// points of different zones.
double pointDistance(const TrackPoint& a, const TrackPoint& b);
// Metres along the parallel of a latitude (degrees) that one degree of longitude spans on WGS-84:
// the parallel's radius a cos(lat) / sqrt(1 - e^2 sin^2(lat)) over a degree; 0 at the poles.
double metresPerDegreeOfLongitude(double lat);
// Metres along the WGS-84 geodesic between two latitudes and longitudes in degrees.
double wgs84GeodesicDistance(double lat1, double lon1, double lat2, double lon2);
// Plain distance by easting and northing, zones ignored.
double planarDistance(const TrackPoint& a, const TrackPoint& b);
// Enclosed area in square metres (shoelace); every point counts, zones are ignored.
double polygonArea(int count, const TrackPoint* points);

} // namespace terrakit
