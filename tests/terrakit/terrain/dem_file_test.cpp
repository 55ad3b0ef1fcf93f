// Elevation model files read by the engine, checked against GDAL's reading of the same files
// (gdallocationinfo from Debian's gdal-bin), and the files the reader must turn down.
#include "terrakit/terrain/dem_file.h"

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "terrakit/core/log.h"
#include "terrakit/model/geodesy.h"

#include "tests/terrakit/terrain/dem_fixture.h"

namespace terrakit::testing {
namespace {

using testing_support::TempDir;

// Five fixtures at 200 points each give the thousand points of the comparison with GDAL.
constexpr int kPointsPerFixture = 200;

// Runs gdallocationinfo on the file with one "x y" pair per line as its input; one value per
// line back (nothing for a point outside the file).
std::vector<std::string> gdalValues(const std::string& file, const std::string& inputPath)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    // The child's standard input becomes the points file and its standard output the pipe, so
    // GDAL's answers come back without a temporary file.
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = ::open(inputPath.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        ::close(out[0]);
        execlp(
            "gdallocationinfo", "gdallocationinfo", "-valonly", "-geoloc", file.c_str(), static_cast<char*>(nullptr));
        // Reached only when the program could not be started. _exit leaves without running the
        // exit handlers and stream flushes copied from the test process, and 127 fails the status
        // check below.
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // The pipe is drained to its end before the wait. Waiting first could hang, as the child
    // blocks once the pipe is full. The end comes only because the parent has closed its own
    // writing end.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "gdallocationinfo (gdal-bin) must be installed";
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A point of the comparison: in the file's own coordinates for GDAL (degrees for a geographic
// file), and the four samples around it, north-west, north-east, south-west, south-east.
struct ComparedPoint {
    // Held in the fixture's own unit, which is arc-seconds for the geographic file. Degrees are
    // made only when the nodes are written out for GDAL.
    double x = 0, y = 0;
    double fx = 0, fy = 0; // east of the west samples, south of the north samples, in cells
    double nodes[4][2] = {};
};

class DemAgainstGdal : public DemFolderTest { };

// GDAL is asked only for stored samples. The test does the bilinear mix itself and compares that
// with the engine's answer at the point between them, so GDAL's own interpolation plays no part.
TEST_F(DemAgainstGdal, BilinearElevationsMatchGdalsSamplesAtAThousandPoints)
{
    listFolder();
    std::mt19937 random(20261214);
    int compared = 0;
    for (const DemFixtureGeometry& f : demFixtures()) {
        SCOPED_TRACE(f.name);
        // Only the inner cells: their four samples are the file's own.
        std::uniform_real_distribution<double> column(1, f.columns - 2), row(1, f.rows - 2);
        // The geographic fixture counts in arc-seconds and gdallocationinfo is given degrees.
        const double toGdal = f.geographic ? 1.0 / 3600 : 1.0;
        std::vector<ComparedPoint> points;
        std::ostringstream input;
        // 17 digits carry a double through text unchanged. With the default six, -111.4991667
        // degrees would become -111.499, more than half an arc-second off the sample.
        input.precision(17);
        for (int i = 0; i < kPointsPerFixture; ++i) {
            ComparedPoint p;
            const double c = column(random), r = row(random);
            // Rows count northwards, so r1 is the row north of the point. With c = 10.25 and r =
            // 20.25, c0 is 10 and r1 is 21, which gives fx = 0.25 and fy = 0.75.
            const double c0 = std::floor(c), r1 = std::floor(r) + 1;
            p.x = f.x0 + c * f.dx;
            p.y = f.y0 + r * f.dy;
            p.fx = c - c0;
            p.fy = r1 - r;
            const double corners[4][2] = {{c0, r1}, {c0 + 1, r1}, {c0, r1 - 1}, {c0 + 1, r1 - 1}};
            for (int k = 0; k < 4; ++k) {
                p.nodes[k][0] = f.x0 + corners[k][0] * f.dx;
                p.nodes[k][1] = f.y0 + corners[k][1] * f.dy;
                input << p.nodes[k][0] * toGdal << ' ' << p.nodes[k][1] * toGdal << '\n';
            }
            points.push_back(p);
        }
        const std::string inputPath = dir_.file(std::string(f.name) + ".points");
        std::ofstream(inputPath) << input.str();
        const std::vector<std::string> values = gdalValues(folder_ + f.name, inputPath);
        // The values are matched to points by position alone, four to a point, so one missing line
        // would shift all that follow.
        ASSERT_EQ(values.size(), points.size() * 4);

        // A NAD-27 grid moves with its origin's datum shift.
        double shiftX = 0, shiftY = 0;
        // The shift is worked out once, at the north-west sample (row 159 of 160, northing
        // 3563590), and used for the whole grid, so the comparison must move its points by that
        // same amount.
        if (f.nad27) {
            double e = f.x0, n = f.y0 + (f.rows - 1) * f.dy;
            nad27UtmToWgs84(12, e, n);
            shiftX = e - f.x0;
            shiftY = n - (f.y0 + (f.rows - 1) * f.dy);
        }
        for (size_t i = 0; i < points.size(); ++i) {
            const ComparedPoint& p = points[i];
            double v[4];
            bool void_ = false;
            for (int k = 0; k < 4; ++k) {
                const double raw = std::stod(values[i * 4 + static_cast<size_t>(k)]);
                // One void sample among the four leaves the point out, as -32767 would otherwise
                // be mixed in as a height.
                void_ = void_ || raw == -32767;
                // The engine's grid holds whole metres, so each sample is cut before the mix, not
                // the result after it: 5001 ft is 1524.3 m and counts as 1524.
                v[k] = f.feet ? std::trunc(static_cast<float>(raw) * 0.3048f) : raw;
            }
            if (void_)
                continue;
            // The weights go to the opposite side: fy grows towards the south, so it weighs the
            // southern samples. For fx = 0.25 and fy = 0.75 the south-west sample gets 0.5625 and
            // the north-east one 0.0625.
            const double expected =
                (1 - p.fx) * (p.fy * v[2] + (1 - p.fy) * v[0]) + p.fx * (p.fy * v[3] + (1 - p.fy) * v[1]);
            // The query takes UTM metres. The projected fixtures only need the datum shift added,
            // while the geographic one has all three values replaced by the conversion.
            double easting = p.x + shiftX, northing = p.y + shiftY;
            int zone = 12;
            if (f.geographic)
                latLongToUTM(kWgs84Ellipsoid, p.y / 3600, p.x / 3600, northing, easting, zone);
            const float got = GetElevation(easting, northing, static_cast<uint8_t>(zone), 0, -1);
            EXPECT_NEAR(got, expected, 0.02) << "at " << p.x << ", " << p.y;
            ++compared;
        }
    }
    EXPECT_GE(compared, 950) << "points next to the void block are left out, no more";
}

TEST_F(DemAgainstGdal, RecordsWithAndWithoutLineFeedsReadTheSame)
{
    const std::string source = demFixtureSource("utm-metres-wgs84-newlines.dem");
    std::ifstream in(source, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string joined;
    for (char c : text)
        if (c != '\n')
            joined += c;
    // Without its line feeds the file must be a whole number of 1024-byte records, or the copy
    // would not be a fair second form of the same model.
    ASSERT_EQ(joined.size() % 1024, 0u);
    std::ofstream(dir_.file("joined.dem"), std::ios::binary) << joined;
    dem withBreaks, without;
    withBreaks.path = source;
    without.path = dir_.file("joined.dem");
    ASSERT_TRUE(withBreaks.load());
    ASSERT_TRUE(without.load());
    EXPECT_EQ(withBreaks.grid, without.grid);
    EXPECT_EQ(withBreaks.corners, without.corners);
    // The grid is wider than the file's 70 rows and 60 columns by two cells on every side, hence
    // 74 and 64.
    EXPECT_EQ(withBreaks.gridRows, 74);
    EXPECT_EQ(withBreaks.gridColumns, 64);
}

TEST_F(DemAgainstGdal, FeetAreStoredAsWholeMetresAndNad27MovesTheGrid)
{
    dem feet;
    feet.path = demFixtureSource("utm-feet-nad27-d-exponents-no-newlines.dem");
    ASSERT_TRUE(feet.load());
    EXPECT_EQ(feet.elevationUnits, 1);
    EXPECT_FLOAT_EQ(feet.elevationScale, 0.3048f);
    // The north-west sample, 159 steps of 10 m above the first one. The grid's origin lies two
    // cells, 20 m, further out both ways.
    double e = 407000, n = 3562000 + 159 * 10.0;
    nad27UtmToWgs84(12, e, n);
    EXPECT_DOUBLE_EQ(feet.originX, e - 20);
    EXPECT_DOUBLE_EQ(feet.top, n + 20);
    EXPECT_GT(std::abs(feet.originX - (407000 - 20)), 1.0) << "the datum shift moved it";
    for (float v : feet.grid)
        EXPECT_TRUE(v == kNoElevationData || v == std::trunc(v));
}

// A header record with some fields replaced.
std::string headerWith(const std::vector<std::pair<size_t, std::string>>& fields)
{
    std::ifstream in(demFixtureSource("utm-metres-wgs84-newlines.dem"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Columns count from 1. Each value overwrites exactly as many characters as it has, so the
    // fields after it keep their places; a value must therefore be padded to its field's full
    // width.
    for (const auto& [column, value] : fields)
        text.replace(column - 1, value.size(), value);
    return text;
}

// A bad header is refused by open already. A bad profile shows only in load, so those rows open
// and then fail, and each kind has its own log line.
TEST_F(DemAgainstGdal, UnusableFilesAreTurnedDownWithALogLineNamingThem)
{
    struct Row {
        const char* name;
        std::vector<std::pair<size_t, std::string>> fields;
        bool opens;
    };
    const std::vector<Row> rows = {
        {"the fixture as it is", {}, true},
        {"reference system 2", {{157, "     2"}}, false},
        {"zero x resolution", {{817, "0.000000E+00"}}, false},
        {"negative y resolution", {{829, "-3.00000E+01"}}, false},
        {"no elevation step", {{841, "0.000000E+00"}}, false},
        {"a resolution that is not a number", {{817, "         nan"}}, false},
        {"no profiles", {{859, "     0"}}, false},
        {"a billion profiles", {{859, "999999"}}, false},
        {"a negative profile count", {{859, "   -60"}}, false},
        {"UTM zone 0", {{163, "     0"}}, false},
        {"a profile of two billion samples", {{1025 + 12, "999999"}}, true},
        {"a profile whose first sample is not a number", {{1025 + 48, "                     inf"}}, true},
    };
    const std::string logPath = dir_.file("dem.log");
    ASSERT_TRUE(initLogFile(logPath));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row overwrites the same file, so the two log lines looked for at the end can name
        // one path.
        const std::string path = dir_.file("case.dem");
        std::ofstream(path, std::ios::binary) << headerWith(row.fields);
        dem file;
        file.path = path;
        EXPECT_EQ(file.open(), row.opens);
        const bool loads = row.fields.empty();
        EXPECT_EQ(file.load(), loads);
        EXPECT_EQ(file.loaded(), loads);
    }
    // The log is closed before it is read back, so that its lines are in the file by then.
    closeLogFile();
    std::ifstream log(logPath);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("dem::open: '" + dir_.file("case.dem") + "' has an unusable header\n"), std::string::npos);
    EXPECT_NE(text.find("dem::load: '" + dir_.file("case.dem") + "' has an unusable profile\n"), std::string::npos);
}

// The file goes after it was listed, so the query meets an entry with nothing behind it. The point
// lies in this fixture alone, and no neighbour can answer instead. The entry stays in the list,
// marked unusable.
TEST_F(DemAgainstGdal, AFileThatCannotBeReadAnswersNoDataAndIsNotReadAgain)
{
    listFolder();
    std::filesystem::remove(folder_ + "utm-metres-wgs84-newlines.dem");
    EXPECT_EQ(GetElevation(405900, 3561000, 12, 0, -1), kElevationVoid);
    EXPECT_TRUE(listed("utm-metres-wgs84-newlines.dem")->unusable);
}

} // namespace
} // namespace terrakit::testing
