#pragma once
// Whether the engine runs, and its stop. The start sequence (initialize) and the full shutdown
// are built with the engine start-up; the control shell only needs the flag and the stop.
#include <atomic>

namespace terrakit {

// True from a successful initialize until the control window is destroyed.
extern std::atomic<bool> engineReady;

// Stops the engine when the control window goes. The worker threads are stopped whenever they
// run, also after a start that failed half-way (such threads would otherwise outlive the window
// and the library they run in).
void shutdownEngine();

} // namespace terrakit
