// The pixels of whole relief tiles over uneven ground, pinned by a fingerprint of every pixel:
// any change to how a relief tile is worked out must give the same picture, plain, hill-shaded and
// banded, also when the tile spans the edges of its terrain tiles.
#include "terrakit/terrain/relief_tiles.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

#include "platform/gfx/texture.h"
#include "platform/gfx/vector_paths.h"
#include "platform/imaging/image.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/records.h"
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"

#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace {

constexpr int32_t kReliefSixteenth = 40; // 1/16-degree relief tiles
// The relief tile whose south-west corner is 32.25 N, 111.5 W.
constexpr int32_t kFingerprintColumn = -1784000, kFingerprintRow = 516000;

// Hills, a ridge and some roughness, in whole metres, with the blue fraction that moves a
// negative elevation one up.
void fillUnevenTerrain(int slot, int32_t tileColumn, int32_t tileRow)
{
    uint8_t* b = demBuffer(slot);
    for (int r = 0; r < kTerrainTileSamples; ++r)
        for (int c = 0; c < kTerrainTileSamples; ++c) {
            const double x = tileColumn * kTerrainTileSamples + c, y = tileRow * kTerrainTileSamples + r;
            const int metres = static_cast<int>(900 * std::sin(x / 37.0) * std::cos(y / 53.0) + 4 * std::fabs(x - y) -
                                   300 + ((r * 7 + c * 13) % 11)) %
                3000;
            const int v = metres + 32768;
            uint8_t* at = b + (static_cast<size_t>(r) * kTerrainTileSamples + static_cast<size_t>(c)) * 3;
            at[0] = static_cast<uint8_t>(v >> 8);
            at[1] = static_cast<uint8_t>(v & 0xFF);
            at[2] = static_cast<uint8_t>((r + c) % 3 == 0 ? 0x80 : 0);
        }
    demBufferFlag(slot) = 1;
}

uint64_t pixelFingerprint(const imaging::Image& picture)
{
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (uint32_t pixel : picture.pixels)
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (pixel >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    return hash;
}

struct OtherSetRow {
    const char* name;
    int32_t reliefSet;
    ReliefSettings settings;
    uint64_t fingerprint;
};
const OtherSetRow kOtherSetRows[] = {
    {"1/256 degree, plain", 38, {-200, 2400, false, false}, 5794120881377519445ull},
    {"1/256 degree, hill-shaded", 38, {-200, 2400, true, false}, 15157829575543409414ull},
    {"1 degree, hill-shaded", 42, {-200, 2400, true, false}, 15707598904127747237ull},
    {"64 degrees, plain", 45, {-200, 2400, false, false}, 2445868599583427538ull},
    {"64 degrees, hill-shaded", 45, {-200, 2400, true, false}, 3671635314622761708ull},
};

class ReliefPixelsTest : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        startTilePool(false);
        savedDownloading_ = downloadState().downloadingEnabled.load();
        for (size_t i = 0; i < saved_.size(); ++i) {
            saved_[i] = defaultColors[16 + i].load();
            defaultColors[16 + i] = static_cast<int32_t>(0x00103050u + 0x00241C0Au * i);
        }
        tilesSpanned_ = fillSourceTiles(kReliefSixteenth, kFingerprintColumn, kFingerprintRow);
    }
    // Fills every terrain tile the relief tile reads that is not in a buffer yet; the number of
    // terrain tiles it reads.
    size_t fillSourceTiles(int32_t reliefSet, int32_t column, int32_t row)
    {
        const TileSetInfo& info = tileSetCatalog[static_cast<size_t>(reliefSet)];
        const int32_t source = reliefSourceSet(info.pixelDegrees);
        const double north = (row / 1000.0 + 1) * info.tileDegrees;
        const double west = column / 1000.0 * info.tileDegrees;
        std::set<std::pair<int32_t, int32_t>> keys;
        for (int i = 0; i < kReliefTilePixels; ++i)
            for (int j = 0; j < kReliefTilePixels; ++j)
                keys.insert({elevationColumnSpot(source, west + j * info.pixelDegrees).tileColumn,
                    elevationRowSpot(source, north - i * info.pixelDegrees).tileRow});
        EngineGuard pool(poolLock);
        for (const auto& [x, y] : keys) {
            if (findDemBuffer(0, x, y, source) >= 0)
                continue;
            const int slot = allocDemBuffer(x, y, source, 0);
            EXPECT_GE(slot, 0);
            if (slot >= 0)
                fillUnevenTerrain(slot, x, y);
        }
        return keys.size();
    }
    // Relief tiles of other sizes read their terrain tiles at other ratios: a finer relief tile
    // lies inside part of one terrain tile, a coarser one reads fewer samples than it has pixels.
    void expectOtherSetFingerprints()
    {
        for (const OtherSetRow& row : kOtherSetRows) {
            SCOPED_TRACE(row.name);
            const TileSetInfo& info = tileSetCatalog[static_cast<size_t>(row.reliefSet)];
            // The relief tile holding 32.25 N, 111.5 W.
            const auto column = static_cast<int32_t>(std::floor(-111.5 / info.tileDegrees)) * 1000;
            const auto keyRow = static_cast<int32_t>(std::floor(32.25 / info.tileDegrees)) * 1000;
            fillSourceTiles(row.reliefSet, column, keyRow);
            setReliefSettings(row.settings);
            imaging::Image picture;
            ASSERT_TRUE(buildReliefPixels(column, keyRow, row.reliefSet, false, picture));
            EXPECT_EQ(pixelFingerprint(picture), row.fingerprint);
        }
    }
    void TearDown() override
    {
        setElevationTileGetter(nullptr);
        downloadState().downloadingEnabled = savedDownloading_;
        setReliefSettings({});
        for (size_t i = 0; i < saved_.size(); ++i)
            defaultColors[16 + i] = saved_[i];
        stopTilePool();
        MapEngineTest::TearDown();
    }
    std::array<int32_t, 6> saved_{};
    size_t tilesSpanned_ = 0;
    bool savedDownloading_ = false;
};

