/*
 * Checks the engine's UTM, datum, distance and display conversions against reference positions and
 * lengths read from text files, and against each other. Small helpers turn the files' lines into
 * row structs, and the tests feed each row through the conversion and compare in metres on the
 * ground or in grid metres. Tolerances follow the known error of each formula, while batch results
 * must equal single ones exactly. Two pieces of global state are involved: the display settings,
 * which a scope guard sets and puts back, and the loaded layers, which the one test that loads a
 * file frees at its end.
 */
#include "terrakit/model/geodesy.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/port/numbers.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/source_tree.h"
#include "tests/support/track_points.h"

using namespace terrakit;

namespace {

const std::string kReference = testing_support::sourcePath("tests/terrakit/model/data/geodesy_reference.txt");

// The fields stand in the order of the columns after the word utm. The northing is compared
// directly with latLongToUTM's, which is negative south of the equator, so a southern row has to
// carry a negative northing too.
struct UtmRow {
    double lat, lon;
    int zone;
    double easting, northing;
};
// One place given twice: lat and lon on WGS-84, datumLat and datumLon on the datum whose index
// into datums comes first.
struct DatumRow {
    int datum;
    double lat, lon, datumLat, datumLon;
};

// Takes the next word off the stream, so the calls must be made one after another in the order of
// the columns.
double number(std::istringstream& in)
{
    std::string word;
    in >> word;
    return port::catof(word);
}

// Sorts the lines of one file into the two lists by their first word. An ASSERT leaves only the
// function it stands in and needs one that returns void, which is why the rows come back through
// parameters.
void readReference(std::vector<UtmRow>& utm, std::vector<DatumRow>& datum)
{
    std::ifstream file(kReference);
    ASSERT_TRUE(file) << kReference;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        // A line that starts with neither word, a blank one included, is passed over.
        if (kind == "utm") {
            UtmRow r{};
            r.lat = number(in);
            r.lon = number(in);
            r.zone = static_cast<int>(number(in));
            r.easting = number(in);
            r.northing = number(in);
            utm.push_back(r);
        } else if (kind == "datum") {
            DatumRow r{};
            r.datum = static_cast<int>(number(in));
            r.lat = number(in);
            r.lon = number(in);
            r.datumLat = number(in);
            r.datumLon = number(in);
            datum.push_back(r);
        }
    }
    // The tests loop over these rows and would pass with nothing checked if the lists were empty,
    // so a minimum of 21 and 11 rows is demanded here.
    ASSERT_GT(utm.size(), 20u);
    ASSERT_GT(datum.size(), 10u);
}

// Metres on the ground between two latitude/longitude pairs that lie close together.
double groundMetres(double lat1, double lon1, double lat2, double lon2)
{
    const double dn = (lat1 - lat2) * 111320.0;
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees, 0.001 degree
    // is 55.66 m instead of 111.32 m. The difference is not wrapped, so 180 and -180 count as 360
    // degrees apart and callers must bring longitudes to the same side first.
    const double de = (lon1 - lon2) * 111320.0 * std::cos(lat1 * M_PI / 180);
    return std::hypot(dn, de);
}

// Holds a coordinate type and datum in the global display settings for one scope. The destructor
// puts the old values back even when a failed ASSERT leaves the test early, so later tests do not
// inherit them.
class DisplaySettingsGuard {
public:
    // The members read the old settings in the initializer list, before the body overwrites them.
    DisplaySettingsGuard(int16_t coordType, int16_t datum)
        : coordType_(displaySettings.coordType.load()), datum_(displaySettings.datumIndex.load())
    {
        displaySettings.coordType = coordType;
        displaySettings.datumIndex = datum;
    }
    ~DisplaySettingsGuard()
    {
        displaySettings.coordType = coordType_;
        displaySettings.datumIndex = datum_;
    }

private:
    int16_t coordType_, datum_;
};

// Within a standard zone both directions agree with PROJ to 1 cm. Two things widen that: the
// engine's pi of 3.14159265 scales latitudes by 1 - 6e-10, which reaches 1.1 cm of northing
// beyond 78 degrees; and the inverse series loses up to 5 cm six degrees off the central
// meridian, which only the widened Norway and Svalbard zones reach.
double forwardTolerance(double lat) { return std::fabs(lat) <= 78 ? 0.01 : 0.011; }

