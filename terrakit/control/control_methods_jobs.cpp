// Member bodies that hand work to the worker threads and report on it.
#include <algorithm>
#include <limits>

#include "terrakit/analysis/agent_simulation.h"
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/job_requests.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/core/log.h"
#include "terrakit/model/crash_report.h"
#include "terrakit/model/point_editing.h"

namespace terrakit {
namespace {

constexpr size_t kMaxGraphPath = 255;
// The showConstruction value that cancels the running network build instead of starting one.
constexpr int16_t kCancelGraph = -1;
// A request made while the engine does not run has no worker to take it: it is refused rather
// than answered with a success nothing follows.
constexpr int16_t kEngineNotRunning = -1;

// The commands of startSimulation.
constexpr int16_t kSimulationStart = 0;
constexpr int16_t kSimulationTogglePause = 1;
constexpr int16_t kSimulationStop = 2;

} // namespace

int16_t CTerrakitCtrl::m_makeGraph(int32_t pthresh, int32_t fthresh, int32_t cthresh, const char* filename,
    int16_t showConstruction, int16_t showReduction)
{
    if (showConstruction == kCancelGraph) {
        jobFlags.graphCancel = true;
        return 0;
    }
    WorkerEvents* events = workerEvents();
    if (!events) {
        logPrintf("makeGraph: the engine is not running\n");
        return kEngineNotRunning;
    }
    jobFlags.graphCancel = false;
    // The host polls from now on: it must not read the previous build's end.
    jobFlags.graphProgress = 0;
    purgeDeleted();
    NetworkJob job;
    job.graphFilePath = std::string(filename).substr(0, kMaxGraphPath);
    job.parallelThreshold = pthresh;
    job.faceThreshold = fthresh;
    job.contractionThreshold = cthresh;
    job.showConstruction = showConstruction;
    job.showReduction = showReduction;
    networkJob.request(std::move(job), events->networkJobEvent);
    return 0;
}

int16_t CTerrakitCtrl::m_getGraphProgress() { return jobFlags.graphProgress.load(); }

int16_t CTerrakitCtrl::m_startSimulation(int16_t cmd, int32_t totalTime)
{
    switch (cmd) {
    case kSimulationStart: {
        jobFlags.simStop = false;
        if (jobFlags.simPaused.exchange(false))
            return 0; // the running simulation goes on
        WorkerEvents* events = workerEvents();
        if (!events) {
            logPrintf("startSimulation: the engine is not running\n");
            return kEngineNotRunning;
        }
        agentJob.request(AgentJob{static_cast<double>(totalTime)}, events->agentJobEvent);
        return 0;
    }
    case kSimulationTogglePause: jobFlags.simPaused = !jobFlags.simPaused.load(); return 0;
    case kSimulationStop: jobFlags.simStop = true; return 0;
    default: return 0;
    }
}

void CTerrakitCtrl::m_setSimAnimation(int32_t doPaint, int32_t speed)
{
    simAnimation.simDoPaint = doPaint > 0;
    // Frames fall at least one simulated second apart: a frame due no later than the one being
    // handled would come first again and the simulated time would never advance.
    const int64_t frameSeconds = static_cast<int64_t>(speed) + 1;
    simAnimation.simSpeed =
        static_cast<int32_t>(std::clamp<int64_t>(frameSeconds, 1, std::numeric_limits<int32_t>::max()));
}

int16_t CTerrakitCtrl::m_getSimStatus(
    double* simTime, int32_t* numCount, int32_t* nTrips, int32_t* nFreeAgents, double* tTripTime)
{
    *simTime = jobFlags.simTime.load();
    *numCount = jobFlags.simEncounters.load();
    *nTrips = jobFlags.simFinished.load();
    *nFreeAgents = jobFlags.simFinishedAlone.load();
    *tTripTime = jobFlags.simTotalTripTime.load();
    return 0;
}

int32_t CTerrakitCtrl::m_findTrails(const char*, const char*, const char*, const char*, int32_t, int32_t, int32_t,
    int32_t, int32_t, double, double, double, int32_t, int32_t, int32_t)
{
    return 0;
}

int16_t CTerrakitCtrl::m_sendCrashReport(const char* email, const char* comments)
{
    return static_cast<int16_t>(sendReport(email ? email : "", comments ? comments : ""));
}

} // namespace terrakit
