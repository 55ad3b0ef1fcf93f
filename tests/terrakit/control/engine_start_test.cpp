// The engine's start and stop as the host drives them: initLogFile, then initialize through the
// dispatch interface, then the control's window going.
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "terrakit/analysis/network_reduce.h"
#include "terrakit/control/engine_lifecycle.h"
#include "terrakit/core/log.h"
#include "terrakit/core/name_lookup.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"
#include "tests/terrakit/analysis/network_fixture.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

constexpr com::DISPID kInitialize = 63;
constexpr com::DISPID kInitLogFile = 67;

// Threads and open files of this process, counted as the system lists them.
int entriesIn(const char* folder)
{
    int count = 0;
    if (DIR* entries = opendir(folder)) {
        while (dirent* entry = readdir(entries))
            count += entry->d_name[0] != '.';
        closedir(entries);
    }
    return count;
}

// The system's name of the thread listed as task ("" once it has gone).
std::string threadName(const std::string& task)
{
    std::ifstream comm("/proc/self/task/" + task + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The process's threads but the name lookups': a lookup runs on by itself and ends on its own
// when its answer comes, a moment after the connection that asked has taken it.
int threadCount()
{
    int count = 0;
    if (DIR* entries = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(entries))
            count += entry->d_name[0] != '.' && threadName(entry->d_name) != terrakit::kNameLookupThreadName;
        closedir(entries);
    }
    return count;
}

// Waits until no lookup an earlier test started still holds its descriptor (a lookup ends when the
// resolver answers, at once on the test machine but for the names a test holds back).
bool earlierLookupsHaveEnded()
{
    constexpr auto kPatience = std::chrono::seconds(60);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (terrakit::nameLookupThreadsUnderWay() > 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class EngineStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A thread started and joined first: a sanitizer starts its own helper thread with the
        // process's first thread, which would otherwise be counted against the engine.
        std::thread([] {}).join();
        ASSERT_TRUE(earlierLookupsHaveEnded()) << "a name lookup of an earlier test never ended";
        threadsBefore_ = threadCount();
        host_ = std::make_unique<shelltest::ControlHost>();
        Bstr log(dir_.file("Mapwright.log"));
        com::ScopedVariant result;
        ASSERT_EQ(host_->call(kInitLogFile, {log.arg()}, result.get()), com::S_OK);
        ASSERT_EQ(result->i2, 0);
        std::filesystem::create_directory(dir_.file("maps"));
        std::filesystem::create_directory(dir_.file("dem"));
    }
    void TearDown() override
    {
        host_.reset();
        setUseDXT1(true);
    }

    int16_t initialize(const std::string& mapFolder, int16_t memPercent = 10)
    {
        Bstr maps(mapFolder), log(dir_.file("unused.log")), dem(dir_.file("dem") + "/");
        com::ScopedVariant result;
        EXPECT_EQ(
            host_->call(kInitialize,
                {Variant::fromI2(memPercent), maps.arg(), log.arg(), dem.arg(), Variant::fromI4(16)}, result.get()),
            com::S_OK);
        return result->i2;
    }
    std::string log() { return shelltest::readFile(dir_.file("Mapwright.log")); }

    shelltest::ScratchDir dir_;
    std::unique_ptr<shelltest::ControlHost> host_;
    int threadsBefore_ = 0;
};

TEST_F(EngineStart, TheEngineStartsInItsOrderAndStopsWithTheWindow)
{
    ASSERT_EQ(initialize(dir_.file("maps")), 2) << log();
    EXPECT_TRUE(paintState.engineReady.load());
    EXPECT_TRUE(downloadThreadsRunning());
    EXPECT_TRUE(poolReady() || poolSize() > 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("maps/MapIndex.dat")));
    EXPECT_GT(threadCount(), threadsBefore_);
    EXPECT_TRUE(win::AcceptsDroppedFiles(host_->window)) << "files dropped on the map open";

    std::string text = log();
    EXPECT_EQ(text.rfind("Mapwright 5.800 Log Begin\n", 0), 0u);
    size_t at = 0;
    for (const char* step : {"Terrakit.ocx, Initialize...\n", "Initializing Winsock\n", "Initializing Memory Pool\n",
             "Initializing Threads\n", "Initializing Index File\n", "Initialization Complete\n\n"}) {
        size_t found = text.find(step, at);
        EXPECT_NE(found, std::string::npos) << "in order: " << step;
        at = found == std::string::npos ? at : found;
    }

    EXPECT_EQ(initialize(dir_.file("maps")), -1) << "a second start touches nothing";
    EXPECT_TRUE(paintState.engineReady.load());

    host_->close();
    EXPECT_FALSE(paintState.engineReady.load());
    EXPECT_FALSE(downloadThreadsRunning());
    EXPECT_EQ(view.width, 0) << "the window's size goes with the window";
    EXPECT_EQ(view.height, 0);
    EXPECT_EQ(threadCount(), threadsBefore_) << "no thread outlives the window";
}