double inverseTolerance(const UtmRow& r)
{
    // The central meridian of a zone is 6 * zone - 183, so 3 for zone 31 and 9 for zone 32. A
    // point at 60 north, 5 east belongs to zone 32, lies 4 degrees off and gets 5 cm; one on a
    // standard zone's edge lies 3 degrees off, and the extra 0.0001 keeps rounding from pushing it
    // into the wider tolerance.
    const double offCentre = std::fabs(r.lon - (6.0 * r.zone - 183));
    return offCentre <= 3.0001 ? forwardTolerance(r.lat) : 0.05;
}

TEST(Geodesy, UtmAgreesWithProj)
{
    std::vector<UtmRow> utm;
    std::vector<DatumRow> datum;
    readReference(utm, datum);
    for (const UtmRow& r : utm) {
        double northing = 0, easting = 0, lat = 0, lon = 0;
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, r.lat, r.lon, northing, easting, zone);
        EXPECT_EQ(zone, r.zone) << r.lat << " " << r.lon;
        EXPECT_NEAR(easting, r.easting, forwardTolerance(r.lat)) << r.lat << " " << r.lon;
        EXPECT_NEAR(northing, r.northing, forwardTolerance(r.lat)) << r.lat << " " << r.lon;
        // The inverse starts from the reference's northing and easting, not from the ones just
        // computed, so an error of the forward direction can neither hide nor cause one here.
        UTMToLatLong(kWgs84Ellipsoid, r.northing, r.easting, r.zone, lat, lon);
        // The inverse works outward from the zone's central meridian, so a point at the
        // antimeridian can come out slightly beyond 180 degrees. groundMetres would take that for
        // nearly a full turn.
        if (lon < -180)
            lon += 360;
        if (lon > 180)
            lon -= 360;
        EXPECT_LT(groundMetres(lat, lon, r.lat, r.lon), inverseTolerance(r)) << r.lat << " " << r.lon;
    }
}

TEST(Geodesy, MolodenskyShiftsAgreeWithProjToOneMetre)
{
    std::vector<UtmRow> utm;
    std::vector<DatumRow> rows;
    readReference(utm, rows);
    for (const DatumRow& r : rows) {
        // The row's dx, dy and dz lead from the datum to WGS-84, and its ellipsoid field picks the
        // row of the ellipsoid table.
        const Datum& d = datums[static_cast<size_t>(r.datum)];
        const Ellipsoid& e = ellipsoids[static_cast<size_t>(d.ellipsoid)];
        TrackPoint p{};
        // For this shift a point carries degrees: longitude in easting, latitude in northing.
        p.easting = r.lon;
        p.northing = r.lat;
        // Going to the datum negates the three shifts and names WGS-84's radius and inverse
        // flattening first as the source. The way back below keeps the signs and swaps the two
        // ellipsoids.
        const TrackPoint toDatum =
            molodenskyShift(-d.dx, -d.dy, -d.dz, p, 6378137.0, 298.257223563, e.equatorialRadius, e.inverseFlattening);
        EXPECT_LT(groundMetres(toDatum.northing, toDatum.easting, r.datumLat, r.datumLon), 1.0) << d.name;
        // The way back starts from the reference's datum position, so each direction is held to
        // one metre by itself.
        p.easting = r.datumLon;
        p.northing = r.datumLat;
        const TrackPoint back =
            molodenskyShift(d.dx, d.dy, d.dz, p, e.equatorialRadius, e.inverseFlattening, 6378137.0, 298.257223563);
        EXPECT_LT(groundMetres(back.northing, back.easting, r.lat, r.lon), 1.0) << d.name;
    }
}

