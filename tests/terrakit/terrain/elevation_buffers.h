/*
 * Lets a test place known heights where the engine looks for downloaded ones. A slot is first
 * found or allocated with bufferFor or bufferAt, then filled by fillTerrain or fillDegree, which
 * write the samples and set the slot's flag last. Only the slot search takes the pool lock.
 */
#pragma once
// Elevation tiles put straight into the pool's elevation buffers, for tests that read elevations
// without a tile server.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "terrakit/core/engine_locks.h"
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/tiles/texture_pool.h"

namespace terrakit::elevation_buffers {

struct Rgb {
    uint8_t r, g, b;
};
// Red takes the high byte and green the low one: 1600 m becomes 34368, that is 134 and 64.
inline Rgb terrarium(int metres)
{
    const int v = metres + 32768;
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF), 0};
}

inline void fillTerrain(int slot, const std::function<Rgb(int row, int column)>& pixel)
{
    uint8_t* b = demBuffer(slot);
    for (int r = 0; r < kTerrainTileSamples; ++r)
        for (int c = 0; c < kTerrainTileSamples; ++c) {
            const Rgb p = pixel(r, c);
            uint8_t* at = b + (static_cast<size_t>(r) * kTerrainTileSamples + static_cast<size_t>(c)) * 3;
            at[0] = p.r;
            at[1] = p.g;
            at[2] = p.b;
        }
    demBufferFlag(slot) = 1;
}

inline void fillDegree(int slot, int16_t metres, bool image)
{
    uint8_t* b = demBuffer(slot);
    const auto u = static_cast<uint16_t>(metres);
    for (size_t i = 0; i < static_cast<size_t>(kDegreeTileSamples) * kDegreeTileSamples; ++i) {
        // The flag tells the byte order: 1600 is 0x0640, stored as 06 40 for an image and as 40 06
        // otherwise.
        b[2 * i] = static_cast<uint8_t>(image ? u >> 8 : u & 0xFF);
        b[2 * i + 1] = static_cast<uint8_t>(image ? u & 0xFF : u >> 8);
    }
    demBufferFlag(slot) = image;
}

inline int bufferFor(int32_t set, int32_t x, int32_t y)
{
    // Held over both calls, so no other thread can allocate the same tile in between.
    EngineGuard pool(poolLock);
    const int found = findDemBuffer(0, x, y, set);
    return found >= 0 ? found : allocDemBuffer(x, y, set, 0);
}

inline int bufferAt(int32_t set, double lat, double lon)
{
    return bufferFor(set, elevationColumnSpot(set, lon).tileColumn, elevationRowSpot(set, lat).tileRow);
}

} // namespace terrakit::elevation_buffers
