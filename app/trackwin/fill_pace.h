#pragma once
// How the fill of a long track's point list shares the user-interface thread with the user. The
// control sends every point of a track as an event of its own inside one GetTrack call; a fill
// of a long track pauses between slices of that work so that pending messages run: the window
// paints its first screen at once and answers input throughout. The rows kept so far reach the
// list at every pause: the list view's work for them is the rows it shows, however many it holds.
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

private:
    using Clock = std::chrono::steady_clock;
    bool paced_ = false;
    bool firstScreenIn_ = false;
    Clock::time_point sliceStart_;
};

} // namespace mapwright
