#include "terrakit/control/worker_threads.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "terrakit/control/guarded.h"
#include "terrakit/control/job_requests.h"
#include "terrakit/control/worker_jobs.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/master.h"

namespace terrakit {
namespace {

// A stop waits this long for all workers, then once this much longer for the late ones together.
constexpr int kStopBoundMs = 1000;
constexpr int kStragglerBoundMs = 5000;

struct WorkerSet {
    std::unique_ptr<WorkerEvents> events;
    std::vector<std::unique_ptr<win::Thread>> threads;
};

std::atomic<WorkerEvents*> currentEvents{nullptr};
WorkerSet running;
// Workers that never ended and the events they wait on: kept reachable, never freed.
std::vector<WorkerSet>* stragglers = nullptr;

int msLeftUntil(uint64_t deadline)
{
    uint64_t now = win::GetTickCount64();
    return now < deadline ? static_cast<int>(deadline - now) : 0;
}

// Joins the workers left running by an earlier stop that have ended since; a set's events are
// freed with its last thread.
void joinLateFinishers()
{
    if (!stragglers)
        return;
    for (WorkerSet& set : *stragglers)
        std::erase_if(set.threads, [](const std::unique_ptr<win::Thread>& t) { return t->joinFor(0); });
    std::erase_if(*stragglers, [](const WorkerSet& set) { return set.threads.empty(); });
}

#ifdef MW_TEST_HOOKS
std::mutex observerMutex;
std::function<void(const char*)> jobObserver;
#endif

void noteJob(const char* job)
{
#ifdef MW_TEST_HOOKS
    std::function<void(const char*)> observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        observer = jobObserver;
    }
    if (observer)
        observer(job);
#else
    (void)job;
#endif
}

// Runs one job inside the guard, which reports a fault or an exception under the thread's name;
// the thread then goes back to waiting.
template <typename F>
void runJob(const char* context, F&& job)
{
    noteJob(context);
    guarded(context, false, [&] {
        job();
        return true;
    });
}

// The loop of every worker: wait with quitEvent first; 0 when quit ends it, -1 when the wait fails.
template <typename OnJob>
int workerLoop(win::Event& quit, std::initializer_list<win::Event*> jobs, OnJob&& onJob)
{
    prepareThreadForGuards();
    std::vector<win::Event*> waits{&quit};
    waits.insert(waits.end(), jobs.begin(), jobs.end());
    for (;;) {
        int index = -1;
        switch (waits.size()) {
        case 2: index = win::WaitForAny({waits[0], waits[1]}, win::kInfinite); break;
        case 3: index = win::WaitForAny({waits[0], waits[1], waits[2]}, win::kInfinite); break;
        default: return -1;
        }
        if (index == 0)
            return 0;
        if (index < 0)
            return -1;
        onJob(index);
    }
}

int lastNetworkLayer()
{
    for (int i = static_cast<int>(layers.size()) - 1; i >= 0; --i)
        if (layers[static_cast<size_t>(i)].isGraph)
            return i;
    return -1;
}

void managerThread(WorkerEvents& ev)
{
    workerLoop(ev.quitEvent, {&ev.networkJobEvent, &ev.indexConvertEvent}, [&](int index) {
        if (index == 1) {
            // Reset first: a request made while this build runs starts one more build after it.
            ev.networkJobEvent.reset();
            NetworkJob job = networkJob.snapshot();
            runJob("ManagerThread", [&] { runNetworkBuild(job); });
        } else {
            // Reset first: a request made while this conversion runs starts one more after it.
            ev.indexConvertEvent.reset();
            runJob("ManagerThread", [] { convertIndexFile(); });
        }
    });
}

void spotThread(WorkerEvents& ev)
{
    workerLoop(ev.quitEvent, {&ev.spotJobEvent}, [&](int) {
        ev.spotJobEvent.reset();
        SpotJob job = spotJob.snapshot();
        runJob("SPOTThread", [&] {
            if (job.spotJobKind == kSpotFetchEventList)
                LoadSpotEventList(job.spotPrefix);
            else if (job.spotJobKind == kSpotLoadEvent)
                LoadSpotEvent(job.spotPrefix);
        });
    });
}

void gpsThread(WorkerEvents& ev)
{
    workerLoop(ev.quitEvent, {&ev.gpsJobEvent}, [&](int) {
        ev.gpsJobEvent.reset();
        runJob("GPSThread", [] { runGpsJob(); });
    });
}

void agentThread(WorkerEvents& ev)
{
    workerLoop(ev.quitEvent, {&ev.agentJobEvent}, [&](int) {
        ev.agentJobEvent.reset();
        AgentJob job = agentJob.snapshot();
        runJob("AgentThread", [&] {
            std::string path;
            {
                EngineGuard lock(sceneLock);
                int index = lastNetworkLayer();
                if (index >= 0)
                    path = layers[static_cast<size_t>(index)].path;
            }
            if (path.empty()) {
                jobFlags.simTime = -1;
                return;
            }
            jobFlags.simRunning = true;
            runAgentSimulation(path, job);
            jobFlags.simRunning = false;
        });
    });
}

void idleThread(WorkerEvents& ev)
{
    workerLoop(ev.quitEvent, {&ev.idleEvent}, [&](int) {
        ev.idleEvent.reset();
        noteJob("IdleThread");
    });
}

void gen3dThread(WorkerEvents& ev)
{
    workerLoop(ev.quitEvent, {&ev.gen3dJobEvent}, [&](int) {
        ev.gen3dJobEvent.reset();
        runJob("gen3dThread", [] { run3dModelJob(); });
    });
}

struct WorkerEntry {
    const char* name;
    win::ThreadPriority priority;
    void (*body)(WorkerEvents&);
};

constexpr WorkerEntry kWorkers[] = {
    {"ManagerThread", win::ThreadPriority::Normal, managerThread},
    {"SPOTThread", win::ThreadPriority::Normal, spotThread},
    {"GPSThread", win::ThreadPriority::AboveNormal, gpsThread},
    {"AgentThread", win::ThreadPriority::BelowNormal, agentThread},
    {"IdleThread", win::ThreadPriority::Normal, idleThread},
    {"gen3dThread", win::ThreadPriority::Normal, gen3dThread},
};

bool startWorkers()
{
    running.events = std::make_unique<WorkerEvents>();
    WorkerEvents* ev = running.events.get();
    for (const WorkerEntry& worker : kWorkers) {
        auto body = worker.body;
        running.threads.push_back(std::make_unique<win::Thread>(
            worker.name, [body, ev] { body(*ev); }, worker.priority));
        if (!running.threads.back()->joinable())
            return false;
    }
    currentEvents = ev;
    return true;
}

// The store asks for its conversion from wherever it is opened; the map shows its progress.
void installIndexConversionHooks()
{
    setIndexConversionProgress([](const std::string& text) {
        {
            EngineGuard lock(sceneLock);
            paintState.indexConverting = !text.empty();
            paintState.progressText = text;
        }
        Paint(0);
    });
    setIndexConversionWake([] {
        if (WorkerEvents* ev = workerEvents())
            ev->indexConvertEvent.set();
    });
}

} // namespace

