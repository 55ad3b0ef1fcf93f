#include "terrakit/control/worker_jobs.h"

namespace terrakit {

// Placeholders for the trail network, race tracking, the simulation and the
// 3-D view until those subsystems are built.
void runNetworkBuild(const NetworkJob& /*job*/) { }
void LoadSpotEventList(const std::string& /*prefix*/) { }
void LoadSpotEvent(const std::string& /*prefix*/) { }
void runAgentSimulation(const std::string& /*layerPath*/, const AgentJob& /*job*/) { }
void run3dModelJob() { }

} // namespace terrakit
