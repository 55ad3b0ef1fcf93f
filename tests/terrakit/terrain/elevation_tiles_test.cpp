// Elevations out of the pool's elevation buffers, the light and colours of relief tiles, and the
// whole way from a tile server on 127.0.0.1 through the download threads and the disk store.
#include "terrakit/terrain/elevation_tiles.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "platform/gfx/texture.h"
#include "platform/imaging/image.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/records.h"
#include "terrakit/terrain/dem_file.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/dem_query.h"
#include "terrakit/terrain/relief_tiles.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/tile_pass.h"

#include "tests/support/download_start.h"
#include "tests/support/http_test_server.h"
#include "tests/support/map_engine_fixture.h"
#include "tests/terrakit/terrain/elevation_buffers.h"

namespace terrakit {
namespace {

using namespace elevation_buffers;

// Set numbers as used in tileSetCatalog. Within the terrain sets a larger number means coarser
// tiles: the tests below expect 2379 at the coarse end and kFirstTerrainTileSet at the fine end.
constexpr int32_t kTerrainZoom13 = 2367;
constexpr int32_t kWorldQuarterDegree = 64; // 0.25-degree tiles of 300 x 300 samples
constexpr int32_t kUsTwelfthDegree = 69;
constexpr int32_t kRelief16th = 40; // 1/16-degree relief tiles, made from zoom-13 terrain tiles
// The relief tile whose south-west corner is 32.25 N, 111.5 W.
constexpr int32_t kReliefColumn = -1784000, kReliefRow = 516000;

// The terrain tiles that the pixels of the test's relief tile read.
std::set<std::pair<int32_t, int32_t>> reliefSourceTiles()
{
    const TileSetInfo& info = tileSetCatalog[kRelief16th];
    const int32_t source = reliefSourceSet(info.pixelDegrees);
    // Neighbouring pixels mostly land in the same terrain tile; the set keeps one key for each, so
    // its size is also the number of tiles to fill or to fetch.
    std::set<std::pair<int32_t, int32_t>> keys;
    // Columns and rows count thousandths of a tile. With 1/16-degree tiles, -1784000 / 1000 x
    // 0.0625 = -111.5 is the west edge, and (516 + 1) x 0.0625 = 32.3125 the north edge; the + 1
    // is there because the row names the southern edge.
    const double north = (kReliefRow / 1000.0 + 1) * info.tileDegrees, west = kReliefColumn / 1000.0 * info.tileDegrees;
    // Rows are tried one by one, but three columns are enough: half a relief tile is 0.031 degrees
    // and a zoom-13 tile is 360 / 8192 = 0.044 degrees wide, so no terrain column can fall between
    // two probes.
    for (int i = 0; i < kReliefTilePixels; i += 1)
        for (int j : {0, kReliefTilePixels / 2, kReliefTilePixels - 1})
            keys.insert({elevationColumnSpot(source, west + j * info.pixelDegrees).tileColumn,
                elevationRowSpot(source, north - i * info.pixelDegrees).tileRow});
    return keys;
}

// Runs without download threads: tests paint the pool's elevation buffers directly or put in a
// stub getter, so an answer depends only on what the test itself has set.
class ElevationBuffersTest : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        startTilePool(false);
        // Set afresh for each test, because MissingTilesAnswerPendingOrNoData switches it off and
        // leaves it off.
        downloadState().downloadingEnabled = true;
        savedColours_ = {defaultColors[16].load(), defaultColors[17].load(), defaultColors[21].load()};
    }
    void TearDown() override
    {
        // The getter and the relief settings outlive the fixture; a stub left in place would
        // answer the elevation queries of the next test.
        setElevationTileGetter(nullptr);
        setReliefSettings({});
        defaultColors[16] = savedColours_[0];
        defaultColors[17] = savedColours_[1];
        defaultColors[21] = savedColours_[2];
        stopTilePool();
        MapEngineTest::TearDown();
    }
    std::array<int32_t, 3> savedColours_{};
};

