#pragma once
// The jobs the worker threads run, by their final names. A job whose subsystem is not built yet
// does nothing.
#include <string>

#include "terrakit/control/job_requests.h"

namespace terrakit {

// Manager thread: builds the trail network of the request and publishes it as a layer.
void runNetworkBuild(const NetworkJob& job);
// Race-tracking thread.
void LoadSpotEventList(const std::string& prefix);
void LoadSpotEvent(const std::string& prefix);
// GPS thread: the job that setGpsJob stored.
void runGpsJob();
// Agent thread: the simulation on the network layer at `layerPath`.
void runAgentSimulation(const std::string& layerPath, const AgentJob& job);
// 3-D model thread: builds the 3-D scene of the current view.
void run3dModelJob();

} // namespace terrakit
