/*
 * Follows map tiles from a stored blob to the drawn frame. The first helpers build small images
 * and wrap them in the ways a store keeps them; decodeInto() claims a slot and runs decodeTile()
 * on such a blob, and runPass() lets drawTiles() paint the view into the tile buffer. Tiles that
 * are not in the pool go into the request queue and are shown as placeholders. The pool, the
 * queue, the view and the paint settings are globals, so the fixture sets them up and puts them
 * back around each test. The queue is read and changed by hand under its lock.
 */
#include "terrakit/view/tile_pass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "platform/gfx/image_io.h"
#include "platform/imaging/dds_codec.h"
#include "platform/imaging/dxt1.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_requests.h"

#include "tests/support/map_engine_fixture.h"
#include "tests/support/pixel_probes.h"
#include "tests/terrakit/view/topo_tile_block.h"

namespace terrakit {
namespace {

using testing_support::near;
using testing_support::rgb;
using testing_support::texturePixel;

using Blob = std::vector<uint8_t>;

// Tile sets picked for the path they take: kCensus is drawn turned and has its own placeholder
// when missing, kGifTopo holds GIF tiles, kTerrain holds elevation as images and kUsElevation
// holds it as raw samples.
constexpr int32_t kCensus = 28;
constexpr int32_t kGifTopo = 0;
constexpr int32_t kTerrain = 2370;
constexpr int32_t kUsElevation = 66;
using namespace topo_block;

// The colour is written as 0xAARRGGBB, so a caller that wants an opaque tile sets the top byte to
// 0xFF.
imaging::Image solidImage(int width, int height, uint32_t colour)
{
    imaging::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
    return image;
}

Blob encoded(const imaging::Image& image, imaging::FileFormat format)
{
    Blob out;
    // A failed encoding marks the test as failed but does not stop it.
    EXPECT_TRUE(imaging::encodeImage(image, format, out));
    return out;
}

// The JPEG with its JFIF segment replaced by an Exif one, as cameras and some servers send it.
Blob exifJpeg(uint32_t colour)
{
    Blob jfif = encoded(solidImage(200, 200, colour), imaging::FileFormat::Jpeg);
    // Byte 3 is the second half of the first marker after the two-byte start of image; 0xE0 makes
    // it the JFIF segment.
    EXPECT_EQ(jfif[3], 0xE0);
    // The segment length is big-endian and counts its own two bytes, so the segment ends at 4 plus
    // the length; a length of 16 gives 20.
    const size_t app0End = 4 + (static_cast<size_t>(jfif[4]) << 8 | jfif[5]);
    // Start of image, then an Exif segment of length 8: two length bytes, the letters Exif and two
    // zeros. The rest of the JPEG follows unchanged.
    Blob exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), jfif.begin() + static_cast<ptrdiff_t>(app0End), jfif.end());
    return exif;
}