TEST_F(ElevationBuffersTest, TerrainPixelsDecodeToWholeMetres)
{
    struct Row {
        const char* name;
        Rgb pixel;
        float metres;
    };
    // Terrarium pixels hold red x 256 + green + blue / 256 - 32768 metres. So {131, 232, 255} is
    // 33536 + 232 - 32768 = 1000 and a fraction of 255/256, which must be dropped and not rounded
    // up to 1001.
    const std::vector<Row> rows = {
        {"sea level and a half", {128, 0, 128}, 0},
        {"just below sea level", {127, 255, 0}, -1},
        {"a fraction is dropped", {131, 232, 255}, 1000},
        {"the deepest value", {0, 0, 0}, -32768},
    };
    const double lat = 32.27, lon = -111.47;
    const int slot = bufferAt(kTerrainZoom13, lat, lon);
    ASSERT_GE(slot, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The whole tile gets one colour, so the result can't depend on which sample the position
        // falls on. The same buffer is repainted for each row, and an answer remembered from the
        // row before would fail.
        fillTerrain(slot, [&](int, int) { return row.pixel; });
        EXPECT_EQ(getTileElevation(kTerrainZoom13, false, lat, lon), row.metres);
    }
}

TEST_F(ElevationBuffersTest, DegreeTilesReadTheirByteOrderAndFeet)
{
    struct Row {
        const char* name;
        int32_t set;
        bool image;
        float metres;
    };
    // 1234 is 0x04D2, stored as D2 04 in raw samples and as 04 D2 in an image; read in the wrong
    // order it would be 0xD204. The US image value is taken as feet: 1234 / 3.28084 = 376.12 m.
    const std::vector<Row> rows = {
        {"raw samples, low byte first", kWorldQuarterDegree, false, 1234},
        {"a decoded image, high byte first", kWorldQuarterDegree, true, 1234},
        {"US raw samples are metres", kUsTwelfthDegree, false, 1234},
        {"a US image holds feet", kUsTwelfthDegree, true, static_cast<float>(1234 / 3.28084)},
    };
    const double lat = 32.2713, lon = -111.4677;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int slot = bufferAt(row.set, lat, lon);
        ASSERT_GE(slot, 0);
        fillDegree(slot, 1234, row.image);
        EXPECT_FLOAT_EQ(getTileElevation(row.set, false, lat, lon), row.metres);
    }
}

// The getter's answers have distinct meanings: -2 is final, there is no such tile, and becomes
// kElevationVoid; -1 means the tile is still to come and becomes kElevationPending.
int32_t answerNoData(int32_t, int32_t, int32_t) { return -2; }
int32_t answerQueued(int32_t, int32_t, int32_t) { return -1; }

TEST_F(ElevationBuffersTest, MissingTilesAnswerPendingOrNoData)
{
    const double lat = 10.5, lon = 20.5;
    EXPECT_EQ(getTileElevation(kTerrainZoom13, false, lat, lon), kElevationPending) << "nothing in the buffers";
    setElevationTileGetter(answerNoData);
    EXPECT_EQ(getTileElevation(kTerrainZoom13, true, lat, lon), kElevationVoid);
    // The getter that answers -2 is still in place, so a pending result here shows that it was not
    // consulted.
    EXPECT_EQ(getTileElevation(kTerrainZoom13, false, lat, lon), kElevationPending) << "queueing off: buffers only";
    setElevationTileGetter(answerQueued);
    EXPECT_EQ(getTileElevation(kTerrainZoom13, true, lat, lon), kElevationPending);
    downloadState().downloadingEnabled = false;
    // Back to the final answer: with answerQueued a pending result would look the same whether the
    // getter had been asked or not.
    setElevationTileGetter(answerNoData);
    // Offline the getter still reads the disk store (it asks for no download then).
    EXPECT_EQ(getTileElevation(kTerrainZoom13, true, lat, lon), kElevationVoid) << "downloading off: the store is read";
    EXPECT_EQ(getTileElevation(kTerrainZoom13, false, lat, lon), kElevationPending) << "queueing off: buffers only";
}

// Shared between the stub getter and its test. Both outlive a test, so they are cleared before
// use; askedTiles keeps the order of the calls, which the test checks too.
std::set<std::pair<int32_t, int32_t>> presentTiles;
std::vector<std::pair<int32_t, int32_t>> askedTiles;
int32_t answerFromPresent(int32_t, int32_t x, int32_t y)
{
    askedTiles.push_back({x, y});
    // 0 tells the caller that the tile is in the buffers, -1 that it has to be waited for.
    return presentTiles.count({x, y}) ? 0 : -1;
}

