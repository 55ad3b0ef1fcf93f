#include "terrakit/control/worker_jobs.h"

namespace terrakit {

// Placeholders: the issues that build the trail network, the tile index, race tracking, the GPS
// transfers, the simulation and the 3-D view replace each body.
void runNetworkBuild(const NetworkJob& /*job*/) { }
void convertIndexFile() { }
void LoadSpotEventList(const std::string& /*prefix*/) { }
void LoadSpotEvent(const std::string& /*prefix*/) { }
void runGpsJob() { }
void runAgentSimulation(const std::string& /*layerPath*/, const AgentJob& /*job*/) { }
void run3dModelJob() { }

} // namespace terrakit