TEST(Geodesy, ZonesOfTheSpecialAreasAndWrappedLongitudes)
{
    struct Case {
        double lat, lon;
        int zone;
    };
    // At 60 north, 5 east falls to zone 32 instead of 31, and at 75 north the zones 32, 34 and 36
    // give way to their odd neighbours. Both exceptions end below their upper latitude: 64 and 84
    // give the plain zones 31 and 32. Longitudes wrap by one turn, so 181 is -179 in zone 1, and
    // 180 itself counts as -180. Beyond one turn nothing is wrapped: 400 gives zone 31, that of
    // longitude 0, where 40 would give 37, and NaN and infinity end there too.
    const Case cases[] = {
        {0, 3, 31},
        {60, 5, 32},
        {75, 10, 33},
        {75, 8, 31},
        {75, 22, 35},
        {75, 40, 37},
        {84, 10, 32},
        {64, 5, 31},
        {0, 181, 1},
        {0, 400, 31},
        {0, -400, 31},
        {0, 180, 1},
        {0, 179.9, 60},
        {0, -360, 31},
        {0, 360, 31},
        {0, -181, 60},
        {0, -359, 31},
        {0, NAN, 31},
        {0, INFINITY, 31},
    };
    for (const Case& c : cases) {
        double n = 0, e = 0;
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, c.lat, c.lon, n, e, zone);
        EXPECT_EQ(zone, c.zone) << c.lat << " " << c.lon;
    }
    double n = 0, e = 0, lat = 0, lon = 0;
    int zone = 0;
    // Longitude 3 is the central meridian of zone 31, where the easting is the false easting of
    // 500000 alone.
    latLongToUTM(kWgs84Ellipsoid, 0, 3, n, e, zone);
    EXPECT_NEAR(e, 500000, 1e-6);
    latLongToUTM(kWgs84Ellipsoid, -33.5, 18.4, n, e, zone);
    // Southern northings stay negative, with no 10000000 added. The sign is what tells the inverse
    // the hemisphere, since the zone number does not carry it.
    EXPECT_LT(n, 0);
    UTMToLatLong(kWgs84Ellipsoid, n, e, zone, lat, lon);
    EXPECT_NEAR(lat, -33.5, 1e-8);
    EXPECT_NEAR(lon, 18.4, 1e-8);
}

// Readers and bounds convert whole tracks in batches; each point must come out exactly as it
// does alone, whatever ellipsoid row (placeholder and out-of-table rows included), hemisphere,
// special zone or longitude that needs wrapping.
TEST(Geodesy, BatchConversionsMatchSingleOnesBitForBit)
{
    const double positions[][2] = {
        {47.1, 8.2}, {-33.5, 18.4}, {0, 179.9}, {83.9, -170}, {-79.9, 3}, {60, 5}, {75, 40}, {10, -200}, {-5, 359}};
    for (int ellipsoid : {-1, 0, 1, kClarke1866Ellipsoid, kWgs84Ellipsoid, 24}) {
        // The window moves on by one position at a time, so neighbouring positions meet in
        // different slots of a batch and a value leaking from one slot to another would show.
        // Adding kUtmBatch on the left avoids an unsigned subtraction that could wrap.
        for (size_t first = 0; first + kUtmBatch <= std::size(positions); ++first) {
            double lat[kUtmBatch], lon[kUtmBatch], northing[kUtmBatch], easting[kUtmBatch], backLat[kUtmBatch],
                backLon[kUtmBatch];
            int zone[kUtmBatch];
            for (size_t k = 0; k < kUtmBatch; ++k) {
                lat[k] = positions[first + k][0];
                lon[k] = positions[first + k][1];
            }
            latLongToUTMBatch(ellipsoid, lat, lon, northing, easting, zone);
            UTMToLatLongBatch(ellipsoid, northing, easting, zone, backLat, backLon);
            for (size_t k = 0; k < kUtmBatch; ++k) {
                double singleNorthing = 0, singleEasting = 0, singleLat = 0, singleLon = 0;
                int singleZone = 0;
                latLongToUTM(ellipsoid, lat[k], lon[k], singleNorthing, singleEasting, singleZone);
                // Compared without tolerance. NaN equals nothing, itself included, so these checks
                // also demand a real number from the placeholder and out-of-table ellipsoids.
                EXPECT_EQ(northing[k], singleNorthing) << ellipsoid << " " << first + k;
                EXPECT_EQ(easting[k], singleEasting) << ellipsoid << " " << first + k;
                EXPECT_EQ(zone[k], singleZone) << ellipsoid << " " << first + k;
                // The single inverse is given the batch's own outputs, so both inverses start from
                // identical input.
                UTMToLatLong(ellipsoid, northing[k], easting[k], zone[k], singleLat, singleLon);
                EXPECT_EQ(backLat[k], singleLat) << ellipsoid << " " << first + k;
                EXPECT_EQ(backLon[k], singleLon) << ellipsoid << " " << first + k;
            }
        }
    }
}