struct WholeTileRow {
    const char* name;
    ReliefSettings settings;
    uint64_t fingerprint; // of the pixels as the pixel-by-pixel code made them
};
const WholeTileRow kWholeTileRows[] = {
    {"plain", {-200, 2400, false, false}, 1790072217038775136ull},
    {"hill-shaded", {-200, 2400, true, false}, 2175569039551366524ull},
    {"banded", {-200, 2400, false, true}, 2349049807637355653ull},
    {"hill-shaded, range inside the ground's", {300, 900, true, false}, 10179359964935263587ull},
};

void expectWholeTileFingerprints()
{
    for (const WholeTileRow& row : kWholeTileRows) {
        SCOPED_TRACE(row.name);
        setReliefSettings(row.settings);
        imaging::Image picture;
        ASSERT_TRUE(buildReliefPixels(kFingerprintColumn, kFingerprintRow, kReliefSixteenth, false, picture));
        EXPECT_EQ(pixelFingerprint(picture), row.fingerprint);
    }
}

TEST_F(ReliefPixelsTest, WholeTilesKeepTheirFingerprint)
{
    ASSERT_GT(tilesSpanned_, 1u) << "the tile must span terrain-tile edges";
    expectWholeTileFingerprints();
}

// Relief tiles of other sizes read their terrain tiles at other ratios: a finer relief tile lies
// inside part of one terrain tile, a coarser one reads fewer samples than it has pixels.
TEST_F(ReliefPixelsTest, OtherReliefSetsKeepTheirFingerprint) { expectOtherSetFingerprints(); }

// The first terrain tile of the relief tile is still being fetched and the last is known to hold
// no data: the first one's pixels stay as they were, the last one's take the lowest colour, lit
// fully.
std::pair<int32_t, int32_t> pendingReliefTile, voidReliefTile;
int32_t answerWithGaps(int32_t tileSet, int32_t x, int32_t y)
{
    if (std::pair{x, y} == pendingReliefTile)
        return -1;
    if (std::pair{x, y} == voidReliefTile)
        return -2;
    return findDemBuffer(0, x, y, tileSet);
}

void expectMissingTileFingerprints()
{
    const TileSetInfo& info = tileSetCatalog[kReliefSixteenth];
    const int32_t source = reliefSourceSet(info.pixelDegrees);
    const double north = (kFingerprintRow / 1000.0 + 1) * info.tileDegrees;
    const double west = kFingerprintColumn / 1000.0 * info.tileDegrees;
    const ElevationColumnSpot last = elevationColumnSpot(source, west + (kReliefTilePixels - 1) * info.pixelDegrees);
    pendingReliefTile = {elevationColumnSpot(source, west).tileColumn, elevationRowSpot(source, north).tileRow};
    voidReliefTile = {
        last.tileColumn, elevationRowSpot(source, north - (kReliefTilePixels - 1) * info.pixelDegrees).tileRow};
    ASSERT_NE(pendingReliefTile, voidReliefTile);
    setElevationTileGetter(answerWithGaps);
    downloadState().downloadingEnabled = true;
    struct Row {
        const char* name;
        ReliefSettings settings;
        uint64_t fingerprint;
    };
    const Row rows[] = {
        {"plain", {-200, 2400, false, false}, 14534353900834560032ull},
        {"hill-shaded", {-200, 2400, true, false}, 3452613634297452044ull},
        {"banded", {-200, 2400, false, true}, 5125404252540211473ull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setReliefSettings(row.settings);
        imaging::Image picture;
        picture.width = picture.height = kReliefTilePixels;
        picture.pixels.assign(static_cast<size_t>(kReliefTilePixels) * kReliefTilePixels, 0x12345678u);
        EXPECT_FALSE(buildReliefPixels(kFingerprintColumn, kFingerprintRow, kReliefSixteenth, true, picture));
        EXPECT_EQ(picture.pixels.front(), 0x12345678u) << "a pixel of the tile being fetched";
        EXPECT_EQ(pixelFingerprint(picture), row.fingerprint);
    }
}

TEST_F(ReliefPixelsTest, TilesMissingOrWithoutDataKeepTheirFingerprint) { expectMissingTileFingerprints(); }

// The pool's texture holds the built pixels as they are, in either texture format.
TEST_F(ReliefPixelsTest, TexturesHoldTheBuiltPixels)
{
    struct Row {
        const char* name;
        bool dxt1;
        uint64_t fingerprint; // of the texture's pixels as a resampling load made them
    };
    const Row rows[] = {
        {"X8R8G8B8", false, 2175569039551366524ull},
        {"DXT1", true, 5520547735458476264ull},
    };
    setReliefSettings({-200, 2400, true, false});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stopTilePool();
        startTilePool(row.dxt1);
        fillSourceTiles(kReliefSixteenth, kFingerprintColumn, kFingerprintRow);
        imaging::Image picture;
        ASSERT_TRUE(buildReliefPixels(kFingerprintColumn, kFingerprintRow, kReliefSixteenth, false, picture));
        const int slot = BuildReliefTexture(kFingerprintColumn, kFingerprintRow, kReliefSixteenth, 0);
        ASSERT_GE(slot, 0);
        gfx::Texture* texture = poolTexture(slot);
        ASSERT_NE(texture, nullptr);
        const gfx::SurfacePtr level = texture->surfaceLevel(0);
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->width(), kReliefTilePixels);
        imaging::Image held;
        held.width = held.height = kReliefTilePixels;
        for (int y = 0; y < kReliefTilePixels; ++y)
            held.pixels.insert(held.pixels.end(), level->row(y), level->row(y) + kReliefTilePixels);
        if (!row.dxt1) {
            EXPECT_EQ(held.pixels, picture.pixels);
        }
        EXPECT_EQ(pixelFingerprint(held), row.fingerprint);
    }
}