// One frame of one colour (index 0), its LZW codes kept 9 bits wide by a clear code every 200.
Blob solidGif(int width, int height, uint32_t colour)
{
    Blob out = {'G', 'I', 'F', '8', '9', 'a'};
    // GIF stores its 16-bit numbers low byte first.
    auto u16 = [&out](int v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    u16(width);
    u16(height);
    // The flag byte 0xF7 announces a global colour table of 256 entries, so the loop below has to
    // write exactly 256 colours of three bytes.
    out.insert(out.end(), {0xF7, 0, 0});
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = i == 0 ? colour : 0;
        out.insert(out.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
    out.push_back(0x2C);
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    // No local colour table, and a minimum code size of 8 bits. That makes 256 the clear code, 257
    // the end code, and 9 bits the first code width.
    out.insert(out.end(), {0, 8});
    Blob codes;
    uint32_t bits = 0;
    int used = 0;
    auto put = [&](uint32_t code) {
        // Codes are packed from the low bit up. At most 7 bits are left from the code before, so a
        // new code gives one or two whole bytes: 7 + 9 = 16 gives two.
        bits |= code << used;
        for (used += 9; used >= 8; used -= 8, bits >>= 8)
            codes.push_back(static_cast<uint8_t>(bits));
    };
    put(256);
    // A decoder adds a table entry for nearly every code, starting at 258, and widens its codes
    // when the table reaches 512. After 200 codes it is at about 457, so clearing there keeps
    // every code at 9 bits.
    for (long i = 0, run = 0; i < static_cast<long>(width) * height; ++i) {
        put(0);
        if (++run == 200) {
            put(256);
            run = 0;
        }
    }
    put(257);
    // The last bits do not fill a byte, but without them the end code would be cut off.
    if (used > 0)
        codes.push_back(static_cast<uint8_t>(bits));
    // Image data goes in sub-blocks whose length is a single byte, so a block holds at most 255
    // bytes.
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(
            out.end(), codes.begin() + static_cast<ptrdiff_t>(at), codes.begin() + static_cast<ptrdiff_t>(at + n));
    }
    // An empty sub-block ends the image data, and 0x3B ends the file.
    out.insert(out.end(), {0, 0x3B});
    return out;
}

// A DXT1 surface of one colour: every block colour 0 (565) and index 0.
Blob solidDds(int width, int height, uint16_t colour565)
{
    // The magic word and the 124-byte header make 128 bytes; fields not set below stay zero.
    Blob out(128, 0);
    auto u32 = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(out.data(), "DDS ", 4);
    u32(4, 124);
    // The flags say that caps, height, width and pixel format are filled in.
    u32(8, 0x1007);
    u32(12, static_cast<uint32_t>(height));
    u32(16, static_cast<uint32_t>(width));
    // The pixel format part starts at offset 76: its size 32, then the flag 4, which says that a
    // four-character code follows at 84.
    u32(76, 32);
    u32(80, 4);
    std::memcpy(out.data() + 84, "DXT1", 4);
    // A block covers 4 x 4 pixels in 8 bytes, so 200 x 200 gives 2500 blocks. Sizes should be
    // multiples of 4, since a remainder gets no block.
    for (int i = 0; i < (width / 4) * (height / 4); ++i)
        out.insert(
            out.end(), {static_cast<uint8_t>(colour565), static_cast<uint8_t>(colour565 >> 8), 0, 0, 0, 0, 0, 0});
    return out;
}

// The store's marker over the first bytes, as an uncompressed store keeps a blob.
Blob marked(Blob blob)
{
    static const char kMarker[] = "BEGIN TILE x=100 y=50 z=12 s=3     ";
    // sizeof counts the terminating zero, so 36 bytes are overwritten and the blob must be at
    // least that long.
    std::memcpy(blob.data(), kMarker, sizeof kMarker);
    return blob;
}

Blob withHttpHead(const Blob& body, const char* type)
{
    std::string head = std::string("HTTP/1.1 200 OK\r\nServer: tiles\r\nContent-Type: ") + type +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    Blob blob(head.begin(), head.end());
    blob.insert(blob.end(), body.begin(), body.end());
    // The marker covers the status line, the Server line and the first four letters of
    // Content-Type. The decoder therefore cannot count on finding the start of the head; the blank
    // line and the body stay whole.
    return marked(blob);
}

Blob behindLeadIn(const Blob& body)
{
    // The body starts at byte 80, well behind the 36 bytes of the marker.
    Blob blob(80, 0);
    blob.insert(blob.end(), body.begin(), body.end());
    return marked(blob);
}

Blob behindStoreHeader(const Blob& payload)
{
    Blob blob(100, 0);
    const char header[] = "DDS BEGIN TILE x=100 y=50 z=12 s=3     ";
    // Here the terminating zero is left out. The header itself begins with the letters DDS, so the
    // real surface is the second DDS in the blob, at byte 100.
    std::memcpy(blob.data(), header, sizeof header - 1);
    blob.insert(blob.end(), payload.begin(), payload.end());
    return blob;
}

// What identifies a queued tile in these tests; the zone is left out, and the defaulted comparison
// lets whole queues be compared as vectors.
struct Key {
    int32_t x, y, tileSet;
    friend bool operator==(const Key&, const Key&) = default;
};

class TilePassTest : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        // The pool starts without DXT1 textures, so that plain colours can be compared exactly;
        // the one test of DXT1 blocks restarts it.
        startTilePool(false);
        tilePass = {};
        showView(kTopo, 200);
    }
    void TearDown() override
    {
        // The pool is stopped before the base class takes its own setup down. Downloading is
        // switched back on because some tests leave it off, and the fresh tilePass drops the count
        // of GIF failures.
        stopTilePool();
        downloadState().downloadingEnabled = true;
        tilePass = {};
        MapEngineTest::TearDown();
    }
    // A UTM view whose top-left tile is (100, 50) of zone 12, with tiles of size pixels.
    static void showView(int32_t tileSet, int size, int offsetX = 0)
    {
        view.TileSet = static_cast<int16_t>(tileSet);
        view.geographicTiles = 0;
        view.UTMzone = kZone;
        viewGrid.tileScreenSize = size;
        viewGrid.tilePixelOffsetX = offsetX;
        viewGrid.tilePixelOffsetY = 0;
        viewGrid.firstTileCol = kFirstColumn;
        viewGrid.firstTileRow = kFirstRow;
    }
    void runPass()
    {
        // drawTiles() draws with the device, so it has to run between beginScene and endScene.
        dx.d3dDevice->beginScene();
        drawTiles();
        dx.d3dDevice->endScene();
    }
    static uint32_t bufferPixel(int x, int y)
    {
        // Copies the whole buffer for each pixel asked for, which is fine for a few probes but
        // slow in a loop.
        imaging::Image image = gfx::surfaceToImage(*dx.tileBufferSurface);
        return image.pixels[static_cast<size_t>(y * image.width + x)];
    }
    static std::vector<Key> queuedKeys()
    {
        std::vector<Key> keys;
        lockRequestQueue();
        // Walks the queue from its head, so the first key is the request at the front.
        for (TileRequest* r = requestQueue; r; r = r->next)
            keys.push_back({r->x, r->y, r->tileSet});
        unlockRequestQueue();
        return keys;
    }
    // Decodes the blob into a claimed slot of the key, as getTile does for a stored tile.
    static int decodeInto(const Blob& blob, int32_t tileSet, int32_t x = kFirstColumn, int32_t y = kFirstRow)
    {
        // Elevation tiles go into their own buffers instead of pool slots. They and geographic
        // sets carry zone 0, so a lookup afterwards has to use zone 0 too.
        const bool elevation = isElevationTileSet(tileSet);
        const uint8_t zone = elevation || isGeographicTileSet(tileSet) ? 0 : kZone;
        const int slot = elevation ? allocDemBuffer(x, y, tileSet, zone) : allocPoolSlot(tileSet, x, y, zone);
        EXPECT_GE(slot, 0);
        return decodeTile(blob.data(), blob.size(), slot, x, y, tileSet, zone) == 0 ? slot : -1;
    }
    static bool locksFreeForOtherThreads()
    {
        bool free = false;
        // The locks are tried from a second thread, because a try by the thread that might still
        // hold them would prove nothing.
        std::thread other([&free] {
            free = requestQueueLock.try_lock() && poolLock.try_lock();
            if (free) {
                poolLock.unlock();
                requestQueueLock.unlock();
            }
        });
        other.join();
        return free;
    }
};

