/*
 * Keeps the next free turn of each silent host in one map, shared by all threads under one mutex.
 * noteHostSilent makes an entry, takeHostTurn moves it on, and noteHostAnswered erases it, which
 * frees the host from waiting. retryDelayAfter stands apart and keeps no state.
 */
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
// At most eight requests a second to a server of elevation tiles that does not answer.
constexpr uint64_t kSilentHostSpacingMs = 125;

struct HostTurns {
    std::mutex mutex;
    std::map<std::string, uint64_t> nextTurn; // tick of each silent host's next free turn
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
    // Doubling stops at the cap, so a large count cannot overflow: 3 failures give 4000 ms, 7
    // reach 64000 and are cut to 60000.
    for (int n = 1; n < failures && delay < kLongestRetryMs; ++n)
        delay *= 2;
    return std::min(delay, kLongestRetryMs);
}

uint64_t takeHostTurn(const std::string& host)
{
    HostTurns& turns = hostTurns();
    std::lock_guard<std::mutex> lock(turns.mutex);
    const auto silent = turns.nextTurn.find(host);
    if (silent == turns.nextTurn.end())
        return 0;
    const uint64_t now = win::GetTickCount64();
    // Two threads asking at tick 1000 with the next turn at 1050 wait 50 and 175 ms.
    const uint64_t turn = std::max(now, silent->second);
    silent->second = turn + kSilentHostSpacingMs;
    return turn - now;
}

void noteHostAnswered(const std::string& host)
{
    HostTurns& turns = hostTurns();
    std::lock_guard<std::mutex> lock(turns.mutex);
    turns.nextTurn.erase(host);
}

void noteHostSilent(const std::string& host)
{
    HostTurns& turns = hostTurns();
    std::lock_guard<std::mutex> lock(turns.mutex);
    uint64_t& next = turns.nextTurn[host];
    // Turns already handed out stay taken: a further failure never moves the next turn back.
    next = std::max(next, win::GetTickCount64() + kSilentHostSpacingMs);
}

} // namespace terrakit
