// A user map calibrated by three points: the engine's affine fit from image pixels to degrees
// agrees with a least-squares fit that Python works out in exact fractions over the same points,
// coefficient for coefficient and at the image's corners, to a millionth of a degree.
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

#include "terrakit/view/user_maps.h"

#include "tests/terrakit/formats/outside_tool.h"

namespace user_map_fit_test {

using terrakit::PlanePoint;

constexpr double kDegreeTolerance = 1e-6;

struct ControlPoint {
    const char* x; // image pixel, from the left
    const char* y; // image pixel, from the top
    const char* lat;
    const char* lon;
};

struct FitCase {
    const char* name;
    int width, height;
    std::array<ControlPoint, 3> points;
};

const FitCase kCases[] = {
    {"north-up trail map", 2400, 1800,
        {{{"120", "80", "40.0312", "-105.2981"}, {"2280", "95", "40.0309", "-105.2402"},
            {"1190", "1710", "39.9931", "-105.2695"}}}},
    {"turned park plan south of the equator", 1600, 2000,
        {{{"50", "40", "-33.8512", "151.1931"}, {"1500", "300", "-33.8601", "151.231"},
            {"400", "1900", "-33.8988", "151.185"}}}},
    {"sheared small-scale scan", 3200, 2900,
        {{{"10", "10", "64.9", "-147.9"}, {"3000", "60", "64.7", "-146.2"}, {"200", "2800", "63.85", "-148.05"}}}},
};

// Least squares lat = a x + b y + c and lon = d x + e y + f through the normal equations, solved
// exactly in fractions; prints a b c d e f.
const char* const kPythonFit = R"(
import sys
from fractions import Fraction as F
points = [[F(v) for v in arg.split(',')] for arg in sys.argv[1:]]
rows = [[x, y, F(1)] for x, y, _, _ in points]
def solve(m, r):
    n = len(r)
    m = [row[:] + [r[i]] for i, row in enumerate(m)]
    for k in range(n):
        p = next(i for i in range(k, n) if m[i][k] != 0)
        m[k], m[p] = m[p], m[k]
        for i in range(k + 1, n):
            f = m[i][k] / m[k][k]
            m[i] = [a - f * b for a, b in zip(m[i], m[k])]
    out = [F(0)] * n
    for k in reversed(range(n)):
        out[k] = (m[k][n] - sum(m[k][j] * out[j] for j in range(k + 1, n))) / m[k][k]
    return out
def fit(column):
    normal = [[sum(r[i] * r[j] for r in rows) for j in range(3)] for i in range(3)]
    right = [sum(r[i] * p[column] for r, p in zip(rows, points)) for i in range(3)]
    return solve(normal, right)
print(' '.join(repr(float(c)) for c in fit(2) + fit(3)))
)";

// The Python fit's coefficients: latitude's three, then longitude's.
std::array<double, 6> pythonFit(const std::string& python, const FitCase& c)
{
    std::vector<std::string> argv = {python, "-c", kPythonFit};
    for (const ControlPoint& p : c.points)
        argv.push_back(std::string(p.x) + "," + p.y + "," + p.lat + "," + p.lon);
    const testing_support::ToolRun run = testing_support::runTool(argv);
    EXPECT_EQ(run.status, 0) << run.output;
    std::array<double, 6> coef{};
    std::istringstream in(run.output);
    for (double& value : coef)
        in >> value;
    EXPECT_FALSE(in.fail()) << run.output;
    return coef;
}

// The engine's fit in its own layout: y (latitude) = c0 x + c1 y + c2, x (longitude) = c3 x + c4 y + c5.
std::array<double, 6> engineFit(const FitCase& c)
{
    std::array<PlanePoint, 3> image, place;
    for (size_t k = 0; k < 3; ++k) {
        image[k] = {std::stod(c.points[k].x), std::stod(c.points[k].y)};
        place[k] = {std::stod(c.points[k].lon), std::stod(c.points[k].lat)};
    }
    std::array<double, 6> coef{};
    EXPECT_TRUE(terrakit::fitAffine3(image, place, coef));
    return coef;
}

TEST(UserMapFit, TheEngineAndPythonPlaceTheCalibratedMapAlike)
{
    const std::string python = testing_support::findTool("python3");
    if (python.empty())
        GTEST_SKIP() << "python3 is not installed";
    for (const FitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::array<double, 6> engine = engineFit(c);
        const std::array<double, 6> reference = pythonFit(python, c);
        // Degrees per pixel, held to a millionth of a degree across the whole image.
        const double across = std::max(c.width, c.height);
        for (size_t k : {0u, 1u, 3u, 4u})
            EXPECT_NEAR(engine[k], reference[k], kDegreeTolerance / across) << "coefficient " << k;
        EXPECT_NEAR(engine[2], reference[2], kDegreeTolerance);
        EXPECT_NEAR(engine[5], reference[5], kDegreeTolerance);
        const double w = c.width, h = c.height;
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}, {w / 2, h / 2}}) {
            EXPECT_NEAR(engine[0] * x + engine[1] * y + engine[2], reference[0] * x + reference[1] * y + reference[2],
                kDegreeTolerance)
                << "latitude at " << x << "," << y;
            EXPECT_NEAR(engine[3] * x + engine[4] * y + engine[5], reference[3] * x + reference[4] * y + reference[5],
                kDegreeTolerance)
                << "longitude at " << x << "," << y;
        }
        // Each control point lands where it was put.
        for (const ControlPoint& p : c.points) {
            const double x = std::stod(p.x), y = std::stod(p.y);
            EXPECT_NEAR(engine[0] * x + engine[1] * y + engine[2], std::stod(p.lat), kDegreeTolerance);
            EXPECT_NEAR(engine[3] * x + engine[4] * y + engine[5], std::stod(p.lon), kDegreeTolerance);
        }
    }
}

} // namespace user_map_fit_test
