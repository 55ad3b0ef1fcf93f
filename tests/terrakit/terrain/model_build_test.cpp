// The model and relief grids built from fake elevation sources: sizes for the vertex budgets,
// the walk over columns without data, cancelling, the wait for elevation tiles, and the grid's
// own elevation answers.
#include "terrakit/terrain/model_build.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <set>

#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/model_grid.h"

namespace terrakit {
namespace {

// A 400 x 100 pixel view of 1 m per pixel: a budget of 400 makes 40 columns of 10 rows, so the
// walk skips two columns after a gap.
ModelArea smallArea()
{
    ModelArea a;
    a.west = 500000;
    a.north = 4000100;
    a.east = 500400;
    a.south = 4000000;
    a.zone = 12;
    a.windowWidth = 400;
    a.windowHeight = 100;
    a.metresPerPixel = 1;
    return a;
}

ModelBuildSettings querySettings(int budget)
{
    ModelBuildSettings s;
    s.numVertices = budget;
    s.unitSize = 4;
    s.interpolation = 0;
    s.forceNasa = false;
    return s;
}

struct SizeRow {
    const char* name;
    int budget;
    float unitSize;
    int width, height;
    double zoom;
    int columns, rows;
};

TEST(ModelGridSize, FollowsTheBudgetAndTheSmallestCell)
{
    const SizeRow rows[] = {
        // 40000 / (16/9) = 22500: 150 rows of 7.2 m, 266 columns.
        {"full HD at 1 m", 40000, 4, 1920, 1080, 1.0, 266, 150},
        // Cells of 1080 x 0.1 / 150 m are too small: the budget falls by 100 until
        // 1080 x 0.1 / rows >= 4, that is 27 rows (budget 1300: sqrt(731.25) = 27.04).
        {"full HD at 0.1 m", 40000, 4, 1920, 1080, 0.1, 48, 27},
        {"square window", 10000, 1, 500, 500, 1.0, 100, 100},
        // No cell can be that high: the budget stops at 100.
        {"unit larger than any cell", 40000, 1e9f, 1000, 1000, 1.0, 10, 10},
    };
    for (const SizeRow& r : rows) {
        const ModelGridSize size = sizeModelGrid(r.budget, r.unitSize, r.width, r.height, r.zoom);
        EXPECT_EQ(size.columns, r.columns) << r.name;
        EXPECT_EQ(size.rows, r.rows) << r.name;
    }
}

TEST(ModelGridSize, ReliefBudgetsByDetail)
{
    const int budgets[][2] = {{0, 8000}, {1, 15000}, {2, 25000}, {3, 50000}, {4, 100000}, {7, 4000}, {-1, 4000}};
    for (const auto& b : budgets)
        EXPECT_EQ(reliefVertexBudget(b[0]), b[1]) << "detail " << b[0];
}

// A query source whose answers depend on the column only, recording which columns were asked.
struct ColumnSource {
    ModelArea area = smallArea();
    double cellWidth = 400.0 / 39;
    std::set<int> noData;
    std::vector<std::pair<int, int>> asked; // row, column
    int rowsDone = 0;