TEST(Geodesy, BandLettersAndZoneWidth)
{
    // A band owns its lower edge: 72 is X while 71.9 is W, and 0 is N while -0.1 is M. X is longer
    // than the others and includes 84. Latitudes outside -80 to 84 give Z. The letter O is not
    // used, so 8 degrees, the band after N, is P.
    const std::pair<double, char> cases[] = {
        {84, 'X'},
        {84.5, 'Z'},
        {72, 'X'},
        {71.9, 'W'},
        {0, 'N'},
        {-0.1, 'M'},
        {-80, 'C'},
        {-80.1, 'Z'},
        {47.4, 'T'},
        {-33.9, 'H'},
        {8, 'P'},
        {63.99, 'V'},
    };
    for (const auto& [lat, letter] : cases)
        EXPECT_EQ(utmZoneLetter(lat), letter) << lat;
    EXPECT_DOUBLE_EQ(utmZoneWidth(0), 668599.654169655);
    // The argument is a northing in metres; a zone narrows towards the pole, so the larger
    // northing must give the smaller width.
    EXPECT_LT(utmZoneWidth(8000000), utmZoneWidth(4000000));
}

TEST(Geodesy, EastingsAcrossZoneBordersAndTheAntimeridian)
{
    // 10 m apart across the border of zones 31 and 32 at 45 degrees north.
    const double metresPerDegree = 111320.0 * std::cos(45 * M_PI / 180);
    // The border lies at 6 degrees east. A degree is about 78715 m here, so each point stands
    // about 0.0000635 degree, or 5 m, to its side.
    const TrackPoint a = testing_support::wgs84Point(45, 6 - 5 / metresPerDegree, 100);
    const TrackPoint b = testing_support::wgs84Point(45, 6 + 5 / metresPerDegree, 100);
    // In a common zone the distance would be plain grid distance and the check below would prove
    // nothing about the border.
    ASSERT_NE(a.zone, b.zone);
    EXPECT_NEAR(pointDistance(a, b), 10.0, 0.05);
    EXPECT_NEAR(pointDistance(b, a), 10.0, 0.05);

    // Zone 60 and zone 1 are neighbours.
    const TrackPoint east = testing_support::wgs84Point(10, 179.9999, 100);
    const TrackPoint west = testing_support::wgs84Point(10, -179.9999, 100);
    ASSERT_EQ(east.zone, 60);
    ASSERT_EQ(west.zone, 1);
    const double expected = 0.0002 * 111320.0 * std::cos(10 * M_PI / 180);
    // The points are 0.0002 degree apart, about 21.9 m at 10 north. Longitudes subtracted without
    // wrapping would give almost the whole way round the earth.
    EXPECT_NEAR(pointDistance(east, west), expected, 0.05);
    EXPECT_NEAR(pointDistance(west, east), expected, 0.05);
    // The third argument is the point's own zone, the fourth the zone whose grid is wanted. Zone
    // 60's central meridian is 177, so this point lies 3.0001 degrees east of it, about 329 km
    // beyond the 500000 of the false easting.
    EXPECT_GT(eastingInZone(10, -179.9999, 1, 60), 800000) << "zone 1's point lies east of zone 60's edge";
    EXPECT_LT(eastingInZone(10, 179.9999, 60, 1), 200000);
    // With both zones equal the easting comes back untouched, hence the exact comparison.
    EXPECT_EQ(shiftEastingToZone(1000, 1234.5, 7, 7), 1234.5);

    double lat = 0, lon = 0;
    // Measured from zone 1's central meridian at -177, the point lies 3.0001 degrees west, at
    // -180.0001, which has to be returned as 179.9999.
    utmToWgs84LatLon(east.northing, eastingInZone(10, 179.9999, 60, 1), 1, lat, lon);
    EXPECT_NEAR(lon, 179.9999, 1e-7) << "moved up by 360 from below -180";
    EXPECT_NEAR(lat, 10, 1e-5) << "the northing is not re-expressed";
}

struct GeodesicRow {
    std::string name;
    double lat1, lon1, lat2, lon2, metres;
};

// Returns the rows by value, so a file that does not open can only be reported with EXPECT, and
// the caller then gets an empty list.
std::vector<GeodesicRow> geodesicReference()
{
    std::vector<GeodesicRow> rows;
    std::ifstream file(testing_support::sourcePath("tests/terrakit/model/data/geodesic_reference.txt"));
    EXPECT_TRUE(file);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        GeodesicRow r;
        in >> r.name;
        r.lat1 = number(in);
        r.lon1 = number(in);
        r.lat2 = number(in);
        r.lon2 = number(in);
        r.metres = number(in);
        rows.push_back(r);
    }
    return rows;
}

