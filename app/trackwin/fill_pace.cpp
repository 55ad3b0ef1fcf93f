#include "app/trackwin/fill_pace.h"

namespace mapwright {
namespace {

// More rows than a screen of the list shows, however tall the window.
constexpr int32_t kFirstScreenRows = 100;
// A slice of work between two pauses: short enough that a key or a click is answered without a
// wait the user notices, long enough that the pauses cost little.
constexpr std::chrono::milliseconds kWorkSlice{15};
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

} // namespace mapwright
