/*
 * Starts the real worker threads, wakes them through their events and checks which jobs start and
 * how the threads stop. JobWatch hooks the point where a worker starts a job, so a test can count
 * the starts, or park a worker there while it queues more work or asks for the stop. The usual
 * order is the watch first, then InitThreads, a request, waitFor, and a stop through
 * stopWorkerThreads or the closing host. Job records, flags, the tile index and the paint state
 * are globals that the workers share with the tests.
 */
#include "terrakit/control/worker_threads.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <thread>

#include "platform/port/safe_file.h"

#include "terrakit/control/guarded.h"
#include "terrakit/control/job_requests.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/master.h"

#include "tests/support/control_host.h"

using namespace terrakit;
using com::Variant;

#ifdef MW_TEST_HOOKS
namespace {

// Counts the jobs each worker starts and can hold the next one until released.
class JobWatch {
public:
    // The observer runs on the worker's thread. It records the start and notifies before it waits,
    // so waitFor also sees a job that is being held. The wait gives up the mutex, which lets the
    // test call the other methods meanwhile.
    JobWatch()
    {
        setJobObserver([this](const char* job) {
            std::unique_lock<std::mutex> lock(mutex_);
            started_.push_back(job);
            changed_.notify_all();
            changed_.wait(lock, [&] { return !holding_; });
        });
    }
    // A held worker is let go first, since it waits on members that are about to be destroyed.
    ~JobWatch()
    {
        release();
        setJobObserver(nullptr);
    }
    // Must come before the request: a worker already past the observer is not stopped. It parks
    // whichever worker starts a job next.
    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    // The flag stays down, so later jobs run straight through until hold() is called again.
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Waits until `job` has started `times` times; false after five seconds.
    bool waitFor(const std::string& job, int times)
    {
        // Starts are totalled from construction, not from the last wait: after waiting for 1, the
        // next start of the same worker is awaited with 2. A start that came before the call
        // counts too.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return count(job) >= times; });
    }
    // An exact count is final only once the threads have stopped; before that another start may
    // still come.
    int started(const std::string& job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count(job);
    }

private:
    // Takes no lock itself: callers already hold mutex_, which cannot be locked twice by one
    // thread.
    int count(const std::string& job) const { return int(std::count(started_.begin(), started_.end(), job)); }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    bool holding_ = false;
};

// The path is the fourth of six arguments. The fifth is 0 for a job request and -1, COM's true,
// for the cancel request in the last test.
std::vector<Variant> makeGraphArgs(const shelltest::Bstr& path, int16_t showConstruction = 0)
{
    return {Variant::fromI4(10), Variant::fromI4(20), Variant::fromI4(30), path.arg(),
        Variant::fromI2(showConstruction), Variant::fromI2(0)};
}

TEST(WorkerThreads, StartTakeAJobAndAllStopWhenTheControlIsDestroyed)
{
    JobWatch watch;
    shelltest::ControlHost host;
    ASSERT_TRUE(InitThreads());
    EXPECT_EQ(runningWorkerCount(), 6);

    shelltest::Bstr path("/data/trails.tgf");
    com::ScopedVariant result;
    // S_OK says only that the call went through. Whether the job was taken is in the result: 0
    // here, -1 when no worker runs.
    ASSERT_EQ(host.call(15, makeGraphArgs(path), result.get()), com::S_OK);
    EXPECT_EQ(result->i2, 0);
    EXPECT_TRUE(watch.waitFor("ManagerThread", 1));
    EXPECT_EQ(networkJob.snapshot().graphFilePath, "/data/trails.tgf");
    workerEvents()->idleEvent.set();
    EXPECT_TRUE(watch.waitFor("IdleThread", 1));

    host.close();
    EXPECT_EQ(workerEvents(), nullptr);
    EXPECT_EQ(runningWorkerCount(), 0);
}

TEST(WorkerThreads, AllStopWithinASecond)
{
    // With no job requested, the true result says that the idle workers ended within the stop's
    // own bound.
    ASSERT_TRUE(InitThreads());
    EXPECT_TRUE(stopWorkerThreads());
    EXPECT_EQ(runningWorkerCount(), 0);
}

// Slow by design: the stop gives a stuck worker its whole bound before leaving it.
TEST(WorkerThreads, AWorkerStuckPastTheStopIsCountedUntilItEndsAndIsJoined)
{
    JobWatch watch;
    shelltest::ControlHost host;
    ASSERT_TRUE(InitThreads());
    watch.hold();
    networkJob.request(NetworkJob{"/a.tgf"}, workerEvents()->networkJobEvent);
    ASSERT_TRUE(watch.waitFor("ManagerThread", 1));
    // The manager is parked in the observer, so it outlasts the stop and is the one of six workers
    // still counted.
    EXPECT_FALSE(stopWorkerThreads());
    EXPECT_EQ(runningWorkerCount(), 1);
    watch.release();
    while (runningWorkerCount() != 0)
        std::this_thread::yield();
}

TEST(WorkerThreads, QuitWinsOverAPendingJob)
{
    JobWatch watch;
    shelltest::ControlHost host;
    ASSERT_TRUE(InitThreads());
    WorkerEvents* events = workerEvents();
    watch.hold();
    networkJob.request(NetworkJob{"/a.tgf"}, events->networkJobEvent);
    ASSERT_TRUE(watch.waitFor("ManagerThread", 1));
    // A second request while the first runs, and then the stop: the stop must win.
    networkJob.request(NetworkJob{"/b.tgf"}, events->networkJobEvent);
    bool stoppedInTime = false;
    // The stop blocks until the workers end, and the manager cannot end before release(), so the
    // stop needs its own thread.
    std::thread stopper([&] { stoppedInTime = stopWorkerThreads(); });
    // Releasing before quitEvent is set could let the manager start /b.tgf first. Once it is set,
    // the manager finds both the job and the quit waiting, and a count of 1 shows which it chose.
    while (!events->quitEvent.isSet())
        std::this_thread::yield();
    watch.release();
    stopper.join();
    EXPECT_TRUE(stoppedInTime);
    EXPECT_EQ(watch.started("ManagerThread"), 1);
}

TEST(WorkerThreads, ARequestDuringAJobRunsOnceMoreAfterIt)
{
    JobWatch watch;
    ASSERT_TRUE(InitThreads());
    WorkerEvents* events = workerEvents();
    watch.hold();
    networkJob.request(NetworkJob{"/first.tgf"}, events->networkJobEvent);
    ASSERT_TRUE(watch.waitFor("ManagerThread", 1));
    // The manager is still held in the first job, so this wake must be kept until it waits again.
    networkJob.request(NetworkJob{"/second.tgf"}, events->networkJobEvent);
    watch.release();
    EXPECT_TRUE(watch.waitFor("ManagerThread", 2));
    EXPECT_TRUE(stopWorkerThreads());
    // Read after the stop, so a third start would have been counted as well.
    EXPECT_EQ(watch.started("ManagerThread"), 2);
}

TEST(WorkerThreads, AConversionRequestDuringAConversionRunsOnceMoreAfterIt)
{
    JobWatch watch;
    ASSERT_TRUE(InitThreads());
    WorkerEvents* events = workerEvents();
    watch.hold();
    events->indexConvertEvent.set();
    ASSERT_TRUE(watch.waitFor("ManagerThread", 1));
    // Conversions carry no job record, just the event. The first signal must be used up when the
    // job starts, or this one would merge with it and be lost.
    events->indexConvertEvent.set();
    watch.release();
    EXPECT_TRUE(watch.waitFor("ManagerThread", 2));
    EXPECT_TRUE(stopWorkerThreads());
    EXPECT_EQ(watch.started("ManagerThread"), 2);
}

// A store of the older index format: one record (custom server 2, third level) and its blob.
void writeOldIndexStore(const shelltest::ScratchDir& dir)
{
    // The numbers are little-endian and small enough for their lowest byte, so the other bytes
    // stay zero. The size of 64 must match the length the blob is padded to below.
    std::string record(24, '\0');
    record[0] = 1;   // x
    record[4] = 2;   // y
    record[16] = 64; // size
    record[20] = char(103);
    record[21] = 2;
    testing_support::writeFile(dir.file("MapIndex.dat"), "INDEX32" + record);
    std::string blob = "BEGIN TILE x=1 y=2 ";
    blob.resize(64, '#');
    testing_support::writeFile(dir.file("Maps0.dat"), blob);
}

TEST(WorkerThreads, AnOldStoreIndexIsConvertedOnTheManagerThreadWithItsProgressOnTheMap)
{
    struct Row {
        const char* name;
        long long writeBudget; // -1: the disk has room
        bool converted;
        const char* progressText;
    };
    const Row rows[] = {
        {"converted", -1, true, ""},
        {"disk full", 40, false, "convertIndexFile: Unable to write index entries (0/1)"},
    };
    ASSERT_TRUE(initTileSetCatalog());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shelltest::ScratchDir dir;
        writeOldIndexStore(dir);
        JobWatch watch;
        // The manager must be running and the write limit set before initIndexFile, which wakes
        // the conversion as soon as it meets the old format.
        ASSERT_TRUE(InitThreads());
        port::SafeFileWriter::injectFailureAfterBytes(row.writeBudget);
        setMapDataDir(dir.path());
        ASSERT_TRUE(initIndexFile());
        ASSERT_TRUE(watch.waitFor("ManagerThread", 1));
        // Joining the manager waits for the conversion it started.
        EXPECT_TRUE(stopWorkerThreads());
        // Lifted only after the join, when the conversion can no longer be writing.
        port::SafeFileWriter::injectFailureAfterBytes(-1);

        // A failed conversion leaves the tile unfound, the conversion pending and the error text
        // on the map; a finished one turns all three round.
        EXPECT_EQ(isTileOnDisk(115, 1, 2, 0), row.converted);
        EXPECT_EQ(indexConvertPending(), !row.converted);
        {
            EngineGuard lock(sceneLock);
            EXPECT_EQ(paintState.indexConverting, !row.converted);
            EXPECT_EQ(paintState.progressText, row.progressText);
        }
        // The index files and the paint state are global, so they are cleared before the next row
        // opens its own folder.
        closeIndexFiles();
        resetPaintState();
    }
    setIndexConversionWake(nullptr);
    setIndexConversionProgress(nullptr);
}