// The request answers 0 when the view is complete and otherwise minus the percentage present. With
// nothing present that would be 0 as well, so -1 stands for it.
TEST_F(ElevationBuffersTest, TheViewRequestCountsTheTilesPresent)
{
    setElevationTileGetter(answerFromPresent);
    // North, south, west, east. At this latitude a zoom-13 tile is 0.044 degrees wide but only
    // about 0.037 high, so a square of 0.1 degrees touches more rows than columns.
    const ElevationViewBox box{32.30, 32.20, -111.55, -111.45, 0.00004};
    askedTiles.clear();
    presentTiles.clear();
    EXPECT_EQ(requestViewElevationTiles(box), -1) << "no tile present is not complete";
    EXPECT_EQ(elevationTileSet(), kTerrainZoom13);
    // A copy, since the later passes clear askedTiles and fill it again.
    const std::vector<std::pair<int32_t, int32_t>> all = askedTiles;
    ASSERT_EQ(all.size(), 12u) << "three columns of four rows";
    EXPECT_EQ(all.front().first, all.back().first - 2) << "west to east";
    // The first two calls differ in row, so rows are the inner loop and a column is finished
    // before the next one starts.
    EXPECT_GT(all[0].second, all[1].second) << "rows from the larger number down";
    struct Row {
        const char* name;
        size_t present;
        int32_t answer;
    };
    // 4 of 12 tiles are 33.3 percent, cut to -33.
    for (const Row& row : std::vector<Row>{{"a third present", 4, -33}, {"all present", 12, 0}}) {
        SCOPED_TRACE(row.name);
        // Taking the first four in asking order makes exactly the westernmost column present.
        presentTiles = std::set<std::pair<int32_t, int32_t>>(all.begin(), all.begin() + static_cast<long>(row.present));
        askedTiles.clear();
        EXPECT_EQ(requestViewElevationTiles(box), row.answer);
    }
}

// Pixel sizes beyond either end of the terrain sets must be held to the finest or coarsest set; a
// step past the end would name a set of another kind.
TEST_F(ElevationBuffersTest, ReliefSourceSetsStepTwoZoomsAndStopAtTheCoarsest)
{
    EXPECT_EQ(reliefSourceSet(tileSetCatalog[kRelief16th].pixelDegrees), kTerrainZoom13);
    EXPECT_EQ(reliefSourceSet(1e-9), kFirstTerrainTileSet);
    EXPECT_EQ(reliefSourceSet(1000), 2379);
}

// The light of a plane rising east by `rise` metres a sample, computed by hand: the normal
// (2 rise, 0, 0.5) against the light (0.75, 1, -0.001).
double planeLight(double rise)
{
    // For a rise of 2 the normal's length is sqrt(16.25) = 4.031 and the light's 1.25, which gives
    // 255 x 0.744 / 1.25 = 151.8. The light's y part counts only in its length, as the plane
    // doesn't rise northwards.
    const double n = std::sqrt(4 * rise * rise + 0.25), l = std::sqrt(0.75 * 0.75 + 1 + 0.000001);
    return 255 * ((2 * rise * 0.75) / n + (0.5 * -0.001) / n) / l;
}

