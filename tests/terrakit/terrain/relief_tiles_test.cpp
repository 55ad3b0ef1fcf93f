// The pixels of whole relief tiles over uneven ground, pinned by a fingerprint of every pixel:
// any change to how a relief tile is worked out must give the same picture, plain, hill-shaded and
// banded, also when the tile spans the edges of its terrain tiles.
#include "terrakit/terrain/relief_tiles.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <set>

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

class ReliefPixelsTest : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        startTilePool(false);
        for (size_t i = 0; i < saved_.size(); ++i) {
            saved_[i] = defaultColors[16 + i].load();
            defaultColors[16 + i] = static_cast<int32_t>(0x00103050u + 0x00241C0Au * i);
        }
        const TileSetInfo& info = tileSetCatalog[kReliefSixteenth];
        const int32_t source = reliefSourceSet(info.pixelDegrees);
        const double north = (kFingerprintRow / 1000.0 + 1) * info.tileDegrees;
        const double west = kFingerprintColumn / 1000.0 * info.tileDegrees;
        std::set<std::pair<int32_t, int32_t>> keys;
        for (int i = 0; i < kReliefTilePixels; ++i)
            for (int j = 0; j < kReliefTilePixels; j += 8)
                keys.insert({elevationColumnSpot(source, west + j * info.pixelDegrees).tileColumn,
                    elevationRowSpot(source, north - i * info.pixelDegrees).tileRow});
        EngineGuard pool(poolLock);
        for (const auto& [x, y] : keys) {
            const int slot = allocDemBuffer(x, y, source, 0);
            ASSERT_GE(slot, 0);
            fillUnevenTerrain(slot, x, y);
        }
        tilesSpanned_ = keys.size();
    }
    void TearDown() override
    {
        setReliefSettings({});
        for (size_t i = 0; i < saved_.size(); ++i)
            defaultColors[16 + i] = saved_[i];
        stopTilePool();
        MapEngineTest::TearDown();
    }
    std::array<int32_t, 6> saved_{};
    size_t tilesSpanned_ = 0;
};

TEST_F(ReliefPixelsTest, WholeTilesKeepTheirFingerprint)
{
    ASSERT_GT(tilesSpanned_, 1u) << "the tile must span terrain-tile edges";
    struct Row {
        const char* name;
        ReliefSettings settings;
        uint64_t fingerprint; // of the pixels as the pixel-by-pixel code made them
    };
    const Row rows[] = {
        {"plain", {-200, 2400, false, false}, 1790072217038775136ull},
        {"hill-shaded", {-200, 2400, true, false}, 2175569039551366524ull},
        {"banded", {-200, 2400, false, true}, 2349049807637355653ull},
        {"hill-shaded, range inside the ground's", {300, 900, true, false}, 10179359964935263587ull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setReliefSettings(row.settings);
        imaging::Image picture;
        ASSERT_TRUE(buildReliefPixels(kFingerprintColumn, kFingerprintRow, kReliefSixteenth, false, picture));
        EXPECT_EQ(pixelFingerprint(picture), row.fingerprint);
    }
}

} // namespace
} // namespace terrakit