TEST(TileVisitOrder, ThreeByTwoWindowEndsWithTheMiddleTile)
{
    const std::vector<TileCell> cells = tileVisitOrder(3, 2);
    // Pairs of column and row. The middle tile (1, 1) comes last, which matters because the last
    // tile visited ends up first in the request queue.
    const std::vector<std::pair<int, int>> expected = {{2, 0}, {0, 0}, {2, 1}, {1, 0}, {0, 1}, {1, 1}};
    ASSERT_EQ(cells.size(), expected.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].column, expected[i].first) << "visit " << i;
        EXPECT_EQ(cells[i].row, expected[i].second) << "visit " << i;
    }
}

TEST(TileVisitOrder, FiftyColumnsAreTheMost)
{
    EXPECT_EQ(tileVisitOrder(50, 3).size(), 150u);
    EXPECT_TRUE(tileVisitOrder(51, 3).empty());
    // The limit holds for rows as well as columns, and a window over it gives an empty list rather
    // than a shortened one.
    EXPECT_TRUE(tileVisitOrder(2, 51).empty());
    EXPECT_TRUE(tileVisitOrder(0, 0).empty());
}

TEST_F(TilePassTest, RequestsOfAThreeByTwoViewPutTheMiddleTileAtTheHead)
{
    showView(kTopo, 120); // 320 x 240 pixels: 3 columns, 2 rows
    runPass();
    // Rows go down the screen while y grows to the north, so row 1 is y 49. Each new request goes
    // in at the head, and the last visit, cell (1, 1), becomes the first key, (101, 49).
    const std::vector<Key> expected = {
        {101, 49, kTopo}, {100, 49, kTopo}, {101, 50, kTopo}, {102, 49, kTopo}, {100, 50, kTopo}, {102, 50, kTopo}};
    EXPECT_EQ(queuedKeys(), expected) << "the reverse of the visit order";
    EXPECT_FALSE(paintState.viewComplete.load());
}

