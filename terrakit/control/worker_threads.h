#pragma once
// The engine's worker threads (manager, race tracking, GPS, agent, idle, 3-D model) and their
// job events. Each worker waits for its events with quitEvent first, so a set quitEvent ends it
// before any further job starts; stopping is cooperative (cancel flags, quitEvent, join).
#include <functional>

#include "platform/win/sync.h"

namespace terrakit {

// All manual-reset, created not signalled.
struct WorkerEvents {
    win::Event quitEvent{true};
    win::Event downloadStopEvent{true};
    win::Event networkJobEvent{true};
    win::Event spotJobEvent{true};
    win::Event downloadWakeEvent{true};
    win::Event gpsJobEvent{true};
    win::Event agentJobEvent{true};
    win::Event indexConvertEvent{true};
    win::Event idleEvent{true};
    win::Event gen3dJobEvent{true};
    win::Event gen3dCancelEvent{true};
};

// The events of the running workers; nullptr before InitThreads and after they stopped.
WorkerEvents* workerEvents();

// Creates the events and starts the six workers. On failure asks the host for the message box
// "Fatal Error: Unable to start threads!" and answers false. A second call while the workers
// run answers true and starts nothing.
bool InitThreads();

// Sets the cancel flags and quitEvent and joins every worker. Answers true when all ended within
// one second. The late ones get one further generous wait together; a worker still running after
// it is logged and left running with its events: nothing it can reach is freed. Does nothing
// when none runs.
bool stopWorkerThreads();

// The workers still running, those left running by a stop among them (the ones that have ended
// since are joined first).
int runningWorkerCount();

#ifdef MW_TEST_HOOKS
// Test seam: called on the worker thread with the job's name right before each job runs.
void setJobObserver(std::function<void(const char* job)> observer);
#endif

} // namespace terrakit
