#include "terrakit/model/angles.h"

#include <cmath>
#include <gtest/gtest.h>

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