TEST_F(TilePassTest, TooManyColumnsLeaveTheBufferGreyAndTheLocksFree)
{
    struct Case {
        const char* name;
        int offsetX; // 7-pixel tiles: 30 gives 50 columns, 37 gives 51
        size_t requested;
    };
    // Of the 50 columns the first 4 lie left of the buffer; 35 rows.
    const Case cases[] = {{"50 columns", 30, 46 * 35}, {"51 columns", 37, 0}};
    paintInputs.imageBrightness = 1.5; // grey 64
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destroyRequestQueue();
        initRequestQueue();
        showView(kTopo, 7, c.offsetX);
        runPass();
        EXPECT_EQ(queuedKeys().size(), c.requested);
        // The buffer must show the bare grey exactly when nothing was requested; with 50 columns
        // placeholders cover it.
        EXPECT_EQ(rgb(bufferPixel(160, 120)) == 0x404040u, c.requested == 0);
        // The pass gives up early with 51 columns, and a lock kept on that way out would stall the
        // other threads.
        EXPECT_TRUE(locksFreeForOtherThreads());
    }
}

TEST_F(TilePassTest, PlaceholdersTellWhyATileIsNotThere)
{
    struct Case {
        const char* name;
        int32_t tileSet;
        std::function<void()> setup;
        int32_t code;
        const gfx::TexturePtr* placeholder;
        bool requested; // the key is queued afterwards
        bool viewComplete;
    };
    // Changes the queue without taking the lock itself; the loop below holds it around setup().
    auto queue = [](int32_t x, int32_t y, int32_t set) { createRequest(x, y, kZone, set, false, false); };
    const Case cases[] = {
        {"never asked for", kTopo, [] {}, kTileQueued, &dx.downloadTile, true, false},
        {"queued at the head", kTopo, [&] { queue(kFirstColumn, kFirstRow, kTopo); }, kTileQueued, &dx.downloadTile,
            true, false},
        {"queued behind another", kTopo,
            [&] {
                queue(kFirstColumn, kFirstRow, kTopo);
                queue(1, 1, kTopo);
            },
            kTileQueued, &dx.downloadTile, true, false},
        {"failed once", kTopo,
            [&] {
                queue(kFirstColumn, kFirstRow, kTopo);
                // createRequest() has just put this request at the head, so requestQueue points at
                // it. One retry fewer than a new request has is what marks a tile as failed.
                requestQueue->retriesLeft = kTileRequestRetries - 1;
            },
            kTileFetchFailed, &dx.downloadFailTile, true, false},
        {"downloading off", kTopo, [] { downloadState().downloadingEnabled = false; }, kTileQueued, &dx.downloadTile,
            false, true},
        {"census tile not stored", kCensus, [] {}, kTileCensusMissing, &dx.deprecatedTile, false, true},
    };
    // The placeholders have to differ at the probed pixel, or the comparison after the pass could
    // not tell them apart.
    ASSERT_NE(texturePixel(dx.downloadTile.get(), 100, 100), texturePixel(dx.downloadFailTile.get(), 100, 100));
    ASSERT_NE(texturePixel(dx.downloadTile.get(), 100, 100), texturePixel(dx.deprecatedTile.get(), 100, 100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destroyRequestQueue();
        initRequestQueue();
        downloadState().downloadingEnabled = true;
        // Starts out true, so a false afterwards was set by getTile(). With downloading off, or
        // for a missing census tile, nothing more is to come and it stays true.
        paintState.viewComplete = true;
        lockRequestQueue();
        c.setup();
        EXPECT_EQ(getTile(c.tileSet, kFirstColumn, kFirstRow, kZone), c.code);
        unlockRequestQueue();
        EXPECT_EQ(paintState.viewComplete.load(), c.viewComplete);
        const std::vector<Key> keys = queuedKeys();
        // Only the head is looked at: in the case queued behind another, the wanted tile must have
        // moved ahead of tile (1, 1).
        const bool queued = !keys.empty() && keys.front() == Key{kFirstColumn, kFirstRow, c.tileSet};
        EXPECT_EQ(queued, c.requested) << "a tile that is to come is at the head of the queue";

        // The pass draws the placeholder over the whole tile.
        showView(c.tileSet, 200);
        runPass();
        const gfx::Texture* texture = c.placeholder->get();
        // At 200 pixels a tile is drawn one texel to one pixel, so both sides use the same
        // coordinates.
        EXPECT_EQ(rgb(bufferPixel(100, 100)), rgb(texturePixel(texture, 100, 100)));
        EXPECT_EQ(rgb(bufferPixel(20, 180)), rgb(texturePixel(texture, 20, 180)));
        EXPECT_EQ(paintState.viewComplete.load(), c.viewComplete);
    }
}

TEST_F(TilePassTest, DecodedTileIsDrawnFromThePoolThroughTheBlendState)
{
    struct Case {
        const char* name;
        double brightness, contrast;
        uint32_t expected;
    };
    // Brightness adds or takes (b - 1) x 128: 0x80 becomes 0xC0 at 1.5 and 0x40 at 0.5. Contrast 2
    // multiplies the channel by itself, 128 x 128 / 255 = 64, which is 0x40 again.
    const Case cases[] = {
        {"unchanged", 1, 1, 0x808080u},
        {"brighter adds grey 64", 1.5, 1, 0xC0C0C0u},
        {"darker subtracts grey 64", 0.5, 1, 0x404040u},
        {"more contrast squares each channel", 1, 2, 0x404040u},
    };
    const int slot =
        decodeInto(behindLeadIn(encoded(solidImage(200, 200, 0xFF808080u), imaging::FileFormat::Png)), kTopo);
    ASSERT_GE(slot, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paintInputs.imageBrightness = c.brightness;
        paintInputs.imageContrast = c.contrast;
        runPass();
        EXPECT_TRUE(near(rgb(bufferPixel(100, 100)), c.expected, 1)) << std::hex << bufferPixel(100, 100);
        EXPECT_EQ(findPoolSlot(kZone, kFirstColumn, kFirstRow, kTopo, frameStamp()), slot);
    }
    // The view also holds tiles that were not decoded, so the queue is not empty; only the pooled
    // tile must be absent from it.
    for (const Key& key : queuedKeys())
        EXPECT_FALSE(key == (Key{kFirstColumn, kFirstRow, kTopo})) << "a pooled tile is not requested";
}

TEST_F(TilePassTest, CensusTileIsTurnedAboutItsCentre)
{
    // Set 28 has 800-metre tiles: column 100 is turned by (80,000 - 500,000) x -1.2e-7 radians,
    // which moves the tile's corners about 7 pixels.
    const uint32_t colour = 0xFF20A060u;
    ASSERT_GE(decodeInto(behindLeadIn(encoded(solidImage(200, 200, colour), imaging::FileFormat::Png)), kCensus), 0);
    showView(kCensus, 200);
    runPass();
    EXPECT_EQ(rgb(bufferPixel(100, 100)), rgb(colour));
    // The middle of an edge moves almost along the edge when the tile turns, so it stays covered
    // while the corners do not.
    EXPECT_EQ(rgb(bufferPixel(100, 5)), rgb(colour));
    for (auto [x, y] : {std::pair{1, 1}, std::pair{198, 1}, std::pair{1, 198}, std::pair{198, 198}})
        EXPECT_NE(rgb(bufferPixel(x, y)), rgb(colour)) << "corner " << x << "," << y << " is left uncovered";
}

TEST_F(TilePassTest, DecodeFindsTheImageInEveryWayABlobIsStored)
{
    struct Case {
        const char* name;
        Blob blob;
        uint32_t colour;
        int tolerance;
    };
    // JPEG is lossy and gets a tolerance of 8. PNG is exact, and so is the DXT1 case, because
    // 0xF800 in 565 expands to pure red.
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    const Blob png = encoded(solidImage(200, 200, red), imaging::FileFormat::Png);
    const Blob jpeg = encoded(solidImage(200, 200, blue), imaging::FileFormat::Jpeg);
    const Case cases[] = {
        {"Exif JPEG after an HTTP head", withHttpHead(exifJpeg(blue), "image/jpeg"), blue, 8},
        {"Exif JPEG behind the lead-in", behindLeadIn(exifJpeg(blue)), blue, 8},
        {"JFIF JPEG after an HTTP head", withHttpHead(jpeg, "image/jpeg"), blue, 8},
        {"PNG after an HTTP head", withHttpHead(png, "image/png"), red, 0},
        {"PNG behind the lead-in", behindLeadIn(png), red, 0},
        {"DXT1 surface behind the store header", behindStoreHeader(solidDds(200, 200, 0xF800)), red, 0},
        {"bare PNG", png, red, 0},
    };
    int32_t x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case takes a new column, so none can find the slot that an earlier case filled.
        const int slot = decodeInto(c.blob, kTopo, ++x);
        ASSERT_GE(slot, 0);
        EXPECT_TRUE(near(texturePixel(poolTexture(slot), 100, 100), c.colour, c.tolerance));
    }
    // Makes sure the Exif blob really has no JFIF text in it, or the Exif cases would test nothing
    // new.
    const std::string exif(reinterpret_cast<const char*>(cases[0].blob.data()), cases[0].blob.size());
    EXPECT_EQ(exif.find("JFIF"), std::string::npos);
}

