/*
 * Manages one global set of labelled texture slots and one of elevation buffers, where the label
 * is the tile key plus the frame of last use. A caller first looks its tile up and, on -1, claims
 * a slot; claiming overwrites the old label, and filling the texture or buffer is left to the
 * caller. Claims fail until initMemoryPool has succeeded, and again between releasePoolTextures
 * and recreateVideoMemoryPool. Functions that read or change slots take poolLock themselves and
 * let go of it on return, so a returned index stays bound to its tile only as long as the slot's
 * frame stamp protects it.
 */
#include "terrakit/tiles/texture_pool.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/result.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/tiles/tile_catalog.h"

namespace terrakit {

namespace {

constexpr int kMinPoolSize = 150;
constexpr int kMaxPoolSize = 1000;
constexpr int kMaxPoolSizeDxt1 = 2000;
constexpr int kSmallTexture = 256;
constexpr int kLargeTexture = 512;

// The buffers come from calloc, so they must go back through free; the delete[] that unique_ptr
// uses by default would be undefined behaviour.
struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

// One range of texture slots [first, end) with its round-robin cursor.
struct SlotRange {
    // The cursor is an index into the whole pool, not an offset from first. It marks where the
    // next claim starts looking.
    int first = 0, end = 0, cursor = 0;
};

// Guarded by poolLock; frameStamp is also read without it.
struct PoolState {
    bool dxt1 = true;
    // Atomic because poolReady reads it without the lock.
    std::atomic<bool> ready{false};
    // Weak, so the pool doesn't keep the device alive; once the device is gone, ensureTexture
    // fails instead of using it.
    std::weak_ptr<gfx::Device> device;
    gfx::Format format = gfx::Format::X8R8G8B8;
    // Runs parallel to slots, with the same length and index. An entry stays null until its slot
    // is first claimed.
    std::vector<gfx::TexturePtr> textures;
    std::vector<PoolSlot> slots;
    SlotRange small, large, photo;
    // Zeroed pages the system hands out as each buffer is first used: touching all of them at
    // the engine's start would cost more than the rest of the pool.
    std::unique_ptr<uint8_t[], FreeBytes> demBytes;
    std::vector<PoolSlot> demSlots;
    std::vector<uint8_t> demFlags;
    int demCursor = 0;
    std::atomic<int32_t> frameStamp{0};
    std::function<win::MemoryStatus()> memoryStatus;
};

PoolState pool;

// The counter starts at 0 and a free slot also carries 0. Without the first test, every free slot
// would look busy until the first nextFrameStamp.
bool usedThisFrame(const PoolSlot& slot, int32_t stamp) { return slot.lastFrame > 0 && slot.lastFrame == stamp; }

// The test for -1 keeps free slots from matching: a blank slot would otherwise answer to the key x
// -1, y 0, tile set 0, zone 0.
bool holdsKey(const PoolSlot& slot, uint8_t zone, int32_t x, int32_t y, int32_t tileSet)
{
    return slot.x != -1 && slot.x == x && slot.y == y && slot.tileSet == tileSet && slot.zone == zone;
}

// Only the label goes. The texture stays in pool.textures, and the next claim of the slot reuses
// it.
void freeSlot(PoolSlot& slot) { slot = PoolSlot{}; }

// Photo slots lie behind the large ones, so they get the large edge too.
int textureSizeOf(int index) { return index < pool.large.first ? kSmallTexture : kLargeTexture; }

// Bytes of one texture of that edge: DXT1 packs a 4 x 4 block into 8 bytes.
uint64_t textureBytes(int edge, bool dxt1)
{
    // An edge of 256 gives 65536 texels: 32768 bytes with DXT1, 262144 at four bytes a texel.
    const uint64_t texels = static_cast<uint64_t>(edge) * static_cast<uint64_t>(edge);
    return dxt1 ? texels / 2 : texels * 4;
}

// The three ranges of N slots: 40 % small, 45 % large, the rest (about 15 %) photos.
void layOutRanges(int size)
{
    // Both products are rounded down and the photo range takes what is left over: 151 slots give
    // 60 small, 67 large and 24 photo slots. A size of 0 leaves all three ranges empty, which
    // freeMemoryPool relies on.
    const int small = static_cast<int>(size * 0.4);
    const int large = static_cast<int>(size * 0.45);
    pool.small = {0, small, 0};
    pool.large = {small, small + large, small};
    pool.photo = {small + large, size, small + large};
}

void resetCursors()
{
    pool.small.cursor = pool.small.first;
    pool.large.cursor = pool.large.first;
    pool.photo.cursor = pool.photo.first;
    pool.demCursor = 0;
}

void forgetEveryTile()
{
    for (PoolSlot& slot : pool.slots)
        freeSlot(slot);
    for (PoolSlot& slot : pool.demSlots)
        freeSlot(slot);
    std::fill(pool.demFlags.begin(), pool.demFlags.end(), 0);
}

SlotRange& rangeFor(int32_t tileSet, uint8_t zone)
{
    // Tested first because a photo's tile set is 0, which would otherwise land in the small range.
    if (zone == kPhotoZone)
        return pool.photo;
    // Template sets are kept out of the large range even where isGeographicTileSet holds for them,
    // since fillTemplateRows lays them out with tiles of 256 pixels.
    if (tileSet < kFirstTemplateTileSet && isGeographicTileSet(tileSet))
        return pool.large;
    return pool.small;
}

// The slot's texture, made on its first claim; false when it cannot be made.
bool ensureTexture(int index)
{
    if (pool.textures[static_cast<size_t>(index)])
        return true;
    // The locked pointer keeps the device alive until the texture is made. A device already gone
    // is handled like a failed call.
    gfx::DevicePtr device = pool.device.lock();
    const int edge = textureSizeOf(index);
    gfx::HResult result = device ? device->createTexture(edge, edge, 1, gfx::UsageNone, pool.format, gfx::Pool::Managed,
                                       pool.textures[static_cast<size_t>(index)])
                                 : gfx::D3DERR_INVALIDCALL;
    if (gfx::succeeded(result))
        return true;
    logPrintf("DirectX Error [%s:%d]: %s\n", "index", __LINE__, gfx::resultName(result).c_str());
    logPrintf("initMemoryPool: Failed to create surface #%d\n", index);
    return false;
}

void fatalBox(const char* text) { hostMessageBox(text, MB_OK | MB_ICONERROR); }

} // namespace

void setUseDXT1(bool on) { pool.dxt1 = on; }
bool useDXT1() { return pool.dxt1; }

int poolSizeFor(uint64_t freePhysicalBytes, int16_t memPercent, bool dxt1)
{
    int percent = memPercent;
    if (percent < 1)
        percent = 15;
    else if (percent > 50)
        percent = 25;
    // Whole hundreds and the remainder are scaled apart, so nothing overflows and little is lost:
    // 15 percent of 1050 is 10 * 15 + 50 * 15 / 100 = 157.
    const uint64_t share = freePhysicalBytes / 100 * static_cast<uint64_t>(percent) +
        freePhysicalBytes % 100 * static_cast<uint64_t>(percent) / 100;
    // Ten slots: four small and six large (large and photo alike are 512 pixels).
    const uint64_t tenSlots = 4 * textureBytes(kSmallTexture, dxt1) + 6 * textureBytes(kLargeTexture, dxt1);
    // With DXT1 ten slots take 917504 bytes, otherwise 7340032. For 1073741824 free bytes at 15
    // percent the share is 161061273 bytes, which gives 1755 slots with DXT1 and 219 without.
    const uint64_t count = share * 10 / tenSlots;
    const uint64_t most = static_cast<uint64_t>(dxt1 ? kMaxPoolSizeDxt1 : kMaxPoolSize);
    if (count <= static_cast<uint64_t>(kMinPoolSize))
        return kMinPoolSize;
    // The limit is applied while the count is still 64 bits wide, so the narrowing to int can't
    // cut off a large value.
    return static_cast<int>(count > most ? most : count);
}

void setMemoryStatusSource(std::function<win::MemoryStatus()> source) { pool.memoryStatus = std::move(source); }

bool initMemoryPool(gfx::Device& device, int16_t memPercent)
{
    return runGuarded("InitMemoryPool", false, [&] {
        const win::MemoryStatus memory = pool.memoryStatus ? pool.memoryStatus() : win::GlobalMemoryStatus();
        logPrintf("Total Physical Memory: %llu\n", static_cast<unsigned long long>(memory.totalPhys));
        logPrintf("Physical Memory Free: %llu\n", static_cast<unsigned long long>(memory.availPhys));
        logPrintf("Memory Load: %d percent\n", static_cast<int>(memory.memoryLoad));
        const int size = poolSizeFor(memory.availPhys, memPercent, pool.dxt1);
        logPrintf("Tile Cache Size = %d\n", size);

        EngineGuard lock(poolLock);
        // Lowered before anything is rebuilt, so leaving early when the elevation buffers can't be
        // had keeps the pool closed to claims.
        pool.ready = false;
        pool.textures.assign(static_cast<size_t>(size), nullptr);
        pool.slots.assign(static_cast<size_t>(size), PoolSlot{});
        layOutRanges(size);
        // On a repeated call this frees the earlier buffers, so pointers handed out by demBuffer
        // before it are no longer valid.
        pool.demBytes.reset(static_cast<uint8_t*>(std::calloc(kDemBufferCount, kDemBufferBytes)));
        if (!pool.demBytes) {
            logText("initMemoryPool: Failed to create dem pool #0\n");
            fatalBox("Fatal Error: Couldn't create dem pool");
            return false;
        }
        pool.demSlots.assign(kDemBufferCount, PoolSlot{});
        pool.demFlags.assign(kDemBufferCount, 0);
        logText(pool.dxt1 ? "initMemoryPool: using DXT1 compression\n" : "initMemoryPool: using D3DFMT_X8R8G8B8\n");
        pool.format = pool.dxt1 ? gfx::Format::DXT1 : gfx::Format::X8R8G8B8;
        // The device must be owned by a shared pointer. Otherwise this stays empty and no texture
        // can be made later.
        pool.device = device.weak_from_this();
        resetCursors();
        pool.ready = true;
        return true;
    });
}

// Also empties the ranges, so no cursor or range points into the cleared vectors. A texture that a
// caller still shares lives on until that caller lets it go.
void freeMemoryPool()
{
    EngineGuard lock(poolLock);
    pool.ready = false;
    pool.device.reset();
    pool.textures.clear();
    pool.slots.clear();
    layOutRanges(0);
    pool.demBytes.reset();
    pool.demSlots.clear();
    pool.demFlags.clear();
    pool.demCursor = 0;
}

// The vectors keep their length and the ranges and elevation buffers stay, so
// recreateVideoMemoryPool can reopen the pool without measuring memory again. Until then claims
// return -1.
void releasePoolTextures()
{
    EngineGuard lock(poolLock);
    pool.ready = false;
    pool.device.reset();
    std::fill(pool.textures.begin(), pool.textures.end(), nullptr);
    forgetEveryTile();
}

// Makes no textures itself: each comes back through ensureTexture when its slot is next claimed.
// The sizes are those of the last initMemoryPool, which must have run before.
bool recreateVideoMemoryPool(gfx::Device& device)
{
    EngineGuard lock(poolLock);
    std::fill(pool.textures.begin(), pool.textures.end(), nullptr);
    forgetEveryTile();
    pool.device = device.weak_from_this();
    resetCursors();
    pool.ready = true;
    logText("recreateVideoMemoryPool: Finishing up\n");
    return true;
}

bool poolReady() { return pool.ready; }

int poolSize()
{
    EngineGuard lock(poolLock);
    return static_cast<int>(pool.slots.size());
}

// A rounded figure, not the size of the range: for 151 slots it gives 22 while the photo range
// holds 24. Slot indexes have to come from firstPhotoSlot and poolSize.
int photoSlotCount()
{
    EngineGuard lock(poolLock);
    return static_cast<int>(static_cast<double>(pool.slots.size()) * 0.15);
}

int firstLargeSlot()
{
    EngineGuard lock(poolLock);
    return pool.large.first;
}

int firstPhotoSlot()
{
    EngineGuard lock(poolLock);
    return pool.photo.first;
}

int32_t frameStamp() { return pool.frameStamp.load(); }
// Counts up before returning, so the first frame is 1 and 0 stays free to mean unused.
int32_t nextFrameStamp() { return ++pool.frameStamp; }

// A hit takes over the stamp passed in, so the slot is kept from being claimed in this frame only
// if the caller passes the current frameStamp.
int findPoolSlot(uint8_t zone, int32_t x, int32_t y, int32_t tileSet, int32_t stamp)
{
    EngineGuard lock(poolLock);
    for (size_t i = 0; i < pool.slots.size(); ++i) {
        if (holdsKey(pool.slots[i], zone, x, y, tileSet)) {
            pool.slots[i].lastFrame = stamp;
            return static_cast<int>(i);
        }
    }
    return -1;
}

int allocPoolSlot(int32_t tileSet, int32_t x, int32_t y, uint8_t zone)
{
    EngineGuard lock(poolLock);
    if (!pool.ready)
        return -1;
    SlotRange& range = rangeFor(tileSet, zone);
    if (range.first >= range.end)
        return -2;
    const int32_t stamp = pool.frameStamp.load();
    int index = range.cursor;
    // Goes round the range at most once. With a range of 60 to 126 and the cursor at 126, a busy
    // slot 126 leads on to 60; arriving back at the cursor means that every slot is in use by this
    // frame.
    while (usedThisFrame(pool.slots[static_cast<size_t>(index)], stamp)) {
        index = index + 1 < range.end ? index + 1 : range.first;
        if (index == range.cursor)
            return -2;
    }
    // Done before the label and the cursor change, so a failure leaves both as they were.
    if (!ensureTexture(index))
        return -1;
    // From here on the slot's former tile is no longer found. The stamp keeps the slot from being
    // claimed again within the same frame.
    pool.slots[static_cast<size_t>(index)] = {x, y, stamp, tileSet, zone};
    range.cursor = index + 1 < range.end ? index + 1 : range.first;
    return index;
}

// An index outside the pool is ignored, so the -1 or -2 of a failed claim may be passed on
// unchecked.
void stampPoolSlot(int index, int32_t stamp)
{
    EngineGuard lock(poolLock);
    if (index >= 0 && static_cast<size_t>(index) < pool.slots.size())
        pool.slots[static_cast<size_t>(index)].lastFrame = stamp;
}

void freePoolSlot(int index)
{
    EngineGuard lock(poolLock);
    if (index >= 0 && static_cast<size_t>(index) < pool.slots.size())
        freeSlot(pool.slots[static_cast<size_t>(index)]);
}

// Runs through all slots instead of stopping at the first hit, because claiming doesn't check
// whether another slot already holds the same key.
void releasePoolSlotsOfTile(int32_t x, int32_t y, int32_t tileSet, uint8_t zone)
{
    EngineGuard lock(poolLock);
    for (PoolSlot& slot : pool.slots)
        if (holdsKey(slot, zone, x, y, tileSet))
            freeSlot(slot);
    for (PoolSlot& slot : pool.demSlots)
        if (holdsKey(slot, zone, x, y, tileSet))
            freeSlot(slot);
}

void flushReliefTiles()
{
    {
        // sceneLock comes before poolLock, the order used everywhere; the reverse could deadlock
        // with a thread that holds the scene and wants the pool.
        EngineGuard scene(sceneLock);
        EngineGuard lock(poolLock);
        for (PoolSlot& slot : pool.slots)
            if (slot.x != -1 && slot.zone != kPhotoZone && isReliefTileSet(slot.tileSet))
                freeSlot(slot);
    }
    // Asked for after both locks are released, so the repaint hook never runs while they are held
    // here.
    requestRepaint(1);
}

// The shared pointer ends with this call, so the raw one is good only while the pool keeps the
// texture. Use sharedPoolTexture for anything that must outlast a release of the pool.
gfx::Texture* poolTexture(int index) { return sharedPoolTexture(index).get(); }

gfx::TexturePtr sharedPoolTexture(int index)
{
    EngineGuard lock(poolLock);
    if (index < 0 || static_cast<size_t>(index) >= pool.textures.size())
        return nullptr;
    return pool.textures[static_cast<size_t>(index)];
}

// Returns a copy, which later claims don't change. An index outside the pool gives a slot that
// reads as free.
PoolSlot poolSlot(int index)
{
    EngineGuard lock(poolLock);
    if (index < 0 || static_cast<size_t>(index) >= pool.slots.size())
        return {};
    return pool.slots[static_cast<size_t>(index)];
}

// A hit is stamped with the current frame, so allocDemBuffer won't give the buffer away before the
// next one.
int findDemBuffer(uint8_t zone, int32_t x, int32_t y, int32_t tileSet)
{
    EngineGuard lock(poolLock);
    for (size_t i = 0; i < pool.demSlots.size(); ++i) {
        if (holdsKey(pool.demSlots[i], zone, x, y, tileSet)) {
            pool.demSlots[i].lastFrame = pool.frameStamp.load();
            return static_cast<int>(i);
        }
    }
    return -1;
}

int allocDemBuffer(int32_t x, int32_t y, int32_t tileSet, uint8_t zone)
{
    EngineGuard lock(poolLock);
    if (!pool.ready || pool.demSlots.empty())
        return -1;
    const int32_t stamp = pool.frameStamp.load();
    int index = pool.demCursor;
    while (usedThisFrame(pool.demSlots[static_cast<size_t>(index)], stamp))
        if (++index >= kDemBufferCount)
            return -2;
    pool.demSlots[static_cast<size_t>(index)] = {x, y, stamp, tileSet, zone};
    // The byte belongs to the tile that held the buffer before, so it must not carry over to the
    // new one.
    pool.demFlags[static_cast<size_t>(index)] = 0;
    pool.demCursor = index + 1 < kDemBufferCount ? index + 1 : 0;
    return index;
}

// The lock covers only the lookup, not the use of the bytes. The pointer holds until the buffers
// are freed or sized anew; buffer 2, for instance, starts at byte 393216.
uint8_t* demBuffer(int index)
{
    EngineGuard lock(poolLock);
    if (index < 0 || index >= kDemBufferCount || !pool.demBytes)
        return nullptr;
    return pool.demBytes.get() + static_cast<size_t>(index) * kDemBufferBytes;
}

// A bad index gets a spare byte, set back to 0 each time, so the caller always has something to
// write to and never reads what an earlier bad call left there.
uint8_t& demBufferFlag(int index)
{
    static uint8_t noFlag = 0;
    EngineGuard lock(poolLock);
    if (index < 0 || static_cast<size_t>(index) >= pool.demFlags.size())
        return noFlag = 0;
    return pool.demFlags[static_cast<size_t>(index)];
}

} // namespace terrakit
