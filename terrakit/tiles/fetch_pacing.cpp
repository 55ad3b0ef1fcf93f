#include "terrakit/tiles/fetch_pacing.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/win/sync.h"

#include "terrakit/tiles/tile_catalog.h"

namespace terrakit {
namespace {

constexpr uint64_t kFirstRetryMs = 1000;
constexpr uint64_t kLongestRetryMs = 60000;
// At most eight requests a second to one server of elevation tiles.
constexpr uint64_t kHostSpacingMs = 125;

struct HostTurns {
    std::mutex mutex;
    std::map<std::string, uint64_t> nextTurn; // tick of each host's next free turn
};

HostTurns& hostTurns()
{
    static HostTurns turns;
    return turns;
}

} // namespace

bool isPacedTileSet(int32_t tileSet) { return isElevationTileSet(tileSet); }

uint64_t retryDelayAfter(int failures)
{
    uint64_t delay = kFirstRetryMs;
    for (int n = 1; n < failures && delay < kLongestRetryMs; ++n)
        delay *= 2;
    return std::min(delay, kLongestRetryMs);
}

uint64_t takeHostTurn(const std::string& host)
{
    HostTurns& turns = hostTurns();
    std::lock_guard<std::mutex> lock(turns.mutex);
    const uint64_t now = win::GetTickCount64();
    uint64_t& next = turns.nextTurn[host];
    const uint64_t turn = std::max(now, next);
    next = turn + kHostSpacingMs;
    return turn - now;
}

} // namespace terrakit
