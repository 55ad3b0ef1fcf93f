#pragma once
// A line for every presented frame, for benchmarks that time the map as the user sees it (a
// scripted drag under an X server): with MW_FRAME_LOG naming a file when the engine starts, each
// present appends "<monotonic microseconds> <frames presented so far>". Without it nothing is
// written and nothing is kept.
#include <cstdint>

namespace terrakit {

// Reads MW_FRAME_LOG once; later calls change nothing.
void openFrameLog();
// Called after each present with the engine's count of presented frames.
void logPresentedFrame(int32_t framesPresented);

} // namespace terrakit
