#include "terrakit/model/angles.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

TrackPoint grid(double easting, double northing)
{
    TrackPoint p{};
    p.easting = easting;
    p.northing = northing;
    return p;
}

TrackPoint geo(double lat, double lon)
{
    TrackPoint p{};
    p.lat = lat;
    p.lon = lon;
    return p;
}

TEST(VertexAngle, AnglesAtTheMiddlePoint)
{
    struct Case {
        const char* name;
        TrackPoint p1, p2, p3;
        double angle;
    };
    const Case cases[] = {
        {"straight line", grid(0, 0), grid(10, 0), grid(20, 0), M_PI},
        {"spike returning on itself", grid(0, 0), grid(10, 0), grid(3, 0), 0},
        {"right angle", grid(0, 0), grid(10, 0), grid(10, 7), M_PI / 2},
        {"long straight line, rounding past -1", grid(500000.1, 4e6), grid(500000.2, 4.1e6), grid(500000.3, 4.2e6),
            M_PI},
        {"first neighbour on the vertex", grid(10, 0), grid(10, 0), grid(20, 5), 0},
        {"second neighbour on the vertex", grid(0, 0), grid(10, 0), grid(10, 0), 0},
    };
    for (const Case& c : cases) {
        double angle = vertexAngle(c.p1, c.p2, c.p3);
        EXPECT_FALSE(std::isnan(angle)) << c.name;
        EXPECT_NEAR(angle, c.angle, 1e-6) << c.name;
    }
}

TEST(TurnAngle, GridBearingsOfSteps)
{
    struct Case {
        const char* name;
        double de, dn, angle;
    };
    const Case cases[] = {
        {"north", 0, 5, 0},
        {"east", 5, 0, M_PI / 2},
        {"south", 0, -5, M_PI},
        {"west", -5, 0, 3 * M_PI / 2},
        {"north-east", 5, 5, M_PI / 4},
        {"north-west", -5, 5, 7 * M_PI / 4},
        {"no step", 0, 0, 0},
    };
    const TrackPoint from = grid(1000, 2000);
    for (const Case& c : cases)
        EXPECT_NEAR(turnAngle(from, grid(1000 + c.de, 2000 + c.dn)), c.angle, 1e-7) << c.name;
}

// A position on WGS-84 in its own UTM zone, as tracks hold them.
TrackPoint inItsZone(double lat, double lon)
{
    TrackPoint p = geo(lat, lon);
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, lat, lon, p.northing, p.easting, zone);
    p.zone = static_cast<uint8_t>(zone);
    return p;
}

// A step from one zone into the next is measured on one grid: east stays east and west west,
// across the boundary of zones 31 and 32 and across the 180th meridian (zones 60 and 1), give or
// take the grid's turn from true north at a zone's edge.
TEST(TurnAngle, StepsAcrossAZoneBoundaryKeepTheirDirection)
{
    struct Case {
        const char* name;
        double lat, fromLon, toLon, angle;
    };
    const Case cases[] = {
        {"east from zone 31 into 32", 46.5, 5.999, 6.001, M_PI / 2},
        {"west from zone 32 into 31", 46.5, 6.001, 5.999, 3 * M_PI / 2},
        {"east from zone 60 into 1", -17, 179.999, -179.999, M_PI / 2},
        {"west from zone 1 into 60", -17, -179.999, 179.999, 3 * M_PI / 2},
    };
    constexpr double kGridTurn = 0.06; // radians: 3 degrees of longitude from the middle at 46.5 N
    for (const Case& c : cases) {
        const TrackPoint from = inItsZone(c.lat, c.fromLon), to = inItsZone(c.lat, c.toLon);
        ASSERT_NE(from.zone, to.zone) << c.name;
        EXPECT_NEAR(turnAngle(from, to), c.angle, kGridTurn) << c.name;
    }
}

TEST(ComputeBearing, GreatCircleBearingsInDegrees)
{
    struct Case {
        const char* name;
        TrackPoint from, to;
        double bearing;
    };
    const Case cases[] = {
        {"due east on the equator", geo(0, 10), geo(0, 11), 90},
        {"due west on the equator", geo(0, 11), geo(0, 10), 270},
        {"due north", geo(10, 5), geo(20, 5), 0},
        {"due south", geo(20, 5), geo(10, 5), 180},
        // Westward legs are the eastward leg's bearing turned round, not the initial bearing.
        {"north-east at 45 degrees", geo(45, 0), geo(46, 1), 34.6714},
        {"south-west back from it", geo(46, 1), geo(45, 0), 214.6714},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(computeBearing(c.from, c.to), c.bearing, 1e-3) << c.name;
}

} // namespace
} // namespace terrakit