// The disk store keeps map tiles as DXT1 surfaces; a DXT1 pool takes their blocks as they are,
// so the pool shows exactly what the stored surface holds, with no second encoding's losses.
TEST_F(TilePassTest, StoredDxt1BlocksReachADxt1PoolUnchanged)
{
    // The fixture has already started a pool without DXT1, so it is stopped before one with DXT1
    // is started.
    stopTilePool();
    startTilePool(true);
    imaging::Image picture = solidImage(200, 200, 0);
    // Red follows x, blue follows y and green mixes both, so blocks hold many different colours
    // and a second encoding would be likely to change them.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            picture.pixels[static_cast<size_t>(y * 200 + x)] = 0xFF000000u |
                static_cast<uint32_t>(x * 255 / 199) << 16 | static_cast<uint32_t>((x * 7 + y * 13) % 256) << 8 |
                static_cast<uint32_t>(y * 255 / 199);
    std::vector<uint8_t> dds;
    ASSERT_TRUE(imaging::encodeDdsDxt1(200, 200, imaging::encodeDxt1(picture.pixels.data(), 200, 200, 200), dds));
    // The reference is the stored surface decoded again, not the picture, so the losses of the
    // first encoding are not counted.
    const std::optional<imaging::Image> stored = imaging::decodeDds(dds.data(), dds.size());
    ASSERT_TRUE(stored);
    const int slot = decodeInto(behindStoreHeader(dds), kTopo);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(poolTexture(slot)->format(), gfx::Format::DXT1);
    const imaging::Image pooled = gfx::surfaceToImage(*poolTexture(slot)->surfaceLevel(0));
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            differing += (pooled.pixels[static_cast<size_t>(y * pooled.width + x)] | 0xFF000000u) !=
                (stored->pixels[static_cast<size_t>(y * 200 + x)] | 0xFF000000u);
    EXPECT_EQ(differing, 0);
}

