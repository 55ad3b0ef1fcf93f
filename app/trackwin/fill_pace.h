#pragma once
// How the fill of a long track's point list shares the user-interface thread with the user. The
// control sends every point of a track as an event of its own inside one GetTrack call; a fill
// of a long track pauses between slices of that work so that pending messages run: the window
// paints its first screen at once and answers input throughout. The rows reach the list in steps
// that double it while it is short and then add some tens of thousands of rows: the list view
// lays out all its rows each time rows reach it.
#include <chrono>
#include <cstdint>

namespace mapwright {

class FillPace {
public:
    // A fill starts; one that is not paced (a short track) never pauses.
    void start(bool paced);
    // After each row kept: true when the fill pauses now (its first screen is in, or a slice of
    // work is done).
    bool pauseDue(int32_t rowsKept);
    // The fill has paused: its next slice starts now.
    void paused();
    // Whether a pause hands the rows kept so far to the list: the first screen, then each time
    // as many rows wait as the list holds, or a step's worth.
    static bool listingDue(int32_t rowsKept, int32_t rowsListed);

private:
    using Clock = std::chrono::steady_clock;
    bool paced_ = false;
    bool firstScreenIn_ = false;
    Clock::time_point sliceStart_;
};

} // namespace mapwright
