#pragma once
// State of the GPS jobs that the host polls while a transfer or a save runs.
#include <atomic>
#include <cstdint>

namespace terrakit {

// 0 to 99 while a transfer or a GPX/TCX save runs, 100 when done, negative transfer codes.
// Written without a lock by the one thread doing the work; the host only reads it.
extern std::atomic<int16_t> xferProgress;

} // namespace terrakit