TEST_F(TilePassTest, UndecodableBlobLosesItsSlot)
{
    struct Case {
        const char* name;
        Blob blob;
        int32_t tileSet;
    };
    const std::string page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>no tile here</html>";
    // The last blob has only 4 bytes and goes in without the marker, which needs 36.
    const Case cases[] = {
        {"an HTML page", marked(Blob(page.begin(), page.end())), kTopo},
        {"JPEG start with nothing after it", behindLeadIn(Blob{0xFF, 0xD8, 0xFF, 0xE1, 0, 2}), kTopo},
        {"nothing", Blob(4, 0), kTopo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeInto(c.blob, c.tileSet), -1);
        // A slot left behind after a failed decode would be found as a finished tile and never be
        // asked for again.
        EXPECT_EQ(findPoolSlot(kZone, kFirstColumn, kFirstRow, c.tileSet, frameStamp()), -1);
    }
}

TEST_F(TilePassTest, ImageLargerThanItsTextureIsClipped)
{
    struct Case {
        const char* name;
        Blob blob;
        int32_t tileSet;
        int written; // pixels written along each edge
    };
    // Both images are 300 pixels wide, larger than the texture of 256. The GIF path stops at the
    // tile's 200 pixels, the other at the texture's edge.
    const Case cases[] = {
        {"GIF of a GIF set: the tile's 200 pixels", withHttpHead(solidGif(300, 300, 0x00FF00u), "image/gif"), kGifTopo,
            200},
        {"PNG of another set: the whole texture",
            withHttpHead(encoded(solidImage(300, 300, 0xFF00FF00u), imaging::FileFormat::Png), "image/png"), kTopo,
            256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int slot = decodeInto(c.blob, c.tileSet);
        ASSERT_GE(slot, 0);
        ASSERT_EQ(poolTexture(slot)->width(), 256);
        EXPECT_EQ(rgb(texturePixel(poolTexture(slot), 150, 150)), 0x00FF00u);
        EXPECT_EQ(rgb(texturePixel(poolTexture(slot), c.written - 1, c.written - 1)), 0x00FF00u);
        if (c.written < 256) {
            // Column 210 lies past the written part but inside the texture, and has to be
            // untouched.
            EXPECT_EQ(rgb(texturePixel(poolTexture(slot), c.written + 10, 100)), 0u);
        }
        releasePoolSlotsOfTile(kFirstColumn, kFirstRow, c.tileSet, kZone);
    }
}

TEST_F(TilePassTest, TwoHundredAndFirstGifFailureShowsOneBox)
{
    const Blob broken = withHttpHead(Blob{'G', 'I', 'F', '8', '9', 'a', 1, 2, 3}, "image/gif");
    // Starts one short of the limit: the next failure reaches it quietly, and the one after that
    // goes over it and shows the box.
    tilePass.gifFailures = kGifFailureLimit - 1;
    EXPECT_EQ(decodeInto(broken, kGifTopo, 1), -1);
    EXPECT_TRUE(host.boxes.empty()) << "the 200th failure";
    EXPECT_EQ(decodeInto(broken, kGifTopo, 2), -1);
    ASSERT_EQ(host.boxes.size(), 1u) << "the 201st failure";
    EXPECT_EQ(host.boxes[0].text.rfind("Error decoding GIF tilesets (TOPO's 2M, 8M, 32M).", 0), 0u);
    EXPECT_EQ(host.boxes[0].title, "Mapwright");
    EXPECT_EQ(host.boxes[0].style, static_cast<unsigned>(MB_OK | MB_ICONERROR));

    const Blob good = withHttpHead(solidGif(200, 200, 0x00FF00u), "image/gif");
    // Past the limit even a sound GIF is refused for this set, and line by line the number of
    // boxes stays at one.
    EXPECT_EQ(decodeInto(good, kGifTopo, 3), -1) << "no GIF is decoded any more";
    EXPECT_EQ(decodeInto(broken, kGifTopo, 4), -1);
    EXPECT_EQ(host.boxes.size(), 1u);
    // The head says image/png but the body is a GIF, so this decode cannot have relied on the
    // declared type.
    EXPECT_GE(decodeInto(withHttpHead(solidGif(20, 20, 0xFFu), "image/png"), kTopo, 5), 0)
        << "other sets still decode their images";
}

TEST_F(TilePassTest, ElevationTilesAreRawSamplesOrImagesBySetAndSignature)
{
    // A noisy terrain tile compresses so badly that its PNG passes 180,000 bytes.
    imaging::Image noise = solidImage(256, 256, 0);
    // The fixed seed gives the same noise, and so the same PNG size, on every run.
    std::mt19937 random(7);
    for (uint32_t& p : noise.pixels)
        p = 0xFF000000u | (random() & 0xFFFFFFu);
    const Blob terrainPng = encoded(noise, imaging::FileFormat::Png);
    // The raw samples below are 180,000 bytes long, so a PNG that passes that size shows that
    // length alone does not make a tile raw.
    ASSERT_GT(terrainPng.size(), 180000u);

    const int slot = decodeInto(withHttpHead(terrainPng, "image/png"), kTerrain);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(demBufferFlag(slot), 1) << "an image";
    const uint8_t* buffer = demBuffer(slot);
    // The first two pixels, the end of the first row and the last pixel of 256 x 256, to catch a
    // wrong stride or a shortened copy. The buffer holds three bytes a pixel, in the order red,
    // green, blue.
    for (size_t i : {size_t{0}, size_t{1}, size_t{255}, size_t{65535}}) {
        const uint32_t p = noise.pixels[i];
        EXPECT_EQ(buffer[i * 3], static_cast<uint8_t>(p >> 16));
        EXPECT_EQ(buffer[i * 3 + 1], static_cast<uint8_t>(p >> 8));
        EXPECT_EQ(buffer[i * 3 + 2], static_cast<uint8_t>(p));
    }

    Blob samples(180000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 7);
    const int raw = decodeInto(withHttpHead(samples, "application/bil16"), kUsElevation, 1);
    ASSERT_GE(raw, 0);
    EXPECT_EQ(demBufferFlag(raw), 0) << "raw samples";
    // Raw samples are kept byte for byte, without the HTTP head in front of them.
    EXPECT_EQ(std::memcmp(demBuffer(raw), samples.data(), samples.size()), 0);

    struct Case {
        const char* name;
        Blob blob;
        int32_t tileSet;
    };
    // A terrain tile must be an image, and 128 x 128 is not its size; the raw set needs far more
    // than 1000 bytes.
    const Case failures[] = {
        {"terrain tile of the wrong size",
            withHttpHead(encoded(solidImage(128, 128, 0), imaging::FileFormat::Png), "image/png"), kTerrain},
        {"terrain tile that is no image", withHttpHead(samples, "application/bil16"), kTerrain},
        {"too few raw samples", withHttpHead(Blob(1000, 1), "application/bil16"), kUsElevation},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeInto(c.blob, c.tileSet, 9), -1);
        // Looked up with zone 0, the zone under which decodeInto() claims elevation buffers.
        EXPECT_EQ(findDemBuffer(0, 9, kFirstRow, c.tileSet), -1);
    }
}

