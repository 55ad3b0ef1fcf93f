/*
 * Tests window messages, timers and mouse capture through windows whose handlers are lambdas. Most
 * tests first make their own thread the UI thread; posted messages then wait in a queue until that
 * thread pumps, while sent ones run at once. The handlers record into locals of the test, so each
 * window is destroyed before those locals go.
 */
#include "platform/win/messages.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "platform/win/sync.h"

namespace {

// Taken from the application range, so it cannot be mistaken for a system message such as
// WM_TIMER.
constexpr win::UINT WM_TEST = win::WM_APP + 1;

// One handled message: the thread the handler ran on, the number of the poster and that poster's
// own running count.
struct Delivery {
    std::thread::id thread;
    win::WPARAM from;
    win::LPARAM sequence;
};

TEST(Messages, PostedMessagesArriveOnTheUiThreadInPerThreadOrder)
{
    win::SetUiThread();
    // Needs no lock, because the handler that appends and the loop that reads the size both run on
    // the UI thread.
    std::vector<Delivery> delivered;
    win::HWND window = win::CreateWindow([&](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
        if (msg == WM_TEST)
            delivered.push_back({std::this_thread::get_id(), w, l});
        return 1;
    });

    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([=] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(win::PostMessage(window, WM_TEST, static_cast<win::WPARAM>(t), i));
        });
    // Pumps while the posters are still posting, until all 8000 messages are in; the threads are
    // joined only afterwards.
    while (delivered.size() < kThreads * kEach)
        win::PumpMessagesFor(50);
    for (auto& p : posters)
        p.join();

    // Holds the next count due from each poster. Messages of different threads may mix freely, but
    // thread 2 must still deliver 0, then 1, then 2.
    std::vector<win::LPARAM> next(kThreads, 0);
    for (const Delivery& d : delivered) {
        EXPECT_EQ(d.thread, std::this_thread::get_id());
        EXPECT_EQ(d.sequence, next[d.from]++) << "thread " << d.from;
    }
    win::DestroyWindow(window);
}

TEST(Messages, DestroyDiscardsQueuedPayloadsExactlyOnce)
{
    win::SetUiThread();
    int handled = 0;
    std::vector<int*> discarded;
    // A payload has one owner at the end: the handler deletes it if the message is delivered, and
    // the last callback receives it if the window goes first.
    win::HWND window = win::CreateWindow(
        [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM l) -> win::LRESULT {
            if (msg == WM_TEST) {
                delete reinterpret_cast<int*>(l);
                ++handled;
            }
            return 0;
        },
        "", [&](win::UINT, win::WPARAM, win::LPARAM l) { discarded.push_back(reinterpret_cast<int*>(l)); });
    // Nothing pumps before the window is destroyed, so all three payloads are still queued at that
    // point.
    for (int i = 0; i < 3; ++i)
        win::PostMessage(window, WM_TEST, 0, reinterpret_cast<win::LPARAM>(new int(i)));
    win::DestroyWindow(window);
    EXPECT_EQ(handled, 0);
    ASSERT_EQ(discarded.size(), 3u);
    // The discard callback only noted the pointers, so freeing them is left to the test.
    for (int* p : discarded)
        delete p;

    auto* orphan = new int(9);
    EXPECT_FALSE(win::PostMessage(window, WM_TEST, 0, reinterpret_cast<win::LPARAM>(orphan)))
        << "a post to a destroyed window fails, so the poster keeps its payload";
    delete orphan;
    EXPECT_EQ(win::PumpMessages(), 0);
}

TEST(Messages, SendRunsAtOnceAndHandlersMayPump)
{
    win::SetUiThread();
    std::vector<int> order;
    win::HWND window = 0;
    window = win::CreateWindow([&](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM) -> win::LRESULT {
        if (msg != WM_TEST)
            return 0;
        // Recorded before the nested pump, so the outer message comes first in the list.
        order.push_back(static_cast<int>(w));
        if (w == 1)
            win::PumpMessages(); // a handler that runs a nested loop
        (void)h;
        return static_cast<win::LRESULT>(w) * 10;
    });
    // Message 2 is posted first but stays queued, and the send of 1 overtakes it. The pump inside
    // that handler then delivers 2, and the send must still return 10, not the nested handler's
    // 20.
    win::PostMessage(window, WM_TEST, 2, 0);
    EXPECT_EQ(win::SendMessage(window, WM_TEST, 1, 0), 10);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    win::DestroyWindow(window);
}

TEST(Messages, WakeCallbackFiresWhenTheQueueFills)
{
    win::SetUiThread();
    std::atomic<int> wakes{0};
    // The counter is atomic because the posts that raise it come from another thread.
    win::SetWakeCallback([&] { ++wakes; });
    win::HWND window =
        win::CreateWindow([](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; });
    // Empties the queue before the count is zeroed, so that the first post below finds it empty.
    win::PumpMessages();
    wakes = 0;
    std::thread([&] {
        win::PostMessage(window, WM_TEST, 0, 0);
        win::PostMessage(window, WM_TEST, 0, 0);
    }).join();
    EXPECT_EQ(wakes.load(), 1) << "one wake per empty-to-busy change";
    win::PumpMessages();
    // The callback refers to the local counter, so it is removed before the test returns.
    win::SetWakeCallback(nullptr);
    win::DestroyWindow(window);
}

TEST(Timers, RearmingAnIdReplacesItAndKillStopsIt)
{
    win::SetUiThread();
    std::vector<win::WPARAM> ticks;
    win::HWND window = win::CreateWindow([&](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM) -> win::LRESULT {
        if (msg == win::WM_TIMER)
            ticks.push_back(w);
        return 0;
    });
    ASSERT_TRUE(win::SetTimer(window, 7, 20));
    ASSERT_TRUE(win::SetTimer(window, 7, 20)); // same id: still one timer
    // The two-second limit turns a timer that never fires into a failed check instead of an
    // endless loop.
    uint64_t start = win::GetTickCount64();
    while (ticks.empty() && win::GetTickCount64() - start < 2000)
        win::PumpMessagesFor(10);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), 7u);
    EXPECT_TRUE(win::KillTimer(window, 7));
    // Three periods pass without pumping, so a timer still alive would be due by the next pump.
    win::Sleep(60);
    size_t seen = ticks.size();
    win::PumpMessages();
    EXPECT_EQ(ticks.size(), seen) << "no tick after KillTimer";
    // Killing an id with no timer behind it returns false.
    EXPECT_FALSE(win::KillTimer(window, 7));
    win::DestroyWindow(window);
}

} // namespace

TEST(Capture, OneWindowHoldsTheMouseUntilReleasedOrDestroyed)
{
    win::HWND first =
        win::CreateWindow([](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; });
    win::HWND second =
        win::CreateWindow([](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; });
    // Zero is the handle for no window, so here it means nobody held the mouse before.
    EXPECT_EQ(win::SetCapture(first), 0u);
    EXPECT_EQ(win::SetCapture(second), first) << "taking the capture answers who had it";
    EXPECT_TRUE(win::ReleaseCapture());
    EXPECT_EQ(win::GetCapture(), 0u);

    win::SetCapture(first);
    win::DestroyWindow(second);
    EXPECT_EQ(win::GetCapture(), first) << "another window going keeps the capture";
    win::DestroyWindow(first);
    EXPECT_EQ(win::GetCapture(), 0u);
    // The 0 returned here is the previous holder, not a sign of failure; only GetCapture shows
    // that the destroyed window was refused.
    EXPECT_EQ(win::SetCapture(first), 0u);
    EXPECT_EQ(win::GetCapture(), 0u) << "a window that is gone cannot take it";
}
