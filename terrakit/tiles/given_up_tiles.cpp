/*
 * Keeps one set of tile keys for the whole process, guarded by a mutex together with the failure
 * to be said. The first mark after a forget stores its failure, which takeGivenUpFailure hands out
 * once; later marks add their keys but no failure. Forgetting clears both and leaves the last tick
 * as it was.
 */
#include "terrakit/tiles/given_up_tiles.h"

#include <atomic>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/win/sync.h"

namespace terrakit {
namespace {

using GivenUpKey = std::tuple<int32_t, int32_t, int32_t, uint8_t>;

struct GivenUp {
    std::mutex mutex; // guards the keys and the failure
    std::set<GivenUpKey> keys;
    // Said already since the marks were last forgotten.
    bool said = false;
    std::optional<TileFailure> toSay;
    std::atomic<uint64_t> lastTick{0};
};

GivenUp& givenUp()
{
    static GivenUp state;
    return state;
}

} // namespace

void markTileGivenUp(const TileRequest& request, const TileFailure& failure)
{
    GivenUp& state = givenUp();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.keys.insert({request.tileSet, request.x, request.y, request.zone});
        if (!std::exchange(state.said, true))
            state.toSay = failure;
    }
    // Written after the key is in the set, so whoever sees the new tick also finds the tile there.
    state.lastTick = win::GetTickCount64();
}

bool isTileGivenUp(int32_t tileSet, int32_t x, int32_t y, uint8_t zone)
{
    std::lock_guard<std::mutex> lock(givenUp().mutex);
    return givenUp().keys.count({tileSet, x, y, zone}) > 0;
}

void forgetGivenUpTiles()
{
    std::lock_guard<std::mutex> lock(givenUp().mutex);
    givenUp().keys.clear();
    givenUp().said = false;
    givenUp().toSay.reset();
}

uint64_t lastTileGivenUp() { return givenUp().lastTick.load(); }

std::optional<TileFailure> takeGivenUpFailure()
{
    std::lock_guard<std::mutex> lock(givenUp().mutex);
    return std::exchange(givenUp().toSay, std::nullopt);
}

} // namespace terrakit