// The reference points into rows, so the list must outlive it. An unknown name fails the test and
// falls back on the first row, which needs a list that is not empty.
const GeodesicRow& geodesicRow(const std::vector<GeodesicRow>& rows, const std::string& name)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const GeodesicRow& r) { return r.name == name; });
    EXPECT_NE(found, rows.end()) << name;
    return found != rows.end() ? *found : rows.front();
}

// A step between two zones is the geodesic, near or far (GeodSolve's lengths); a step within one
// zone stays the grid's.
TEST(Geodesy, AStepAcrossZonesIsTheGeodesic)
{
    for (const GeodesicRow& r : geodesicReference()) {
        const TrackPoint a = testing_support::wgs84Point(r.lat1, r.lon1),
                         b = testing_support::wgs84Point(r.lat2, r.lon2);
        SCOPED_TRACE(r.name);
        // Rows whose ends share a zone check the other rule: pointDistance must then equal the
        // grid distance, whatever length the file gives.
        if (a.zone == b.zone) {
            EXPECT_DOUBLE_EQ(pointDistance(a, b), planarDistance(a, b));
            continue;
        }
        // The points' UTM positions, far from a wide zone's central meridian, hold a few centimetres.
        const double tolerance = std::max(0.05, r.metres * 1e-9);
        EXPECT_NEAR(pointDistance(a, b), r.metres, tolerance);
        EXPECT_NEAR(pointDistance(b, a), r.metres, tolerance);
    }
}

// One track of two sessions, in Munich and in Austin, as GPSBabel wrote it: its length is each
// session's own and the geodesic between them.
TEST(Geodesy, ATrackOfSessionsOnTwoContinentsIsAsLongAsItsGeodesics)
{
    const std::vector<GeodesicRow> rows = geodesicReference();
    // AddLayer answers 0 for success and appends to the global layers. The count of 1 asserted
    // next holds only if earlier tests left that list empty.
    ASSERT_EQ(AddLayer(testing_support::sourcePath("tests/terrakit/model/data/two-sessions-germany-texas.gpx"), false,
                  false, false),
        0);
    ASSERT_EQ(layers.size(), 1u);
    double length = 0;
    // The tracks' lengths are summed apart from the layer's own total, since both have to include
    // the step between the sessions.
    for (const Track& t : layers[0].tracks)
        length += t.list.length;
    const double expected = geodesicRow(rows, "munich-session").metres + geodesicRow(rows, "germany-to-texas").metres +
        geodesicRow(rows, "austin-session").metres;
    // The sessions' own steps are measured on their zones' grids, within 0.1 % of their geodesics.
    EXPECT_NEAR(layers[0].stats.length, expected, 0.5);
    EXPECT_NEAR(length, expected, 0.5);
    freeAllLayers();
}