TEST_F(ElevationBuffersTest, ReliefPixelsOfASlopeEqualAHandComputedHillshade)
{
    for (const auto& [x, y] : reliefSourceTiles()) {
        const int slot = bufferFor(kTerrainZoom13, x, y);
        ASSERT_GE(slot, 0);
        // Each tile starts its ramp again at 1000 m, so at a seam the ground drops from 1510 back
        // to 1000. Only samples away from the tile's edges lie on the plane.
        fillTerrain(slot, [](int, int c) { return terrarium(1000 + 2 * c); });
    }
    defaultColors[16] = 0x00A0C0E0; // red E0, green C0, blue A0
    // With the empty range 500 to 500 each pixel takes the bottom colour, slot 16, so that shading
    // alone, the third value, changes it.
    setReliefSettings({500, 500, true, false});
    imaging::Image picture;
    ASSERT_TRUE(buildReliefPixels(kReliefColumn, kReliefRow, kRelief16th, false, picture));
    const int shade = static_cast<int>(std::trunc(planeLight(2)));
    ASSERT_EQ(shade, 151);
    // Full light takes nothing away, as 255 >> 2 is 63. Here 151 >> 2 = 37, so 26 is taken from
    // each channel: E0 C0 A0 becomes C6 A6 86.
    const int darken = 63 - (shade >> 2);
    // defaultColors keeps red in the low byte, the picture keeps it in the third, hence the
    // swapped order of the channels.
    const uint32_t expected =
        0xFF000000u | uint32_t(0xE0 - darken) << 16 | uint32_t(0xC0 - darken) << 8 | uint32_t(0xA0 - darken);
    const TileSetInfo& info = tileSetCatalog[kRelief16th];
    const double north = (kReliefRow / 1000.0 + 1) * info.tileDegrees, west = kReliefColumn / 1000.0 * info.tileDegrees;
    int checked = 0;
    for (int i = 0; i < kReliefTilePixels; i += 7) {
        const ElevationRowSpot row = elevationRowSpot(kTerrainZoom13, north - i * info.pixelDegrees);
        for (int j = 0; j < kReliefTilePixels; j += 7) {
            const ElevationColumnSpot column = elevationColumnSpot(kTerrainZoom13, west + j * info.pixelDegrees);
            // Samples whose neighbours lie inside the tile: the plane's normal there is exact.
            if (row.shadeRow < 1 || row.shadeRow > 253 || column.sampleColumn < 1 || column.sampleColumn > 253)
                continue;
            ASSERT_EQ(picture.pixels[static_cast<size_t>(i) * kReliefTilePixels + static_cast<size_t>(j)], expected)
                << "pixel " << i << ", " << j;
            ++checked;
        }
    }
    // Guards against a pass by default: if the spots were computed wrongly, the skip above could
    // leave hardly a pixel to compare.
    EXPECT_GT(checked, 4000);
    EXPECT_NEAR(hillshadeOn(kTerrainZoom13, north - 0.01, west + 0.01), planeLight(2), 1e-3)
        << "terrain tiles are found where their elevations are";
}