    int columnOf(double easting) const { return static_cast<int>(std::lround((easting - area.west) / cellWidth)); }
    ModelSources sources()
    {
        ModelSources s;
        s.query = [this](double e, double n, int, int) {
            const int c = columnOf(e);
            asked.push_back({static_cast<int>(std::lround((area.north - n) / (100.0 / 9))), c});
            return noData.count(c) ? kModelNoData : static_cast<float>(100 + c);
        };
        s.lowestTrackElevation = [] { return 0.0; };
        return s;
    }
    std::set<int> askedInRow(int row) const
    {
        std::set<int> out;
        for (const auto& [r, c] : asked)
            if (r == row)
                out.insert(c);
        return out;
    }
};

TEST(ModelBuild, SkipsColumnsAfterAGapAndWalksBackWhenDataReturns)
{
    ColumnSource source;
    // Column 0 answers, so the query source is chosen. Columns 5 and 8 have no data: the skip
    // after 5 stores 6 and 7 unasked, 8 is asked and empty, the skip after it stores 9 and 10,
    // 11 answers, and the walk goes back to 9.
    source.noData = {5, 8};
    ModelGrid grid;
    ASSERT_TRUE(buildModelGrid(source.area, querySettings(400), source.sources(), grid));
    ASSERT_EQ(grid.columns, 40);
    ASSERT_EQ(grid.rows, 10);
    const std::set<int> asked = source.askedInRow(3);
    EXPECT_FALSE(asked.count(6));
    EXPECT_FALSE(asked.count(7));
    for (int c : {5, 8, 9, 10, 11, 12, 39})
        EXPECT_TRUE(asked.count(c)) << "column " << c;
    // Unasked and empty columns rest 200 m below the lowest elevation found (100).
    EXPECT_EQ(grid.minElevation, 100.0f);
    EXPECT_EQ(grid.at(3, 6).elevation, -100.0);
    EXPECT_EQ(grid.at(3, 8).elevation, -100.0);
    EXPECT_EQ(grid.at(3, 9).elevation, 109.0);
    EXPECT_EQ(grid.at(3, 11).elevation, 111.0);
}

TEST(ModelBuild, NoElevationAnywhereLiesBelowTheTracks)
{
    ColumnSource source;
    for (int c = 0; c < 40; ++c)
        source.noData.insert(c);
    ModelSources s = source.sources();
    s.lowestTrackElevation = [] { return 1234.0; };
    ModelBuildSettings settings = querySettings(400);
    settings.interpolation = 3; // from the tracks: the query source whatever the corner answers
    ModelGrid grid;
    ASSERT_TRUE(buildModelGrid(source.area, settings, s, grid));
    EXPECT_EQ(grid.minElevation, 1234.0f);
    for (const ModelVertex& v : grid.vertices)
        ASSERT_EQ(v.elevation, 1034.0);
    // Flat: every normal points straight up.
    EXPECT_FLOAT_EQ(grid.normals[55].z, 1.0f);
}

TEST(ModelBuild, CancelEndsTheBuildAfterTheRowInWork)
{
    ColumnSource source;
    ModelSources s = source.sources();
    s.cancelled = [] { return true; };
    ModelGrid grid;
    EXPECT_FALSE(buildModelGrid(source.area, querySettings(400), s, grid));
    // The source choice asks the corner once; then exactly one row of 40 columns.
    EXPECT_EQ(source.asked.size(), 1u + 40u);
}

// The tile source: tiles that arrive late, never, or a cancel while waiting.
struct TileWait {
    std::vector<int> shares;
    size_t next = 0;
    int sleeps = 0;
    double now = 0;
    bool cancelAfterSleep = false;
    int timeouts = 0;
    int samples = 0;
    std::vector<float> progress;

