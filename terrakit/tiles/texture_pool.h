#pragma once
// Decoded map tiles in a fixed pool of textures, sized once at start-up from the free physical
// memory and the memory share; photo thumbnails use the last part of the pool. Decoded elevation
// tiles live in a second pool of plain buffers. Both are keyed by the tile key and hand slots out
// round-robin, never one used by the frame being drawn.
//
// The tile pass claims and stamps texture slots on the painting thread under sceneLock; photo
// slots and elevation buffers are claimed by the download threads and the relief builder under
// poolLock (taken after sceneLock and the request-queue lock).
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/gfx/texture.h"
#include "platform/win/system.h"

namespace gfx {
class Device;
}

namespace terrakit {

inline constexpr int kDemBufferCount = 60;
inline constexpr size_t kDemBufferBytes = 196608;
// The zone byte of a photo slot's key: (layer id, waypoint id, 0, kPhotoZone).
inline constexpr uint8_t kPhotoZone = 254;

struct PoolSlot {
    int32_t x = -1; // -1: free
    int32_t y = 0;
    int32_t lastFrame = 0; // frame stamp of the last use; 0 or negative: unused
    int32_t tileSet = 0;   // 0 for a photo
    uint8_t zone = 0;
};

// Keep map tiles DXT1-compressed (start value on; cleared for a negative memory share and when
// the device lacks DXT1).
void setUseDXT1(bool on);
bool useDXT1();

// Pool size for that much free physical memory: memPercent below 1 counts as 15 and above 50 as
// 25; the share is divided by the bytes an average slot's texture takes (the small, large and
// photo ranges in their proportions); at least 150, at most 1,000 (2,000 with DXT1).
int poolSizeFor(uint64_t freePhysicalBytes, int16_t memPercent, bool dxt1);
// Where initMemoryPool reads the memory status; tests put a fixed one in (null: the system's).
void setMemoryStatusSource(std::function<win::MemoryStatus()> source);

// Sizes both pools for device; false after a fatal message box. A slot's texture is made when
// the slot is first claimed, so a large pool costs no memory up front.
bool initMemoryPool(gfx::Device& device, int16_t memPercent);
void freeMemoryPool();
// Around a device reset: every slot is freed, so every tile is read again from disk.
void releasePoolTextures();
bool recreateVideoMemoryPool(gfx::Device& device);
bool poolReady();

int poolSize();
// Photo slots as the user is told of them.
int photoSlotCount();

// The tile pass's frame counter: slots stamped with it are not handed out again in this frame.
int32_t frameStamp();
int32_t nextFrameStamp();

int findPoolSlot(uint8_t zone, int32_t x, int32_t y, int32_t tileSet, int32_t stamp);
// The slot's index, -2 when its range is full for this frame, -1 when the pool is not ready.
int allocPoolSlot(int32_t tileSet, int32_t x, int32_t y, uint8_t zone);
void stampPoolSlot(int index, int32_t stamp);
// Frees a slot (its key cleared, lastFrame 0): a photo whose thumbnail failed.
void freePoolSlot(int index);
// Frees the slots that hold the key, so that the tile is read or fetched again.
void releasePoolSlotsOfTile(int32_t x, int32_t y, int32_t tileSet, uint8_t zone);
// Frees every shaded-relief slot and repaints.
void flushReliefTiles();
// The slot's texture; null before the slot was first claimed.
gfx::Texture* poolTexture(int index);
// The same, shared, for draws that keep it queued until a flush.
gfx::TexturePtr sharedPoolTexture(int index);
// The first slot of the large and of the photo range.
int firstLargeSlot();
int firstPhotoSlot();
PoolSlot poolSlot(int index);

int findDemBuffer(uint8_t zone, int32_t x, int32_t y, int32_t tileSet);
int allocDemBuffer(int32_t x, int32_t y, int32_t tileSet, uint8_t zone);
uint8_t* demBuffer(int index);
// The elevation code's own byte per buffer.
uint8_t& demBufferFlag(int index);

} // namespace terrakit