TEST(WorkerThreads, SimulationWithoutANetworkLayerLeavesSimTimeAtMinusOne)
{
    JobWatch watch;
    shelltest::ControlHost host;
    ASSERT_TRUE(InitThreads());
    // A marker other than -1, so that the wait below ends only when the value has really been
    // written. It polls 500 times at 10 ms, about five seconds.
    jobFlags.simTime = 5;
    ASSERT_EQ(host.call(40, {Variant::fromI2(0), Variant::fromI4(3600)}), com::S_OK);
    ASSERT_TRUE(watch.waitFor("AgentThread", 1));
    for (int i = 0; i < 500 && jobFlags.simTime.load() != -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(jobFlags.simTime.load(), -1);
    EXPECT_EQ(agentJob.snapshot().simTotalTime, 3600);
}

TEST(WorkerThreads, AFaultInAJobIsLoggedWithTheThreadsNameAndTheThreadServesOn)
{
    shelltest::ScratchDir dir;
    ASSERT_TRUE(initLogFile(dir.file("jobs.log")));
    JobWatch watch;
    ASSERT_TRUE(InitThreads());
    // Set before the wake so that the first job meets the fault; the second start shows that the
    // thread survived it.
    injectFaultIn("GPSThread");
    workerEvents()->gpsJobEvent.set();
    ASSERT_TRUE(watch.waitFor("GPSThread", 1));
    workerEvents()->gpsJobEvent.set();
    ASSERT_TRUE(watch.waitFor("GPSThread", 2));
    EXPECT_TRUE(stopWorkerThreads());
    closeLogFile();
    EXPECT_NE(shelltest::readFile(dir.file("jobs.log")).find("GPSThread"), std::string::npos);
}

TEST(WorkerThreads, JobRequestsWithoutARunningEngineAreRefused)
{
    // InitThreads is not called, so there is no worker to take the job.
    shelltest::ControlHost host;
    shelltest::Bstr path("/data/trails.tgf");
    com::ScopedVariant result;
    ASSERT_EQ(host.call(15, makeGraphArgs(path), result.get()), com::S_OK);
    EXPECT_EQ(result->i2, -1);
    // The cancel request needs no worker.
    ASSERT_EQ(host.call(15, makeGraphArgs(path, -1), result.get()), com::S_OK);
    EXPECT_EQ(result->i2, 0);
    EXPECT_TRUE(jobFlags.graphCancel.load());
}

} // namespace
#endif
