#include "app/trackwin/fill_pace.h"

#include <algorithm>

namespace mapwright {
namespace {

// More rows than a screen of the list shows, however tall the window.
constexpr int32_t kFirstScreenRows = 100;
// A slice of work between two pauses: short enough that a key or a click is answered without a
// wait the user notices, long enough that the pauses cost little.
constexpr std::chrono::milliseconds kWorkSlice{15};
// Each time rows reach the list view it lays out every row it holds, the new ones in memory it
// touches for the first time: a step of more rows than this would hold the thread too long.
constexpr int32_t kMostRowsAStep = 1 << 16;
// The clock is read once this many rows, not for every row.
constexpr int32_t kRowsBetweenClockReadings = 256;

} // namespace

void FillPace::start(bool paced)
{
    paced_ = paced;
    firstScreenIn_ = false;
    sliceStart_ = Clock::now();
}

bool FillPace::pauseDue(int32_t rowsKept)
{
    if (!paced_)
        return false;
    if (!firstScreenIn_) {
        firstScreenIn_ = rowsKept >= kFirstScreenRows;
        return firstScreenIn_;
    }
    return rowsKept % kRowsBetweenClockReadings == 0 && Clock::now() - sliceStart_ >= kWorkSlice;
}

void FillPace::paused() { sliceStart_ = Clock::now(); }

bool FillPace::listingDue(int32_t rowsKept, int32_t rowsListed)
{
    const int32_t waiting = rowsKept - rowsListed;
    return waiting > 0 && (rowsListed < kFirstScreenRows || waiting >= std::min(rowsListed, kMostRowsAStep));
}

} // namespace mapwright
