#include "terrakit/control/worker_jobs.h"

namespace terrakit {

// Placeholders for race tracking, the simulation and the 3-D view until those subsystems are
// built.
void LoadSpotEventList(const std::string& /*prefix*/) { }
void LoadSpotEvent(const std::string& /*prefix*/) { }
void runAgentSimulation(const std::string& /*layerPath*/, const AgentJob& /*job*/) { }
void run3dModelJob() { }

} // namespace terrakit
