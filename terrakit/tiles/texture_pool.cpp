#include "terrakit/tiles/texture_pool.h"

// Stand-in until the pool lands: an empty pool that is never ready.
namespace terrakit {
namespace {
bool dxt1 = true;
int32_t stamp = 0;
uint8_t noFlag = 0;
} // namespace

void setUseDXT1(bool on) { dxt1 = on; }
bool useDXT1() { return dxt1; }
bool initMemoryPool(gfx::Device&, int16_t) { return true; }
void freeMemoryPool() { }
void releasePoolTextures() { }
bool recreateVideoMemoryPool(gfx::Device&) { return true; }
bool poolReady() { return false; }
int poolSize() { return 0; }
int photoSlotCount() { return 0; }
int32_t frameStamp() { return stamp; }
int32_t nextFrameStamp() { return ++stamp; }
int findPoolSlot(uint8_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
int allocPoolSlot(int32_t, int32_t, int32_t, uint8_t) { return -1; }
void stampPoolSlot(int, int32_t) { }
void freePoolSlot(int) { }
void releasePoolSlotsOfTile(int32_t, int32_t, int32_t, uint8_t) { }
void flushReliefTiles() { }
gfx::Texture* poolTexture(int) { return nullptr; }
PoolSlot poolSlot(int) { return {}; }
int findDemBuffer(uint8_t, int32_t, int32_t, int32_t) { return -1; }
int allocDemBuffer(int32_t, int32_t, int32_t, uint8_t) { return -1; }
uint8_t* demBuffer(int) { return nullptr; }
uint8_t& demBufferFlag(int) { return noFlag; }

} // namespace terrakit
