#include "terrakit/control/engine_lifecycle.h"

#include "terrakit/control/worker_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/view/master.h"

namespace terrakit {

void shutdownEngine()
{
    // A worker blocked on a slow server lets go at once instead of waiting out its time-out.
    abortNetwork();
    stopWorkerThreads();
    shutdownNetwork();
    paintState.engineReady = false;
}

} // namespace terrakit
