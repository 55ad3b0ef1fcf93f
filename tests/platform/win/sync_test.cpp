/*
 * Checks waiting on events, the recursive lock, joining with a time limit, the tick clock, and the
 * memory and folder queries. An event built with true stays set until it is reset, and one built
 * with false is cleared by the wait it satisfies.
 */
#include "platform/win/sync.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/win/system.h"

namespace {

TEST(Events, WaitForAnyReturnsTheLowestSignalledIndex)
{
    win::Event quit(true), job(false), other(false);
    job.set();
    other.set();
    // The order of the list is the priority. Both job and other are set: the first wait takes
    // index 1 and leaves other set for the second, and the third finds nothing.
    EXPECT_EQ(win::WaitForAny({&quit, &job, &other}, 0), 1);
    EXPECT_FALSE(job.isSet()) << "an auto-reset event is consumed by the wait";
    EXPECT_EQ(win::WaitForAny({&quit, &job, &other}, 0), 2);
    EXPECT_EQ(win::WaitForAny({&quit, &job, &other}, 0), win::kWaitTimeout);
    quit.set();
    job.set();
    EXPECT_EQ(win::WaitForAny({&quit, &job}, 0), 0) << "quit wins over a pending job";
    EXPECT_TRUE(quit.isSet()) << "a manual-reset event stays set";
}

TEST(Events, WaitWakesWhenAnotherThreadSets)
{
    win::Event done(false);
    win::Thread setter("setter", [&] {
        win::Sleep(20);
        done.set();
    });
    // The five seconds only bound a failure; the wait ends as soon as the event is set.
    EXPECT_TRUE(done.wait(5000));
    setter.join();
}

TEST(CriticalSection, IsRecursiveOnOneThread)
{
    win::CriticalSection section;
    section.enter();
    EXPECT_TRUE(section.tryEnter());
    // Starts as true, so a false afterwards proves the other thread tried and was refused.
    std::atomic<bool> otherGot{true};
    std::thread([&] { otherGot = section.tryEnter(); }).join();
    EXPECT_FALSE(otherGot.load());
    // One leave for each successful entry, tryEnter included.
    section.leave();
    section.leave();
}

TEST(Thread, JoinForReportsAThreadThatDoesNotStop)
{
    win::Event release(true);
    win::Thread stubborn(
        "stubborn", [&] { release.wait(); }, win::ThreadPriority::BelowNormal);
    // A join that times out leaves the thread running, so it must still be released and joined.
    EXPECT_FALSE(stubborn.joinFor(30));
    release.set();
    EXPECT_TRUE(stubborn.joinFor(5000));
    EXPECT_TRUE(stubborn.finished());
}

TEST(Ticks, AreMonotonicAndSixtyFourBit)
{
    uint64_t a = win::GetTickCount64();
    win::Sleep(5);
    uint64_t b = win::GetTickCount64();
    // Allows one millisecond less than the sleep, for rounding of the ticks.
    EXPECT_GE(b, a + 4);
    static_assert(sizeof(win::GetTickCount64()) == 8);
}

TEST(System, MemInfoIsParsed)
{
    win::MemoryStatus s =
        win::ParseMemInfo("MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    250 kB\n");
    // Kilobytes become bytes: 1000 times 1024. The load comes from MemAvailable, 750 of 1000 in
    // use or 75 percent; MemFree would give 90.
    EXPECT_EQ(s.totalPhys, 1024000u);
    EXPECT_EQ(s.availPhys, 256000u);
    EXPECT_EQ(s.memoryLoad, 75u);
    EXPECT_GT(win::GlobalMemoryStatus().totalPhys, 0u);
}

TEST(System, FoldersFollowXdg)
{
    setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(win::LocalAppDataFolder(), "/tmp/xdg-data");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(win::LocalAppDataFolder(), win::HomeFolder() + "/.local/share");
}

} // namespace
