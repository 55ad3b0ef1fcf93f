#include "terrakit/control/engine_lifecycle.h"

#include "terrakit/control/worker_threads.h"

namespace terrakit {

std::atomic<bool> engineReady{false};

void shutdownEngine()
{
    stopWorkerThreads();
    engineReady = false;
}

} // namespace terrakit
