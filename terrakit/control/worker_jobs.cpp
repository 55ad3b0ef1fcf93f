#include "terrakit/control/worker_jobs.h"

namespace terrakit {

// Placeholders for the trail network, the simulation and the 3-D view until those subsystems
// are built.
void runNetworkBuild(const NetworkJob& /*job*/) { }
void runAgentSimulation(const std::string& /*layerPath*/, const AgentJob& /*job*/) { }
void run3dModelJob() { }

} // namespace terrakit
