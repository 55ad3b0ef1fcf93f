#include "terrakit/control/engine_lifecycle.h"

#include "terrakit/control/worker_threads.h"
#include "terrakit/view/master.h"

namespace terrakit {

void shutdownEngine()
{
    stopWorkerThreads();
    paintState.engineReady = false;
}

} // namespace terrakit