TEST_F(TilePassTest, SwitchingDownloadingToItsValueDoesNothing)
{
    const int presents = sink.presents;
    EXPECT_EQ(toggleDownloading(true), 0);
    EXPECT_EQ(sink.presents, presents) << "no repaint";

    view.TileSet = kNoMapTileSet;
    EXPECT_EQ(toggleDownloading(false), 0);
    EXPECT_FALSE(downloadState().downloadingEnabled.load());
    // A real change repaints exactly once, while a call with the value already set adds no frame.
    EXPECT_EQ(sink.presents, presents + 1);
    const imaging::Image off = gfx::surfaceToImage(*dx.downloadTile->surfaceLevel(0));
    EXPECT_GT(std::count(off.pixels.begin(), off.pixels.end(), 0xFFFFFF00u), 100) << "the disabled text";

    EXPECT_EQ(toggleDownloading(false), 0);
    EXPECT_EQ(sink.presents, presents + 1);

    EXPECT_EQ(toggleDownloading(true), 0);
    EXPECT_EQ(sink.presents, presents + 2);
    const imaging::Image on = gfx::surfaceToImage(*dx.downloadTile->surfaceLevel(0));
    // Switching back on has to redraw the placeholder's texture, so none of the yellow text may
    // remain.
    EXPECT_EQ(std::count(on.pixels.begin(), on.pixels.end(), 0xFFFFFF00u), 0);
}