WorkerEvents* workerEvents() { return currentEvents.load(); }

bool InitThreads()
{
    if (currentEvents.load())
        return true;
    // A run of the engine starts with downloading not given up, whatever ended an earlier one.
    downloadState().gaveUp = false;
    // -1: an exception, reported by the guard, and no message box.
    int started = guarded("InitThreads", -1, [] { return startWorkers() && startDownloadThreads() ? 1 : 0; });
    if (started == 1)
        installIndexConversionHooks();
    if (started != 1) {
        currentEvents = running.events.get(); // the threads that did start can still be stopped
        if (started == 0)
            hostMessageBox("Fatal Error: Unable to start threads!", MB_ICONERROR);
    }
    return started == 1;
}

bool stopWorkerThreads()
{
    joinLateFinishers();
    if (!running.events)
        return true;
    jobFlags.graphCancel = true;
    jobFlags.gpsAbort = true;
    jobFlags.simStop = true;
    running.events->quitEvent.set();
    running.events->downloadStopEvent.set();
    stopDownloadThreads();

    const uint64_t deadline = win::GetTickCount64() + kStopBoundMs;
    std::vector<size_t> late;
    for (size_t i = 0; i < running.threads.size(); ++i)
        if (!running.threads[i]->joinFor(msLeftUntil(deadline)))
            late.push_back(i);
    const bool allInTime = late.empty();
    const uint64_t lateDeadline = win::GetTickCount64() + kStragglerBoundMs;
    WorkerSet left;
    for (size_t i : late) {
        auto& thread = running.threads[i];
        if (thread->joinFor(msLeftUntil(lateDeadline)))
            continue;
        logPrintf("%s did not stop; it is left running\n", kWorkers[i].name);
        left.threads.push_back(std::move(thread));
    }
    currentEvents = nullptr;
    if (left.threads.empty()) {
        running.events.reset();
        // The stop requests were for the threads that ended; code run after the engine (a
        // network reduced on its own, a later start) must not find its work cancelled.
        jobFlags.graphCancel = false;
        jobFlags.gpsAbort = false;
        jobFlags.simStop = false;
    } else {
        left.events = std::move(running.events);
        if (!stragglers)
            stragglers = new std::vector<WorkerSet>();
        stragglers->push_back(std::move(left));
    }
    running.threads.clear();
    running.events.reset();
    return allInTime;
}

int runningWorkerCount()
{
    joinLateFinishers();
    int n = 0;
    for (auto& thread : running.threads)
        n += thread->finished() ? 0 : 1;
    if (stragglers)
        for (const WorkerSet& set : *stragglers)
            n += static_cast<int>(set.threads.size());
    return n;
}

#ifdef MW_TEST_HOOKS
void setJobObserver(std::function<void(const char* job)> observer)
{
    std::lock_guard<std::mutex> lock(observerMutex);
    jobObserver = std::move(observer);
}
#endif

} // namespace terrakit
