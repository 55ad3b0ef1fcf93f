#include "terrakit/control/worker_jobs.h"

namespace terrakit {

// Placeholder for the simulation until it is built.
void runAgentSimulation(const std::string& /*layerPath*/, const AgentJob& /*job*/) { }

} // namespace terrakit
