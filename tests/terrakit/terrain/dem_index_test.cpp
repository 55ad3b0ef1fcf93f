// The folder index across add, remove and rename cycles, and the elevation query's passes,
// sources and memory budget.
#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/records.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

#include "tests/terrakit/terrain/dem_fixture.h"

namespace terrakit::testing {
namespace {

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Tells whether the index was replaced: a new file put in its place has another inode, while an
// untouched one keeps its own. A missing file gives 0, so the first writing counts as a change
// too.
ino_t inodeOf(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> indexNames(const std::string& indexText)
{
    std::vector<std::string> names;
    std::istringstream in(indexText);
    std::string line;
    std::getline(in, line);
    for (int i = 0; std::getline(in, line); ++i)
        if (i % 12 == 1)
            names.push_back(line);
    return names;
}

class DemIndexTest : public DemFolderTest { };

TEST_F(DemIndexTest, TheIndexFollowsTheFolderAcrossAddRemoveAndRenameCycles)
{
    const std::string index = folder_ + "demIndex.dat";
    // A folder with a model's ending and a file with another ending must both stay out of the
    // index; no expected list below has them.
    std::filesystem::create_directory(folder_ + "folder.dem");
    std::ofstream(folder_ + "notes.txt") << "not a model";
    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> expected; // sorted by path
        bool rewritten;
    };
    // The steps build on each other: each starts from the folder and the index the one before left
    // behind. The renamed file also shows that the ending may be in capitals, and it moves to the
    // front because the list is sorted by path.
    const std::vector<Step> steps = {
        {"first start lists every model file", [] {},
            {"geographic-metres-nad83-d-exponents.dem", "utm-feet-nad27-d-exponents-no-newlines.dem",
                "utm-metres-void-block.dem", "utm-metres-west-neighbour.dem", "utm-metres-wgs84-newlines.dem"},
            true},
        {"an unchanged folder leaves the index alone", [] {},
            {"geographic-metres-nad83-d-exponents.dem", "utm-feet-nad27-d-exponents-no-newlines.dem",
                "utm-metres-void-block.dem", "utm-metres-west-neighbour.dem", "utm-metres-wgs84-newlines.dem"},
            false},
        {"a removed file leaves it", [&] { std::filesystem::remove(folder_ + "utm-metres-void-block.dem"); },
            {"geographic-metres-nad83-d-exponents.dem", "utm-feet-nad27-d-exponents-no-newlines.dem",
                "utm-metres-west-neighbour.dem", "utm-metres-wgs84-newlines.dem"},
            true},
        {"a renamed file is a new entry",
            [&] { std::filesystem::rename(folder_ + "utm-metres-west-neighbour.dem", folder_ + "a-west.DEM"); },
            {"a-west.DEM", "geographic-metres-nad83-d-exponents.dem", "utm-feet-nad27-d-exponents-no-newlines.dem",
                "utm-metres-wgs84-newlines.dem"},
            true},
        {"an added file joins it",
            [&] {
                std::filesystem::copy_file(
                    demFixtureSource("utm-metres-void-block.dem"), folder_ + "utm-metres-void-block.dem");
            },
            {"a-west.DEM", "geographic-metres-nad83-d-exponents.dem", "utm-feet-nad27-d-exponents-no-newlines.dem",
                "utm-metres-void-block.dem", "utm-metres-wgs84-newlines.dem"},
            true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const ino_t before = inodeOf(index);
        listFolder();
        // The inode is taken before and after the listing, so a needless rewrite with the same
        // content fails here as well.
        EXPECT_EQ(inodeOf(index) != before, step.rewritten);
        EXPECT_EQ(indexNames(readText(index)), step.expected);
        std::vector<std::string> names;
        // The list in memory must have the same files in the same order as the index on disk.
        for (const dem& d : demState().demList)
            names.push_back(d.name);
        EXPECT_EQ(names, step.expected);
    }
}

TEST_F(DemIndexTest, ASecondStartListsEachFileOnce)
{
    listFolder();
    const size_t count = demState().demList.size();
    // Called directly, because listFolder would empty the list first and hide entries added twice.
    updateDemIndex(folder_);
    EXPECT_EQ(demState().demList.size(), count);
    EXPECT_EQ(count, demFixtures().size());
}

TEST_F(DemIndexTest, CornersComeBackFromTheIndexExactlyAndShortFormsStillRead)
{
    listFolder();
    // A copy, since the list itself is emptied before the index is read back.
    const std::vector<dem> headers = demState().demList;
    clearDemList();
    ASSERT_EQ(readDemIndex(folder_ + "demIndex.dat"), 0);
    ASSERT_EQ(demState().demList.size(), headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        EXPECT_EQ(demState().demList[i].path, headers[i].path);
        // Compared without tolerance: the text of the index must carry every digit of the corner
        // values.
        EXPECT_EQ(demState().demList[i].corners, headers[i].corners) << headers[i].name;
        EXPECT_EQ(demState().demList[i].referenceSystem, headers[i].referenceSystem);
    }

    clearDemList();
    // The count promises two entries. The first is whole, with a space in its path and a
    // three-digit exponent, so 3.56085e+006 must read as 3560850. The second stops after seven of
    // its twelve lines.
    std::ofstream(folder_ + "old.dat") << "2\n/d/a b.dem\na b.dem\n1\n12\n494714\n3.56085e+006\n1\n2\n3\n4\n5\n6\n"
                                          "/d/c.dem\nc.dem\n1\n12\n1\n2\n3\n";
    ASSERT_EQ(readDemIndex(folder_ + "old.dat"), 0);
    ASSERT_EQ(demState().demList.size(), 1u) << "an entry that ends early is dropped";
    EXPECT_EQ(demState().demList[0].path, "/d/a b.dem");
    EXPECT_EQ(demState().demList[0].corners[1], 3560850.0);
    // A missing index is told apart from a damaged one: -1 here, but 0 above, where an entry was
    // dropped.
    EXPECT_EQ(readDemIndex(folder_ + "missing.dat"), -1);
}

TEST_F(DemIndexTest, TheThreePassesAnswerInsideBesideAndOutsideAFile)
{
    listFolder();
    // The place of the first file depends on the sorting by path, so it is looked up; -1 stops the
    // test at the assertion below.
    const int first = [&] {
        for (size_t i = 0; i < demState().demList.size(); ++i)
            if (demState().demList[i].name == "utm-metres-wgs84-newlines.dem")
                return static_cast<int>(i);
        return -1;
    }();
    ASSERT_GE(first, 0);
    struct Row {
        const char* name;
        double easting, northing;
        bool answered;
        int lastHit; // -1: not checked
    };
    // The first file spans 405000..406770 east; its west neighbour ends at 404970.
    const std::vector<Row> rows = {
        {"inside the first file, the last hit elsewhere", 405500, 3561000, true, first},
        {"10 m east of its east edge", 406780, 3561000, false, -1},
        {"10 m west of its west edge, filled from the neighbour by the margin", 404990, 3561000, true, first},
        {"in another zone's numbers", 405500, 3561000 + 5e6, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The last hit is set to some other file before each query, so finding the right index
        // afterwards proves that the query itself put it there.
        demState().lastDemHit = first == 0 ? 1 : 0;
        const float v = GetElevation(row.easting, row.northing, 12, 0, -1);
        EXPECT_EQ(!isElevationSentinel(v), row.answered) << v;
        if (row.answered) {
            EXPECT_GT(v, 500.0f);
        }
        if (row.lastHit >= 0) {
            EXPECT_EQ(demState().lastDemHit, row.lastHit);
        }
    }
}

// The point lies 17.23 columns and 34.1 rows into the file, off its samples, so each mode really
// has to interpolate. The methods differ by nature, hence the wide tolerance of 6 m.
TEST_F(DemIndexTest, EveryInterpolationAgreesOnASmoothSurface)
{
    listFolder();
    const float bilinear = GetElevation(405517, 3561033, 12, 0, -1);
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        EXPECT_NEAR(GetElevation(405517, 3561033, 12, mode, -1), bilinear, 6.0f);
    }
    EXPECT_EQ(GetElevation(411400, 3560500, 12, 0, -1), kElevationVoid) << "the middle of the void block";
}

TEST_F(DemIndexTest, ABudgetBelowOneGridUnloadsExactlyOneFilePerLoad)
{
    listFolder();
    // One byte is less than any grid, so each load goes over the budget. The grid just loaded must
    // stay all the same, or the query that asked for it could not be answered.
    setDemCacheBytes(1);
    const std::vector<std::pair<double, double>> points = {
        {405500, 3561000}, {403500, 3561000}, {407200, 3562500}, {411100, 3560100}, {405600, 3561100}};
    int expected = 0;
    for (const auto& [e, n] : points) {
        EXPECT_FALSE(isElevationSentinel(GetElevation(e, n, 12, 0, -1)));
        // The count goes from 0 to 1 at the first query and stays there. The last point is in the
        // first file again, which has been freed by then and must load a second time.
        expected = std::min(expected + 1, 1);
        EXPECT_EQ(loadedCount(), expected);
    }
    // Margin queries read the neighbour, and fill a corner from it, while the first file's grid
    // is in use: the grid in use must stay.
    EXPECT_FALSE(isElevationSentinel(GetElevation(404990, 3561000, 12, 0, -1)));
    // The answers of these two do not matter. They only make the grids change places once more,
    // the second from 10 m south of the file's edge, before the byte count is checked.
    GetElevation(405600, 3561100, 12, 0, -1);
    GetElevation(405010, 3560000, 12, 0, -1);
    // The running total must equal the sum over the list; a load or an unload counted wrongly
    // would drift and spoil the budget from then on.
    EXPECT_EQ(demState().demLoadedBytes, [&] {
        int64_t bytes = 0;
        for (const dem& d : demState().demList)
            bytes += d.gridBytes();
        return bytes;
    }());
}

// Loading a file can take a while: while the 3-D model is being built, each load asks for the
// progress screen to be drawn again; in the 2-D map nothing is asked.
TEST_F(DemIndexTest, LoadingAFileWhileTheModelIsBuiltKeepsTheProgressScreenMoving)
{
    listFolder();
    struct Case {
        const char* name;
        ViewMode mode;
        bool asked;
    };
    const Case cases[] = {{"the 2-D map", ViewMode::Map2d, false}, {"a model being built", ViewMode::Building3d, true}};
    for (const Case& c : cases) {
        // The list is emptied for each case so that the query has to load the file. A grid kept
        // from the case before would answer without a load, and nothing would be asked.
        clearDemList();
        listFolder();
        view.viewMode = c.mode;
        gen3dRedrawPosted = false;
        EXPECT_FALSE(isElevationSentinel(GetElevation(405500, 3561000, 12, 0, -1))) << c.name;
        EXPECT_EQ(loadedCount(), 1) << c.name;
        EXPECT_EQ(gen3dRedrawPosted.load(), c.asked) << c.name;
    }
    // The view mode and the flag are shared by the whole process, so they are put back for the
    // tests that follow.
    view.viewMode = ViewMode::Map2d;
    gen3dRedrawPosted = false;
}

TEST_F(DemIndexTest, QueriesFromSeveralThreadsShareTheGridsSafely)
{
    listFolder();
    // Four files and room for one grid make the threads free each other's grids all the time,
    // which is the case the locking must stand.
    setDemCacheBytes(1); // every query in another file loads it and frees one
    const std::vector<std::pair<double, double>> points = {
        {405500, 3561000}, {403500, 3561000}, {407200, 3562500}, {411100, 3560100}};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < points.size(); ++t) {
        // The thread takes its own copy of t, as the loop goes on changing it. The rest is shared
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread starts at another point, so different files are wanted at the same
                // moment: thread 1 begins with the second point and comes back to it every fourth
                // query. The mode runs through 0, 1 and 2 alongside.
                const auto& [e, n] = points[(t + static_cast<size_t>(i)) % points.size()];
                wrong += isElevationSentinel(GetElevation(e, n, 12, i % 3, -1));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

class ElevationSourcesTest : public DemFolderTest {
protected:
    void TearDown() override
    {
        {
            // Layers and 3-D settings are changed under the scene lock, which is given back at the
            // end of this block, before the rest of the tear-down. The settings from before the
            // test return later, when the base's scope member is destroyed.
            EngineGuard scene(sceneLock);
            layers.clear();
            apply3dSettings(0, 200, 1.0f, false, 0, 1.0f, true, true, 1.0f, 0, 0);
        }
        setUse3dGridForElevation(false);
        DemFolderTest::TearDown();
    }
    static TrackPoint at(double e, double n, double ele)
    {
        TrackPoint p{};
        p.easting = e;
        p.northing = n;
        p.zone = 12;
        p.ele = ele;
        return p;
    }
    // The layer is put together outside the lock, which is held only to add it to the shared list.
    static void addTrack(std::vector<TrackPoint> points, bool enabled, bool hasEle)
    {
        Layer layer;
        layer.enabled = enabled;
        Track track;
        track.list.points = std::move(points);
        track.list.hasEle = hasEle;
        layer.tracks.push_back(std::move(track));
        EngineGuard scene(sceneLock);
        layers.push_back(std::move(layer));
    }
};

TEST_F(ElevationSourcesTest, TrackPointsWeighByInverseCubedDistanceAndSkipPointsWithoutElevation)
{
    EXPECT_EQ(GetElevation(1000, 1000, 12, 3, -1), -1.0f) << "no layer";
    // Of 17 points only numbers 0, 8 and 16 are read. Two of those are left out for reasons of
    // their own, so the first alone decides and the answer is its 100 m. The fillers at 500 m
    // would show up if the step were wrong.
    std::vector<TrackPoint> points(17, at(0, 0, 500));
    points[0] = at(1000, 1100, 100);  // 100 m away
    points[8] = at(1000, 800, -1);    // no elevation: left out
    points[16] = at(1000, 1000, 900); // at the query point: left out
    points[1] = at(1000, 1010, 7777); // not every eighth point: never read
    addTrack(points, true, true);
    // This track and the next would pull the answer from 100 to about 133 if either were counted.
    addTrack({at(1000, 1200, 400)}, false, true); // disabled layer
    addTrack({at(1000, 1200, 400)}, true, false); // a track without elevations
    EXPECT_FLOAT_EQ(GetElevation(1000, 1000, 12, 3, -1), 100.0f);
    addTrack({at(1000, 1200, 400)}, true, true); // 200 m away: weight 1/8 of the first
    // At twice the distance the cube gives an eighth of the weight: (100 + 50) / 1.125 = 133.33.
    EXPECT_NEAR(GetElevation(1000, 1000, 12, 3, -1), (100.0 + 400.0 / 8) / (1 + 1.0 / 8), 1e-3);
}

TEST_F(ElevationSourcesTest, TheModelGridSourceWithoutAGridAnswersNoData)
{
    listFolder();
    struct Row {
        const char* name;
        bool forceNasa, useGrid;
        bool fromFiles;
    };
    const std::vector<Row> rows = {
        {"files", false, false, true},
        {"the downloaded elevations forced", true, false, false},
        {"the model grid chosen", false, true, false},
    };
    // The point lies inside a listed file in every row. Only the chosen source differs, so a
    // missing answer means the files were not used as a fallback.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            EngineGuard scene(sceneLock);
            apply3dSettings(row.forceNasa, 200, 1.0f, false, 0, 1.0f, true, true, 1.0f, 0, 0);
        }
        setUse3dGridForElevation(row.useGrid);
        EXPECT_EQ(!isElevationSentinel(GetElevation(405500, 3561000, 12, 0, -1)), row.fromFiles);
        // Checked after the query, so the choice made in the last row must be gone by the time it
        // has answered.
        EXPECT_FALSE(use3dGridForElevation()) << "no grid built: the choice is dropped";
    }
}

} // namespace
} // namespace terrakit::testing