    ModelSources sources()
    {
        ModelSources s;
        s.query = [](double, double, int, int) { return kModelNoData; };
        s.tileElevation = [this](double, double) { return ++samples % 2 ? 65000.0f : -32765.0f; };
        s.requestTiles = [this] { return next < shares.size() ? shares[next++] : shares.back(); };
        s.downloading = [] { return true; };
        s.sleep = [this](int ms) {
            ++sleeps;
            now += ms / 1000.0 * 20; // each wait step counts a second
        };
        s.secondsNow = [this] { return now; };
        s.cancelled = [this] { return cancelAfterSleep && sleeps > 0; };
        s.tilesTimedOut = [this] { ++timeouts; };
        s.progress = [this](float p) { progress.push_back(p); };
        return s;
    }
};

TEST(ModelBuild, TileSourceWaitsForTheTilesThenReadsThem)
{
    TileWait wait;
    wait.shares = {-1, -40, 0};
    const ModelArea area = smallArea();
    ModelGrid grid;
    ModelBuildSettings settings = querySettings(400);
    settings.forceNasa = true;
    ASSERT_TRUE(buildModelGrid(area, settings, wait.sources(), grid));
    EXPECT_EQ(wait.sleeps, 2);
    EXPECT_EQ(wait.timeouts, 0);
    // Half the share present while waiting, then 50 once they are all there.
    ASSERT_GE(wait.progress.size(), 4u);
    EXPECT_EQ(wait.progress[1], 0.5f);
    EXPECT_EQ(wait.progress[2], 20.0f);
    EXPECT_EQ(wait.progress[3], 50.0f);
    // Samples above 32768 are signed 16-bit values; missing tiles are -1 m.
    bool sawWrapped = false, sawMissing = false;
    for (const ModelVertex& v : grid.vertices) {
        sawWrapped = sawWrapped || v.elevation == 65000 - 65536;
        sawMissing = sawMissing || v.elevation == -1;
    }
    EXPECT_TRUE(sawWrapped);
    EXPECT_TRUE(sawMissing);
}

TEST(ModelBuild, TileSourceGivesUpAfterSixSeconds)
{
    TileWait wait;
    wait.shares = {-10};
    ModelBuildSettings settings = querySettings(400);
    settings.forceNasa = true;
    ModelGrid grid;
    EXPECT_FALSE(buildModelGrid(smallArea(), settings, wait.sources(), grid));
    EXPECT_EQ(wait.sleeps, 6);
    EXPECT_EQ(wait.timeouts, 1);
}

TEST(ModelBuild, EscWhileWaitingForTilesEndsWithinOneStep)
{
    TileWait wait;
    wait.shares = {-10};
    wait.cancelAfterSleep = true;
    ModelBuildSettings settings = querySettings(400);
    settings.forceNasa = true;
    ModelGrid grid;
    EXPECT_FALSE(buildModelGrid(smallArea(), settings, wait.sources(), grid));
    EXPECT_EQ(wait.sleeps, 1);
    EXPECT_EQ(wait.timeouts, 0);
}

// A 3 x 3 grid of 10 m cells whose elevation is easting + 2 x northing offset.
ModelGrid planeGrid()
{
    ModelGrid g;
    g.allocate(3, 3);
    g.zone = 12;
    g.cellWidth = g.cellHeight = 10;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            g.at(r, c) = {500000.0 + 10 * c, 4000020.0 - 10 * r, 10.0 * c + 20.0 * (2 - r), 0, 0};
    return g;
}

TEST(ModelGridElevation, InterpolatesInsideAndRefusesTheEdge)
{
    const ModelGrid g = planeGrid();
    const struct {
        const char* name;
        double e, n;
        float expected;
    } rows[] = {
        {"a vertex inside", 500010, 4000010, 30},
        {"between vertices", 500015, 4000012.5, 15 + 2 * 12.5f},
        {"on the west edge", 500000, 4000010, kModelNoData},
        {"on the north edge", 500010, 4000020, kModelNoData},
        {"outside", 499000, 4000010, kModelNoData},
    };
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(gridElevationAt(g, r.e, r.n), r.expected) << r.name;
}

// One cell of 10 m with its north-east corner raised 40 m: drawn as two triangles split from the
// south-west to the north-east corner, the raised corner lifts the whole diagonal halfway (where
// a bilinear surface would lift its middle only a quarter of the way).
TEST(DrawnSurface, FollowsTheTwoTrianglesOfEachCellAndEndsAtTheGridsEdges)
{
    ModelGrid g;
    g.allocate(2, 2);
    g.cellWidth = g.cellHeight = 10;
    g.at(0, 0) = {500000, 4000010, 0, 0, 0};
    g.at(0, 1) = {500010, 4000010, 40, 0, 0};
    g.at(1, 0) = {500000, 4000000, 0, 0, 0};
    g.at(1, 1) = {500010, 4000000, 0, 0, 0};
    const struct {
        const char* name;
        double e, n;
        std::optional<double> expected;
    } rows[] = {
        {"the raised corner", 500010, 4000010, 40},
        {"the middle, on the diagonal", 500005, 4000005, 20},
        {"the north-west triangle", 500002, 4000008, 8},
        {"the south-east triangle", 500008, 4000002, 8},
        {"the south-west corner", 500000, 4000000, 0},
        {"west of the grid", 499999, 4000005, std::nullopt},
        {"north of the grid", 500005, 4000011, std::nullopt},
    };
    for (const auto& r : rows) {
        const std::optional<double> height = drawnSurfaceHeight(g, r.e, r.n);
        ASSERT_EQ(height.has_value(), r.expected.has_value()) << r.name;
        if (height) {
            EXPECT_NEAR(*height, *r.expected, 1e-9) << r.name;
        }
    }
    EXPECT_FALSE(drawnSurfaceHeight(ModelGrid{}, 500005, 4000005)) << "no grid";
}

TEST(ModelGridElevation, TheQueryAnswersFromThePublishedGridOnly)
{
    publishModelGrid(planeGrid());
    setUse3dGridForElevation(true);
    EXPECT_FLOAT_EQ(GetElevation(500010, 4000010, 12, 0, -1), 30);
    discard3dGrid();
    EXPECT_FALSE(use3dGridForElevation());
    setUse3dGridForElevation(true);
    EXPECT_EQ(GetElevation(500010, 4000010, 12, 0, -1), kModelNoData);
    EXPECT_FALSE(use3dGridForElevation()) << "no grid: the grid source switches itself off";
}

// The relief mesh over a UTM view of 800 x 600 pixels at 2 m per pixel with tiles that answer
// the latitude in metres.
struct ReliefCase {
    ModelArea area;
    ReliefMeshSettings settings;
    ModelSources sources;
    int requests = 0;