TEST_F(ElevationBuffersTest, ReliefColoursFollowTheRangeAndTheBands)
{
    for (const auto& [x, y] : reliefSourceTiles())
        fillTerrain(bufferFor(kTerrainZoom13, x, y), [](int, int) { return terrarium(1000); });
    // Greys of slot x 10, with equal bytes, so the pixel names its slot whatever the channel
    // order: 180 is slot 18.
    for (int slot = 16; slot <= 21; ++slot)
        defaultColors[static_cast<size_t>(slot)] = 0x00010101 * (slot * 10);
    auto colourOf = [](int slot) {
        const uint32_t v = static_cast<uint32_t>(slot * 10);
        return 0xFF000000u | v << 16 | v << 8 | v;
    };
    struct Row {
        const char* name;
        ReliefSettings settings;
        uint32_t pixel;
    };
    // The ground is flat at 1000 m and only the range moves around it. In 500 to 1500 it lies at
    // one half; with bands, 0.5 x 5 = 2.5 falls into the third fifth, slot 16 + 2 = 18. The top of
    // the range takes the sixth colour, slot 21.
    const std::vector<Row> rows = {
        {"an empty range takes the bottom colour", {1000, 1000, false, false}, colourOf(16)},
        {"half way between the second and third colours", {500, 1500, false, false},
            0xFF000000u | 0xB4B4B4u /* 180: slot 18 at t = 0 */},
        {"bands: at the top of the range", {0, 1000, false, true}, colourOf(21)},
        {"bands: below the range", {2000, 3000, false, true}, colourOf(16)},
        {"bands: the third fifth", {500, 1500, false, true}, colourOf(18)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setReliefSettings(row.settings);
        imaging::Image picture;
        ASSERT_TRUE(buildReliefPixels(kReliefColumn, kReliefRow, kRelief16th, false, picture));
        // Flat ground without shading has one colour all over, so a pixel near the start and the
        // last one are enough.
        EXPECT_EQ(picture.pixels[1000], row.pixel);
        EXPECT_EQ(picture.pixels.back(), row.pixel);
    }
}

TEST_F(ElevationBuffersTest, ARelieftileGoesIntoThePoolUnderItsKey)
{
    for (const auto& [x, y] : reliefSourceTiles())
        fillTerrain(bufferFor(kTerrainZoom13, x, y), [](int, int c) { return terrarium(c); });
    const int slot = BuildReliefTexture(kReliefColumn, kReliefRow, kRelief16th, 7);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(findPoolSlot(7, kReliefColumn, kReliefRow, kRelief16th, frameStamp() + 1), slot);
    // Fifty tiles east is 50 x 0.0625 = 3.125 degrees, well away from the few terrain tiles filled
    // above.
    EXPECT_EQ(BuildReliefTexture(kReliefColumn + 1000 * 50, kReliefRow, kRelief16th, 7), -2)
        << "no elevation tile there, and no thread to fetch one";
}

// An elevation file of a hill 12 km across (tests/app/windows/fixtures/hill-boulder.dem, its plain
// at 1600 m) and no elevation tile: the quarter-degree relief tile over its southern half, as a
// view some miles across asks for, goes into the pool at the first go with the file's colours,
// the rest of it waiting in grey for elevation tiles, where before it waited for tiles that could
// not come and showed nothing.
TEST_F(ElevationBuffersTest, AnElevationFilesColoursAreStoredAtTheFirstGoOfATileReachingBeyondIt)
{
    constexpr int32_t kReliefQuarter = 41;
    constexpr int32_t kQuarterColumn = -422000, kQuarterRow = 159000; // 105.5-105.25 W, 39.75-40 N
    constexpr uint32_t kWaiting = 0xFFC0C0C0u;
    const std::string folder = dir.path() + "/elevations/";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(
        std::string(MW_SOURCE_DIR) + "/tests/app/windows/fixtures/hill-boulder.dem", folder + "hill-boulder.dem");
    updateDemIndex(folder);
    setReliefSettings({1500, 2300, false, false});

    const int slot = BuildReliefTexture(kQuarterColumn, kQuarterRow, kReliefQuarter, 0);
    imaging::Image expected;
    // Starts out in the waiting grey, so pixels that the build leaves unwritten compare as grey
    // with those in the pool.
    expected.pixels.assign(static_cast<size_t>(kReliefTilePixels) * kReliefTilePixels, kWaiting);
    const bool complete = buildReliefPixels(kQuarterColumn, kQuarterRow, kReliefQuarter, false, expected);
    // Comes before the assertions: a failing ASSERT returns at once and would leave the file in
    // the list for later tests.
    clearDemList();
    ASSERT_GE(slot, 0) << "stored without waiting for the elevation tiles";
    EXPECT_FALSE(complete) << "the tile reaches beyond the file";
    const gfx::SurfacePtr level = poolTexture(slot)->surfaceLevel(0);
    ASSERT_NE(level, nullptr);
    std::vector<uint32_t> held;
    for (int y = 0; y < kReliefTilePixels; ++y)
        held.insert(held.end(), level->row(y), level->row(y) + kReliefTilePixels);
    EXPECT_EQ(held, expected.pixels) << "the file's colours, and grey where tiles are awaited";
    const auto at = [&](int i, int j) { return held[static_cast<size_t>(i) * kReliefTilePixels + j]; };
    EXPECT_NE(at(50, 420), kWaiting) << "a pixel on the file";
    EXPECT_EQ(at(400, 50), kWaiting) << "a pixel far from it";
}

// Elevation tiles served from 127.0.0.1: Terrarium pictures whose every pixel holds the tile's
// column (in metres), and 300 x 300 bil16 samples of 321 m.
class ElevationTilesServed : public testing::MapEngineTest {
protected:
    static constexpr int kTerrainServer = 18;
    // Order matters: the data folder is set before the index file is opened, and the server's
    // address is in mapSettings before the catalog is built from them.
    void SetUp() override
    {
        MapEngineTest::SetUp();
        savedNetwork_ = networkSettings();
        startTilePool(false);
        setMapDataDir(dir.path());
        ASSERT_TRUE(initIndexFile());
        const std::string host = "127.0.0.1:" + std::to_string(server_.port());
        mapSettings.serverHosts[kTerrainServer] = host;
        mapSettings.elevationWms = {false, "127.0.0.1", uint16_t(server_.port())};
        ASSERT_TRUE(initTileSetCatalog());
        // Set after the catalog is built, as the test server speaks plain HTTP.
        tileServers[kTerrainServer].useTls = 0;
        setElevationTileGetter(getDemTile);
        setReliefBuilder(buildReliefTile);
        downloadState().downloadingEnabled = true;
    }
    void TearDown() override
    {
        // The threads go first: they call the getter and the relief builder and write to the pool
        // and the index files, which are taken down below.
        stopDownloadThreads();
        setReliefBuilder({});
        setElevationTileGetter(nullptr);
        shutdownNetwork();
        setNetworkSettings(savedNetwork_);
        closeIndexFiles();
        stopTilePool();
        initTileSetCatalog();
        MapEngineTest::TearDown();
    }
    void start(int threads) { testing_support::startDownloadThreadsWith(threads); }
    // Polls, so the predicate runs many times and may itself queue work, as the elevation query
    // does. The last call decides the answer, so a condition met during the final sleep still
    // counts.
    template <typename Predicate>
    static bool waitFor(Predicate done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }
    static std::string terrariumPng(int metres)
    {
        imaging::Image image;
        image.width = image.height = kTerrainTileSamples;
        const Rgb p = terrarium(metres);
        image.pixels.assign(static_cast<size_t>(image.width) * image.height,
            0xFF000000u | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
        std::vector<uint8_t> out;
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_TRUE(imaging::encodeImage(image, imaging::FileFormat::Png, out));
        return std::string(out.begin(), out.end());
    }

    NetworkSettings savedNetwork_;
    // Built with the fixture object, so its port is known by the time SetUp needs it, and it still
    // answers until the threads have been stopped in TearDown.
    testing::HttpTestServer server_{[](const testing::Request& request) {
        static const std::regex terrain("terrarium/(\\d+)/(\\d+)/(\\d+)\\.png");
        std::smatch match;
        if (std::regex_search(request.target, match, terrain))
            return testing::Reply::ok(terrariumPng(std::stoi(match[2]) % 2000), "image/png");
        if (request.target.find("bil16") != std::string::npos) {
            std::string samples;
            // 321 is 0x0141, sent low byte first as 41 01; 300 x 300 samples make a body of 180000
            // bytes.
            for (int i = 0; i < kDegreeTileSamples * kDegreeTileSamples; ++i)
                samples += std::string{char(321 & 0xFF), char(321 >> 8)};
            return testing::Reply::ok(samples, "application/bil16");
        }
        return testing::Reply::status(404, "Not Found");
    }};
};

TEST_F(ElevationTilesServed, TileElevationsComeFromTheServedPicturesAndSamples)
{
    start(2);
    const double lat = 32.27, lon = -111.47;
    const int32_t column = elevationColumnSpot(kTerrainZoom13, lon).tileColumn;
    struct Row {
        const char* name;
        int32_t set;
        float metres;
    };
    const std::vector<Row> rows = {
        {"a Terrarium picture", kTerrainZoom13, static_cast<float>(column % 2000)},
        {"bil16 samples", kWorldQuarterDegree, 321},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(getTileElevation(row.set, false, lat, lon), kElevationPending);
        // Queueing is on here, so the first try asks for the tile and later ones find it. The
        // check that follows has queueing off and must be met from the buffers.
        ASSERT_TRUE(waitFor([&] { return getTileElevation(row.set, true, lat, lon) != kElevationPending; }));
        EXPECT_EQ(getTileElevation(row.set, false, lat, lon), row.metres);
    }
}

TEST_F(ElevationTilesServed, WithOneDownloadThreadTheReliefWaitEndsAndTheTileIsBuilt)
{
    start(1);
    {
        // The guard's scope ends before the threads are woken, so the lock is free when the woken
        // thread turns to the queue.
        EngineGuard lock(requestQueueLock);
        ASSERT_TRUE(createRequest(kReliefColumn, kReliefRow, 0, kRelief16th, false, false));
    }
    wakeDownloadThreads();
    // The relief tile needs terrain tiles that only this same thread can fetch. If its builder
    // waited for them in place, nothing would ever arrive and the wait would run into its
    // deadline.
    ASSERT_TRUE(waitFor([] { return findPoolSlot(0, kReliefColumn, kReliefRow, kRelief16th, 0) >= 0; }))
        << "the one thread fetched the elevation tiles between two tries of the relief tile";
    EXPECT_GE(server_.requestCount(), reliefSourceTiles().size());
    // The texture may be in the pool before its request has left the queue, so the empty queue is
    // waited for and not checked once.
    ASSERT_TRUE(waitFor([] {
        EngineGuard lock(requestQueueLock);
        return requestQueue == nullptr;
    }));
}

} // namespace
} // namespace terrakit
