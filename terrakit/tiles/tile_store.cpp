#include "terrakit/tiles/tile_store.h"

// Stand-in until the store lands: nothing is stored.
namespace terrakit {
namespace {
std::string folder;
} // namespace

void setMapDataDir(const std::string& dir) { folder = dir; }
const std::string& mapDataDir() { return folder; }
bool initIndexFile() { return true; }
void closeIndexFiles() { }
bool readOnlyStore() { return false; }
int appendTile(int32_t, int32_t, int32_t, uint8_t, const uint8_t*, size_t length) { return static_cast<int>(length); }
bool isTileOnDisk(int32_t, int32_t, int32_t, uint8_t) { return false; }
size_t getTileFromDisk(int32_t, int32_t, int32_t, uint8_t, std::vector<uint8_t>& buffer)
{
    buffer.clear();
    return 0;
}
void invalidateEntry(int32_t, int32_t, int32_t, uint8_t) { }
void mergeNewEntries() { }
void markTileMissing(int32_t, int32_t, int32_t, uint8_t) { }
bool isTileMissing(int32_t, int32_t, int32_t, uint8_t) { return false; }
bool indexConvertPending() { return false; }
int convertIndexFile() { return 0; }
void setIndexConversionWake(std::function<void()>) { }

} // namespace terrakit