TEST(Geodesy, PlanarDistanceAndPolygonArea)
{
    TrackPoint square[4]{};
    const double corners[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (int i = 0; i < 4; ++i) {
        square[i].easting = 500000 + corners[i][0];
        square[i].northing = 5000000 + corners[i][1];
    }
    EXPECT_NEAR(polygonArea(4, square), 10000, 1e-6);
    // Reversing the corners turns the direction of travel round; the area must stay positive
    // either way. Corners 0 and 2 remain opposite, so the diagonal below is still 141.42 m.
    std::reverse(square, square + 4);
    EXPECT_NEAR(polygonArea(4, square), 10000, 1e-6);
    EXPECT_EQ(polygonArea(2, square), 0);
    EXPECT_NEAR(planarDistance(square[0], square[2]), std::sqrt(20000.0), 1e-9);
}

// Molodensky there and back is not exact: a few centimetres for NAD-27, up to a few decimetres
// for the datums with the largest shifts.
TEST(Geodesy, DisplayFormsRoundTripOnEveryDatum)
{
    const TrackPoint p = testing_support::wgs84Point(39.7392, -104.9903, 1600);
    // Starts at 1 because row 0 is the placeholder.
    for (int datum = 1; datum < static_cast<int>(datums.size()); ++datum) {
        for (int16_t type : {int16_t{CoordUTM}, int16_t{CoordDegrees}, int16_t{CoordDegMinSec}}) {
            // Made anew in each pass, so both conversions below run under the same type and datum,
            // and the settings are back before the next pass.
            DisplaySettingsGuard guard(type, static_cast<int16_t>(datum));
            const TrackPoint shown = wgs84todisplay(p);
            if (type != CoordUTM) {
                EXPECT_EQ(shown.zone, kLatLonZone);
                EXPECT_EQ(shown.lat, p.lat) << "lat and lon keep the WGS-84 values";
            }
            const TrackPoint back = displaytowgs84(shown);
            // The point lies 0.0097 degree from zone 13's central meridian at -105, so no datum
            // shift can carry it into another zone.
            EXPECT_EQ(back.zone, p.zone) << datums[static_cast<size_t>(datum)].name;
            const double tolerance = datum == kNad27UnitedStatesDatum ? 0.05 : 0.5;
            EXPECT_NEAR(back.easting, p.easting, tolerance) << datums[static_cast<size_t>(datum)].name << " " << type;
            EXPECT_NEAR(back.northing, p.northing, tolerance) << datums[static_cast<size_t>(datum)].name << " " << type;
            EXPECT_LT(groundMetres(back.lat, back.lon, p.lat, p.lon), tolerance);
        }
    }
}

TEST(Geodesy, DisplayFormOnWgs84AndOddElevations)
{
    TrackPoint p = testing_support::wgs84Point(47.3769, 8.5417, 200000);
    {
        DisplaySettingsGuard guard(CoordUTM, kWgs84Datum);
        const TrackPoint shown = wgs84todisplay(p);
        // An elevation of 200000 is out of range and is shown as 0, while the position is left
        // alone.
        EXPECT_EQ(shown.ele, 0);
        EXPECT_EQ(shown.easting, p.easting);
    }
    {
        DisplaySettingsGuard guard(CoordDegrees, kWgs84Datum);
        const TrackPoint shown = wgs84todisplay(p);
        // In the degree forms easting holds the longitude and northing the latitude. No shift
        // applies on WGS-84, so the values must be equal, not merely near.
        EXPECT_EQ(shown.easting, p.lon);
        EXPECT_EQ(shown.northing, p.lat);
        EXPECT_EQ(shown.zone, kLatLonZone);
        double lat = 0, lon = 0;
        displayLatLonToWgs84(lat, lon, 47.0, 8.0);
        EXPECT_EQ(lat, 47.0);
        EXPECT_EQ(lon, 8.0);
    }
    {
        // The placeholder row is taken as WGS-84 rather than dividing by a zero radius.
        DisplaySettingsGuard guard(CoordDegrees, 0);
        const TrackPoint shown = wgs84todisplay(p);
        EXPECT_EQ(shown.easting, p.lon);
        EXPECT_TRUE(std::isfinite(displaytowgs84(shown).easting));
    }
    {
        DisplaySettingsGuard guard(CoordDegrees, kNad27UnitedStatesDatum);
        double lat = 0, lon = 0;
        // The results come first, then the position on the display datum, latitude before
        // longitude. This one is the NAD-27 form of the WGS-84 point compared below.
        displayLatLonToWgs84(lat, lon, 39.739208538, -104.989727061);
        EXPECT_LT(groundMetres(lat, lon, 39.7392, -104.9903), 1.0);
    }
}

TEST(Geodesy, Nad27ConversionsStayInTheCallersZone)
{
    double lon = -104.989727061, lat = 39.739208538;
    // Changes its arguments in place and takes the longitude first, unlike the conversions above.
    nad27ToWgs84(lon, lat);
    EXPECT_LT(groundMetres(lat, lon, 39.7392, -104.9903), 1.0);

    // A NAD-27 position beyond the east edge of zone 13, as an elevation tile near the edge has.
    double northing = 0, easting = 0;
    int zone = 0;
    latLongToUTM(kClarke1866Ellipsoid, 40.0, -101.9, northing, easting, zone);
    ASSERT_EQ(zone, 14);
    // Zone 14 begins at -102, so the point is 0.1 degree past the edge of zone 13. Expressed on
    // zone 13's grid it is 3.1 degrees from the central meridian, at an easting of roughly 764000.
    const double e13 = eastingInZone(40.0, -101.9, 14, 13);
    double e = e13, n = northing;
    nad27UtmToWgs84(13, e, n);
    // Had the conversion picked the zone anew, the easting would be one of zone 14, near 252000.
    // The 200 m below leave room for the datum shift but not for such a jump.
    EXPECT_GT(e, 700000) << "still an easting of zone 13";
    EXPECT_NEAR(e, e13, 200);
}

} // namespace
