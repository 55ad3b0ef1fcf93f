/*
 * Holds the single definition of the GPS progress value, 0 until a job writes it.
 */
#include "terrakit/core/gps_job_state.h"

namespace terrakit {

std::atomic<int16_t> xferProgress{0};

} // namespace terrakit
