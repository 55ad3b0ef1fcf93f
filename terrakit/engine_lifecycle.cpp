/*
 * Stops the worker threads first, then marks the engine as not ready.
 */
#include "terrakit/engine_lifecycle.h"

#include "terrakit/worker_threads.h"

namespace terrakit {

std::atomic<bool> engineReady{false};

void shutdownEngine()
{
    stopWorkerThreads();
    engineReady = false;
}

} // namespace terrakit
