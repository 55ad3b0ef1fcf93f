#pragma once
// The engine's stop. The start sequence (initialize) and the full shutdown are built with the
// engine start-up; the control shell only needs the stop. Whether the engine runs is
// paintState.engineReady (view/master.h), which painting reads as well.

namespace terrakit {

// Stops the engine when the control window goes. The worker threads are stopped whenever they
// run, also after a start that failed half-way (such threads would otherwise outlive the window
// and the library they run in).
void shutdownEngine();

} // namespace terrakit
