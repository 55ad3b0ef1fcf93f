/*
 * Checks how the tile texture pool is sized, split and shared out. The size formula is tested
 * alone; the fixture tests start from a pool of 1,000 slots made on a Direct3D device. A claim
 * takes the next slot of its key's range that the current frame has not used, a lookup stamps the
 * slot it finds, and nextFrameStamp makes stamped slots claimable again. Frame stamp, cursors and
 * slot keys are shared state, so the order of calls in a test decides the slot numbers it expects.
 */
#include "terrakit/tiles/texture_pool.h"

#include <vector>

#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace {

constexpr uint64_t kGiB = 1ull << 30;

// The size is the free bytes times the percentage, divided by the slot average and truncated: 1
// GiB at 20 % is 214,748,364.8 bytes, or 292.6 slots, so 292. It is then held between 150 and
// 1,000; with DXT1 the upper bound is 2,000. The 5 GiB row guards the width of the arithmetic: cut
// to 32 bits, 5 GiB becomes 1 GiB, whose 146 slots would be raised to 150 instead of giving 731.
TEST(PoolSize, FollowsTheBytesOfEachSlotKindWithinItsBounds)
{
    // The 2 GiB rows tell the percentages apart: 25 % gives 731 slots, while 50 % comes to 1,462
    // and stops at 1,000. So the 731 for 60 % shows a value replaced by 25, not cut back to 50.
    struct Case {
        const char* name;
        uint64_t freeBytes;
        int16_t memPercent;
        bool dxt1;
        int expected;
    };
    // An average slot is 0.4 of a 256-pixel texture and 0.6 of a 512-pixel one: 734,003.2 bytes
    // at 4 bytes a pixel, 91,750.4 with DXT1.
    const Case cases[] = {
        {"1 GiB at 20 %", kGiB, 20, false, 292},
        {"1 GiB at 20 % with DXT1 stops at 2,000", kGiB, 20, true, 2000},
        {"256 MiB at 50 % with DXT1 passes 1,000", kGiB / 4, 50, true, 1462},
        {"16 GiB at 25 % stops at 1,000", 16 * kGiB, 25, false, 1000},
        {"512 MiB at 15 % is raised to 150", kGiB / 2, 15, false, 150},
        {"5 GiB at 10 % is not cut to 32 bits", 5 * kGiB, 10, false, 731},
        {"no memory status at all", 0, 20, false, 150},
        {"0 % counts as 15 %", kGiB, 0, false, 219},
        {"15 %", kGiB, 15, false, 219},
        {"60 % counts as 25 %", 2 * kGiB, 60, false, 731},
        {"25 %", 2 * kGiB, 25, false, 731},
        {"50 % is taken as it is", 2 * kGiB, 50, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(poolSizeFor(c.freeBytes, c.memPercent, c.dxt1), c.expected);
    }
}

class TexturePoolTest : public testing::MapEngineTest {
protected:
    // The base SetUp comes first because it provides the device. DXT1 and the memory source are
    // set before the pool is made, since its size and texture format follow from them.
    void SetUp() override
    {
        MapEngineTest::SetUp();
        setUseDXT1(false);
        useFreeMemory(16 * kGiB);
        ASSERT_TRUE(initMemoryPool(*dx.d3dDevice, 25));
    }
    // The pool is freed before the base fixture goes down with its device. The memory source and
    // the DXT1 switch are global, so they are set again here to keep this test's values out of the
    // next one.
    void TearDown() override
    {
        freeMemoryPool();
        setMemoryStatusSource(nullptr);
        setUseDXT1(true);
        MapEngineTest::TearDown();
    }
    // Call this before initMemoryPool, which sizes the pool from the source. The lambda holds its
    // own copy of the byte count, so it stays valid after this function returns.
    static void useFreeMemory(uint64_t bytes)
    {
        setMemoryStatusSource([bytes] { return win::MemoryStatus{2 * bytes, bytes, 50}; });
    }
    static std::vector<PoolSlot> slots()
    {
        std::vector<PoolSlot> all;
        for (int i = 0; i < poolSize(); ++i)
            all.push_back(poolSlot(i));
        return all;
    }
    // Compares the frame stamps as well as the keys, so a refused claim that only touched a stamp
    // is noticed too.
    static bool sameSlots(const std::vector<PoolSlot>& a, const std::vector<PoolSlot>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].lastFrame != b[i].lastFrame ||
                a[i].tileSet != b[i].tileSet || a[i].zone != b[i].zone)
                return false;
        return true;
    }
    static constexpr int32_t kUtmSet = 3;
    static constexpr int32_t kDegreeSet = 20;
    static constexpr int32_t kTemplateSet = 2010;
};

