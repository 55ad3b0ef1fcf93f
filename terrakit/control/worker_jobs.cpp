#include "terrakit/control/worker_jobs.h"

namespace terrakit {

// Placeholders for the trail network, race tracking and the simulation until those
// subsystems are built.
void runNetworkBuild(const NetworkJob& /*job*/) { }
void LoadSpotEventList(const std::string& /*prefix*/) { }
void LoadSpotEvent(const std::string& /*prefix*/) { }
void runAgentSimulation(const std::string& /*layerPath*/, const AgentJob& /*job*/) { }

} // namespace terrakit