// The stop asks the workers to cancel a network build; once they have ended, a network reduced
// afterwards (by a later start's build, or on its own) is not found cancelled.
TEST_F(EngineStart, ANetworkReducedAfterTheEngineStopsIsNotCancelled)
{
    ASSERT_EQ(initialize(dir_.file("maps")), 2) << log();
    host_->close();
    terrakit::testing::HandGraph g({{0, 0}, {100, 0}});
    g.link(0, 1, {{50, 0}});
    g.link(0, 1, {{50, 5}});
    EXPECT_TRUE(parallelReduce(g.graph, g.node(0), 10)) << "two edges five metres apart merge";
    EXPECT_EQ(g.node(0).degree, 1);
}

TEST_F(EngineStart, AFailedStartStopsWhatItStarted)
{
    // The tile store cannot be made in a folder that does not exist: the last step fails, after
    // the threads have started.
    EXPECT_EQ(initialize(dir_.file("no/such/folder")), -1);
    EXPECT_FALSE(paintState.engineReady.load());
    EXPECT_FALSE(downloadThreadsRunning());
    EXPECT_EQ(threadCount(), threadsBefore_);
    EXPECT_NE(log().find("Initializing Index File\n"), std::string::npos);

    // And the engine can be started afterwards.
    EXPECT_EQ(initialize(dir_.file("maps")), 2);
}

#ifdef MW_TEST_HOOKS
int openFileCount() { return entriesIn("/proc/self/fd"); }

TEST_F(EngineStart, AFailureAtAnyStepLeavesNoThreadAndNoOpenFile)
{
    // One good start and stop first, so that what lives once per process (the TLS library's
    // tables, the cursor table) is there before the counting starts.
    ASSERT_EQ(initialize(dir_.file("maps")), 2) << log();
    host_.reset();
    host_ = std::make_unique<shelltest::ControlHost>();
    const int threads = threadCount(), files = openFileCount();

    const struct {
        StartStep step;
        const char* name;
    } steps[] = {{StartStep::catalogue, "catalogue"}, {StartStep::network, "network"}, {StartStep::device, "device"},
        {StartStep::surfaces, "surfaces"}, {StartStep::pool, "pool"}, {StartStep::threads, "threads"},
        {StartStep::indexFile, "index file"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        test_hooks::failNextStartAt(s.step);
        EXPECT_EQ(initialize(dir_.file("maps")), -1);
        EXPECT_FALSE(paintState.engineReady.load());
        EXPECT_FALSE(engineResourcesStarted());
        EXPECT_FALSE(downloadThreadsRunning());
        EXPECT_EQ(threadCount(), threads);
        EXPECT_EQ(openFileCount(), files);
    }
    EXPECT_EQ(initialize(dir_.file("maps")), 2) << "a start after the failures works";
}
#endif

TEST_F(EngineStart, ANegativeMemoryShareSwitchesDxt1Off)
{
    ASSERT_EQ(initialize(dir_.file("maps"), -1), 2);
    EXPECT_FALSE(useDXT1());
}

} // namespace