// The small range takes 40 % of the slots (0 to 399), the large one 45 % (400 to 849) and photos
// 15 % (850 to 999). A texture is made when its slot is first claimed, so a fresh pool has ranges
// but no textures.
TEST_F(TexturePoolTest, ThousandSlotsSplitIntoSmallLargeAndPhotoRangesWithNoTextureYet)
{
    EXPECT_TRUE(poolReady());
    EXPECT_EQ(poolSize(), 1000);
    EXPECT_EQ(firstLargeSlot(), 400);
    EXPECT_EQ(firstPhotoSlot(), 850);
    EXPECT_EQ(photoSlotCount(), 150);
    for (int i : {0, 399, 400, 999})
        EXPECT_EQ(poolTexture(i), nullptr) << "slot " << i << " has no texture before its first claim";
    std::string log = logText();
    EXPECT_NE(log.find("Physical Memory Free: 17179869184\n"), std::string::npos);
    EXPECT_NE(log.find("Tile Cache Size = 1000\n"), std::string::npos);
    EXPECT_NE(log.find("initMemoryPool: using D3DFMT_X8R8G8B8\n"), std::string::npos);
}

// Each share is truncated by itself: 40 % of 292 is 116.8, 45 % is 131.4 and 15 % is 43.8, which
// gives 116, 131 and 43. They add up to 290, so the photo count is not simply everything after
// firstPhotoSlot.
TEST_F(TexturePoolTest, SmallerPoolKeepsTheProportionsTruncated)
{
    freeMemoryPool();
    useFreeMemory(kGiB);
    ASSERT_TRUE(initMemoryPool(*dx.d3dDevice, 20));
    EXPECT_EQ(poolSize(), 292);
    EXPECT_EQ(firstLargeSlot(), 116);
    EXPECT_EQ(firstPhotoSlot(), 116 + 131);
    EXPECT_EQ(photoSlotCount(), 43);
}