TEST_F(TilePassTest, ComposedFrameShowsTilesAndPlaceholders)
{
    showView(kTopo, 100); // 4 x 3 tiles of 100 pixels
    ASSERT_GE(decodeInto(behindLeadIn(encoded(solidImage(200, 200, 0xFFC03030u), imaging::FileFormat::Png)), kTopo), 0);
    ASSERT_GE(decodeInto(behindLeadIn(exifJpeg(0xFF3050C0u)), kTopo, kFirstColumn + 1), 0);
    lockRequestQueue();
    createRequest(kFirstColumn + 2, kFirstRow, kZone, kTopo, false, false);
    // No retries left, so the third tile shows the failure placeholder.
    requestQueue->retriesLeft = 0;
    unlockRequestQueue();
    // The pass fills the tile buffer first; Paint() then composes the frame from it and presents
    // it once.
    runPass();
    Paint(0);
    ASSERT_EQ(sink.presents, 1);
    EXPECT_TRUE(near(sink.pixel(50, 50), 0xFFC03030u, 1));
    EXPECT_TRUE(near(sink.pixel(150, 50), 0xFF3050C0u, 8));
    // At 100 pixels a tile is drawn at half size, so screen pixel 250, the middle of the third
    // tile, shows texel 100.
    EXPECT_EQ(rgb(sink.pixel(250, 50)), rgb(texturePixel(dx.downloadFailTile.get(), 100, 100)));
    EXPECT_EQ(rgb(sink.pixel(50, 150)), rgb(texturePixel(dx.downloadTile.get(), 100, 100)));

    const std::string path = dir.file("tile-pass-frame.png");
    EXPECT_TRUE(gfx::succeeded(gfx::saveSurfaceToFile(path, *dx.backBuffer)));
    // A second copy is kept only when the variable gives a path for it.
    if (const char* keep = std::getenv("MW_KEEP_TILE_PASS_FRAME"))
        gfx::saveSurfaceToFile(keep, *dx.backBuffer);
}

} // namespace
} // namespace terrakit
