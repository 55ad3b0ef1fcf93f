#include "terrakit/control/worker_jobs.h"

namespace terrakit {

// Placeholders for the trail network and the simulation until those subsystems are built.
void runNetworkBuild(const NetworkJob& /*job*/) { }
void runAgentSimulation(const std::string& /*layerPath*/, const AgentJob& /*job*/) { }

} // namespace terrakit
