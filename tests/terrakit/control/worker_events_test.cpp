// Events raised off the UI thread travel as posted WM_WORKEREVENT records: each must reach the
// host on the UI thread, in the order its thread raised it, and be freed exactly once (ASan
// watches the records and their texts), also when the window goes with records still queued.
#include <gtest/gtest.h>
#include <thread>

#include "terrakit/core/events.h"

#include "tests/support/control_host.h"

using namespace terrakit;

namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 10000;

void raiseNumbered(int thread, int count)
{
    for (int i = 0; i < count; ++i)
        raise(EventId::returnMakeNetworkMessage, "thread " + std::to_string(thread), double(thread * count + i));
}

std::vector<std::thread> startRaisers(int count)
{
    std::vector<std::thread> raisers;
    for (int t = 0; t < kThreads; ++t)
        raisers.emplace_back(raiseNumbered, t, count);
    return raisers;
}

TEST(WorkerEvents, EveryEventOfFourThreadsArrivesOnTheUiThreadInThreadOrder)
{
    shelltest::ControlHost host;
    auto raisers = startRaisers(kPerThread);
    std::vector<shelltest::RecordingSink::Fired> received;
    for (int idle = 0; received.size() < size_t(kThreads * kPerThread) && idle < 200;) {
        idle = win::PumpMessagesFor(50) ? 0 : idle + 1;
        auto batch = host.sink.take();
        received.insert(received.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    }
    for (auto& r : raisers)
        r.join();

    ASSERT_EQ(received.size(), size_t(kThreads * kPerThread));
    std::vector<int> next(kThreads, 0);
    for (const auto& event : received) {
        ASSERT_TRUE(event.onUiThread);
        ASSERT_EQ(event.id, static_cast<int>(EventId::returnMakeNetworkMessage));
        int thread = std::stoi(std::get<std::string>(event.args[0]).substr(7));
        ASSERT_EQ(std::get<double>(event.args[1]), double(thread * kPerThread + next[thread])) << "thread " << thread;
        ++next[thread];
    }
}

TEST(WorkerEvents, RecordsStillQueuedWhenTheWindowGoesAreFreedAndNeverFired)
{
    shelltest::ControlHost host;
    auto raisers = startRaisers(1000);
    for (auto& r : raisers)
        r.join();
    EXPECT_EQ(win::PendingMessageCount(), size_t(kThreads * 1000));
    host.close();
    EXPECT_EQ(win::PendingMessageCount(), 0u);
    win::PumpMessages();
    EXPECT_TRUE(host.sink.take().empty());
}

TEST(WorkerEvents, RaisedAfterTheWindowWentIsDroppedByThePoster)
{
    shelltest::ControlHost host;
    host.close();
    std::thread([] { raiseNumbered(0, 10); }).join();
    EXPECT_EQ(win::PendingMessageCount(), 0u);
}

TEST(WorkerEvents, RaisedOnTheUiThreadFiresInsideTheCall)
{
    shelltest::ControlHost host;
    raise(EventId::setViewMode, true);
    auto fired = host.sink.take();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(std::get<bool>(fired[0].args[0]), true);
}

TEST(WorkerEvents, ArgumentsThatDoNotMatchTheEventAreNotFired)
{
    shelltest::ControlHost host;
    raise(EventId::updateStatusBar, 5);   // an I4 where the text goes
    raise(EventId::updateZoom, 1.0, 2.0); // one argument too many
    EXPECT_TRUE(host.sink.take().empty());
}

} // namespace