#ifdef MW_TEST_HOOKS
// Every way of working a tile out gives the pixels the fingerprints pin: the AVX2 forms, the
// SSE2 ones and the portable code, in the usual bands, in bands of one row (each band begins
// without the normal rows a previous row kept) and in bands of seven (the last band is a row).
// The same tables run in each, over terrain-tile edges and with neighbour tiles missing.
struct ReliefForm {
    const char* name;
    bool avx2;
    bool portable;
    int bandRows;
};
const ReliefForm kReliefForms[] = {
    {"AVX2 where the processor has it", true, false, 0},
    {"SSE2", false, false, 0},
    {"portable", false, true, 0},
    {"AVX2 in bands of one row", true, false, 1},
    {"SSE2 in bands of seven rows", false, false, 7},
    {"portable in bands of one row", false, true, 1},
};

class ReliefFormChoice {
public:
    explicit ReliefFormChoice(const ReliefForm& form) : savedAvx2_(gfx::avx2Paths())
    {
        gfx::allowAvx2Paths(form.avx2);
        usePortableReliefPathsOnly(form.portable);
        setReliefBandRows(form.bandRows);
    }
    ~ReliefFormChoice()
    {
        gfx::allowAvx2Paths(savedAvx2_);
        usePortableReliefPathsOnly(false);
        setReliefBandRows(0);
    }

private:
    bool savedAvx2_;
};

TEST_F(ReliefPixelsTest, EveryFormKeepsTheFingerprints)
{
    for (const ReliefForm& form : kReliefForms) {
        SCOPED_TRACE(form.name);
        const ReliefFormChoice choice(form);
        expectWholeTileFingerprints();
        expectOtherSetFingerprints();
        expectMissingTileFingerprints();
        setElevationTileGetter(nullptr);
    }
}

// Ranges the fingerprints do not reach: none, upside down, and one every elevation lies above or
// below. The portable code's pixels are the reference.
TEST_F(ReliefPixelsTest, EveryFormGivesThePortablePixelsForOddRanges)
{
    struct Row {
        const char* name;
        ReliefSettings settings;
    };
    const Row rows[] = {
        {"no range, plain", {500, 500, false, false}},
        {"no range, hill-shaded", {500, 500, true, false}},
        {"upside down, hill-shaded", {2400, -200, true, false}},
        {"above every elevation", {5000, 6000, true, false}},
        {"below every elevation", {-9000, -8000, false, false}},
        {"a metre wide", {600, 601, true, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setReliefSettings(row.settings);
        imaging::Image reference;
        {
            const ReliefFormChoice portable(kReliefForms[2]);
            ASSERT_TRUE(buildReliefPixels(kFingerprintColumn, kFingerprintRow, kReliefSixteenth, false, reference));
        }
        for (const ReliefForm& form : kReliefForms) {
            SCOPED_TRACE(form.name);
            const ReliefFormChoice choice(form);
            imaging::Image picture;
            ASSERT_TRUE(buildReliefPixels(kFingerprintColumn, kFingerprintRow, kReliefSixteenth, false, picture));
            EXPECT_EQ(picture.pixels, reference.pixels);
        }
    }
}

#endif

} // namespace
} // namespace terrakit