TEST_F(TexturePoolTest, EachKeyKindClaimsFromItsRangeWithATextureOfItsSize)
{
    struct Case {
        const char* name;
        int32_t tileSet;
        uint8_t zone;
        int first, end, edge;
    };
    const Case cases[] = {
        {"UTM-gridded set", kUtmSet, 12, 0, 400, 256},
        {"degree set below 2000", kDegreeSet, 0, 400, 850, 512},
        {"Web Mercator template set", kTemplateSet, 0, 0, 400, 256},
        {"photo", 0, kPhotoZone, 850, 1000, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int slot = allocPoolSlot(c.tileSet, 7, 9, c.zone);
        ASSERT_GE(slot, c.first);
        ASSERT_LT(slot, c.end);
        ASSERT_NE(poolTexture(slot), nullptr);
        EXPECT_EQ(poolTexture(slot)->width(), c.edge);
        EXPECT_EQ(poolTexture(slot)->format(), gfx::Format::X8R8G8B8);
        // The argument order differs: a claim takes tile set, x, y and zone, a lookup takes zone,
        // x, y and tile set. All are integers, so the compiler does not catch a swapped pair.
        EXPECT_EQ(findPoolSlot(c.zone, 7, 9, c.tileSet, frameStamp()), slot);
    }
}

TEST_F(TexturePoolTest, DXT1PoolMakesCompressedTextures)
{
    // The format is chosen when the pool is made, so the pool from SetUp goes first and a new one
    // is made after the switch.
    freeMemoryPool();
    setUseDXT1(true);
    ASSERT_TRUE(initMemoryPool(*dx.d3dDevice, 25));
    EXPECT_EQ(poolSize(), 2000);
    int slot = allocPoolSlot(kUtmSet, 1, 1, 12);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(poolTexture(slot)->format(), gfx::Format::DXT1);
    EXPECT_NE(logText().find("initMemoryPool: using DXT1 compression\n"), std::string::npos);
}

TEST_F(TexturePoolTest, ClaimsGoRoundRobinAndSkipSlotsOfTheCurrentFrame)
{
    nextFrameStamp();
    EXPECT_EQ(allocPoolSlot(kUtmSet, 0, 0, 12), 0);
    EXPECT_EQ(allocPoolSlot(kUtmSet, 1, 0, 12), 1);
    EXPECT_EQ(allocPoolSlot(kUtmSet, 2, 0, 12), 2);

    // A new frame: slot 3 was free, 4 and 5 are drawn in this frame, so the cursor passes them.
    const int32_t stamp = nextFrameStamp();
    stampPoolSlot(4, stamp);
    stampPoolSlot(5, stamp);
    EXPECT_EQ(allocPoolSlot(kUtmSet, 3, 0, 12), 3);
    EXPECT_EQ(allocPoolSlot(kUtmSet, 4, 0, 12), 6);

    // Slots of earlier frames are taken again, oldest key simply overwritten.
    for (int i = 7; i < 400; ++i)
        allocPoolSlot(kUtmSet, 100 + i, 0, 12);
    // The loop has claimed slots 7 to 399, which leaves the cursor at the end of the small range.
    // With this new stamp, each slot there belongs to an earlier frame.
    const int32_t later = nextFrameStamp();
    EXPECT_EQ(findPoolSlot(12, 1, 0, kUtmSet, later), 1) << "a lookup stamps the slot with the frame";
    EXPECT_EQ(allocPoolSlot(kUtmSet, 9, 9, 12), 0) << "the cursor wraps within the small range";
    EXPECT_EQ(allocPoolSlot(kUtmSet, 9, 10, 12), 2) << "slot 1 is in use by this frame";
    EXPECT_EQ(findPoolSlot(12, 0, 0, kUtmSet, later), -1) << "the old occupant of slot 0 is gone";
}

TEST_F(TexturePoolTest, FullRangeAnswersMinusTwoAndChangesNoSlot)
{
    nextFrameStamp();
    // 450 is the whole large range, 850 less 400, so the loop leaves no slot in it that this frame
    // has not used.
    for (int i = 0; i < 450; ++i)
        ASSERT_GE(allocPoolSlot(kDegreeSet, i, 0, 0), 400);
    const std::vector<PoolSlot> before = slots();
    // -2 means that the range is full for this frame, so a later frame can succeed. The other
    // tests get -1 when the textures are gone or one cannot be made.
    EXPECT_EQ(allocPoolSlot(kDegreeSet, 999, 0, 0), -2);
    EXPECT_TRUE(sameSlots(before, slots()));
    EXPECT_GE(allocPoolSlot(kUtmSet, 999, 0, 12), 0) << "the other ranges still have room";
    nextFrameStamp();
    EXPECT_GE(allocPoolSlot(kDegreeSet, 999, 0, 0), 400) << "the next frame may reuse the range";
}

TEST_F(TexturePoolTest, ReleaseAndRecreateForgetEveryTile)
{
    nextFrameStamp();
    const int slot = allocPoolSlot(kUtmSet, 5, 6, 12);
    const int dem = allocDemBuffer(5, 6, 66, 0);
    ASSERT_GE(slot, 0);
    ASSERT_GE(dem, 0);

    // Releasing blocks claims of slots and elevation buffers until the pool is recreated. The keys
    // must go as well: a key that survived would let a lookup return a new texture without the
    // tile's picture.
    releasePoolTextures();
    EXPECT_FALSE(poolReady());
    EXPECT_EQ(poolTexture(slot), nullptr);
    EXPECT_EQ(allocPoolSlot(kUtmSet, 5, 6, 12), -1) << "nothing is claimed while the textures are gone";
    EXPECT_EQ(allocDemBuffer(5, 6, 66, 0), -1);

    ASSERT_TRUE(recreateVideoMemoryPool(*dx.d3dDevice));
    EXPECT_TRUE(poolReady());
    EXPECT_EQ(poolSize(), 1000);
    EXPECT_EQ(findPoolSlot(12, 5, 6, kUtmSet, frameStamp()), -1);
    EXPECT_EQ(findDemBuffer(0, 5, 6, 66), -1);
    EXPECT_EQ(allocPoolSlot(kUtmSet, 5, 6, 12), 0) << "cursors start again at their range's start";
    EXPECT_NE(logText().find("recreateVideoMemoryPool: Finishing up\n"), std::string::npos);
}

TEST_F(TexturePoolTest, TextureThatCannotBeMadeFailsTheClaimAndLogs)
{
    // The fault hits a single creation, as the second claim succeeds. The failed claim must leave
    // no key, or a lookup would return a slot without a texture, and it must not use up slot 0,
    // which the retry gets.
    dx.d3dDevice->faults().inject(gfx::FaultPoint::CreateResource, gfx::E_OUTOFMEMORY);
    EXPECT_EQ(allocPoolSlot(kUtmSet, 1, 2, 12), -1);
    EXPECT_EQ(findPoolSlot(12, 1, 2, kUtmSet, frameStamp()), -1);
    EXPECT_NE(logText().find("initMemoryPool: Failed to create surface #0\n"), std::string::npos);
    EXPECT_EQ(allocPoolSlot(kUtmSet, 1, 2, 12), 0) << "the next claim makes it";
}

TEST_F(TexturePoolTest, FreedSlotsAndReliefFlushLoseTheirKeys)
{
    const int photo = allocPoolSlot(12, 34, 0, kPhotoZone);
    const int relief = allocPoolSlot(40, 3, 4, 0);
    const int map = allocPoolSlot(kDegreeSet, 3, 4, 0);
    freePoolSlot(photo);
    EXPECT_EQ(findPoolSlot(kPhotoZone, 12, 34, 0, frameStamp()), -1);
    // The flush drops set 40 but leaves set 20 at the same x, y and zone, so it goes by tile set
    // and not by position.
    flushReliefTiles();
    EXPECT_EQ(findPoolSlot(0, 3, 4, 40, frameStamp()), -1);
    EXPECT_EQ(findPoolSlot(0, 3, 4, kDegreeSet, frameStamp()), map);
    EXPECT_NE(relief, map);
    releasePoolSlotsOfTile(3, 4, kDegreeSet, 0);
    EXPECT_EQ(findPoolSlot(0, 3, 4, kDegreeSet, frameStamp()), -1);
}

TEST_F(TexturePoolTest, ElevationBuffersGoRoundWithoutWrappingPastBusyOnes)
{
    nextFrameStamp();
    // Each key's x equals its buffer number, which the lookups further down rely on.
    for (int i = 0; i < kDemBufferCount; ++i)
        ASSERT_EQ(allocDemBuffer(i, 0, 66, 0), i);
    EXPECT_EQ(allocDemBuffer(99, 0, 66, 0), -2) << "every buffer is used by this frame";

    nextFrameStamp();
    EXPECT_EQ(findDemBuffer(0, 0, 0, 66), 0) << "a lookup stamps the buffer";
    EXPECT_EQ(allocDemBuffer(100, 0, 66, 0), 1) << "the cursor wrapped to 0 and passes the busy buffer";
    // Brings the cursor to 58. Buffers 58 and 59 keep their keys from the first loop, so they can
    // still be found by x 58 and 59.
    for (int i = 2; i < 58; ++i)
        ASSERT_EQ(allocDemBuffer(100 + i, 0, 66, 0), i);

    // The cursor stands at 58; with 58 and 59 busy the search ends at the last buffer, although
    // the buffers before the cursor are free in this frame.
    nextFrameStamp();
    EXPECT_EQ(findDemBuffer(0, 58, 0, 66), 58);
    EXPECT_EQ(findDemBuffer(0, 59, 0, 66), 59);
    EXPECT_EQ(allocDemBuffer(200, 0, 66, 0), -2);

    ASSERT_NE(demBuffer(5), nullptr);
    // Buffers 5 and 6 lie exactly kDemBufferBytes apart, so a write past the end of one would land
    // in the next.
    EXPECT_EQ(demBuffer(6) - demBuffer(5), static_cast<ptrdiff_t>(kDemBufferBytes));
    demBufferFlag(5) = 1;
    EXPECT_EQ(demBufferFlag(5), 1);
}

} // namespace
} // namespace terrakit