    explicit ReliefCase(double west)
    {
        area.west = west;
        area.north = 4000000;
        area.east = west + 1600;
        area.south = 4000000 - 1200;
        area.zone = 12;
        area.windowWidth = 800;
        area.windowHeight = 600;
        area.metresPerPixel = 2;
        area.degreesPerPixel = 2 / 90000.0;
        settings.detail = 0;
        settings.unitSize = 4;
        sources.tileElevation = [](double lat, double) { return static_cast<float>((lat - 36) * 10000); };
        sources.requestTiles = [this] { return ++requests, 0; };
    }
    ModelGrid build()
    {
        ModelGrid g;
        buildReliefMesh(area, settings, sources, g);
        return g;
    }
};

TEST(ReliefMesh, ReachesBeyondTheViewOnALatticeThatStaysWithTheGround)
{
    ReliefCase before(500000.0);
    const ModelGrid a = before.build();
    EXPECT_EQ(before.requests, 1);
    ASSERT_GT(a.columns, 3);
    EXPECT_LT(a.vertices.front().easting, before.area.west);
    EXPECT_GT(a.vertices.front().northing, before.area.north);
    EXPECT_GT(a.vertices.back().easting, before.area.east);
    EXPECT_LT(a.vertices.back().northing, before.area.south);
    // Panning by a third of a cell: the same lattice, every vertex on the same ground point.
    ReliefCase after(500000.0 + a.cellWidth / 3);
    const ModelGrid b = after.build();
    ASSERT_EQ(b.columns, a.columns);
    EXPECT_DOUBLE_EQ(b.vertices.front().easting, a.vertices.front().easting);
    EXPECT_DOUBLE_EQ(b.vertices[17].northing, a.vertices[17].northing);
}

TEST(ReliefMesh, KeepsTrueHeights)
{
    ReliefCase c(500000.0);
    const ModelGrid g = c.build();
    const ModelVertex& v = g.at(2, 2);
    EXPECT_NEAR(v.elevation, (v.latitude - 36) * 10000, 0.01);
}

TEST(ReliefMesh, NeverFinerThanTheElevationData)
{
    // 800 pixels of 2 m span some 0.018 degrees; tiles of 0.001 degree a pixel hold 18 samples.
    const double dataDegrees = 800 * (2 / 90000.0) / 18;
    const struct {
        const char* name;
        int detail;
        double zoom;
        bool reduced;
    } rows[] = {
        {"detail 3 at 2 m per pixel", 3, 2.0, true},
        {"detail 4 at 2 m per pixel", 4, 2.0, false},
        {"detail 4 at 4 m per pixel", 4, 4.0, true},
    };
    for (const auto& r : rows) {
        ReliefCase c(500000.0);
        c.settings.detail = r.detail;
        c.settings.tilePixelDegrees = dataDegrees;
        c.area.metresPerPixel = r.zoom;
        c.area.east = c.area.west + 800 * r.zoom;
        c.area.south = c.area.north - 600 * r.zoom;
        const ModelGrid g = c.build();
        // Reduced to 18 x 18 = 324 vertices, fewer than any detail's budget.
        EXPECT_EQ(g.columns * g.rows < 400, r.reduced) << r.name << ": " << g.columns << " x " << g.rows;
    }
}

} // namespace
} // namespace terrakit
