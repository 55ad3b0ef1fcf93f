/*
 * Provokes real faults inside runGuarded and checks that the caller gets the failure value, the
 * log gets the function, exception and stack, and the UI side gets its crash post. A fault travels
 * from a test hook to the innermost guard, which logs it and returns; posts made on any thread are
 * collected through deliveredCrashes. The number of reports is limited across all threads, so
 * tests that count posts depend on where that count starts. A thread must install the fault
 * translator before its guards can catch a fault. The death tests cover faults that no guard
 * catches, in a child process whose log the parent reads.
 */
#include "terrakit/model/exception_guard.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/fault_injection.h"

#include "tests/support/crash_fixture.h"

namespace terrakit {
namespace {

using testing::countOf;
using testing::CrashFixture;

class ExceptionGuardTest : public CrashFixture { };

// One way to fail, with the name the log must give it. Stack overflow and a thrown C++ exception
// share EXCEPTION_UNKNOWN, so frameInStack is what tells their entries apart.
struct FaultCase {
    const char* label;
    std::function<int()> body;
    const char* exceptionName;
    const char* frameInStack; // a function the stack walk must name
};

std::vector<FaultCase> faultCases()
{
    return {
        {"null read", [] { return test_hooks::causeAccessViolation(); }, "Access Violation", "causeAccessViolation"},
        {"integer division", [] { return test_hooks::causeIntegerDivideByZero(7); }, "Integer Divide by Zero",
            "causeIntegerDivideByZero"},
        {"stack nearly exhausted", [] { return test_hooks::causeFaultNearStackEnd(24 * 1024); }, "Access Violation",
            "descend"},
        {"stack overflow", [] { return test_hooks::causeStackOverflow(); }, "EXCEPTION_UNKNOWN", "descend"},
        {"C++ exception", []() -> int { throw std::runtime_error("boom"); }, "EXCEPTION_UNKNOWN", "runGuarded"},
    };
}

TEST_F(ExceptionGuardTest, FaultOnUiThreadIsLoggedWithStackAndReturnsFailureValue)
{
    for (const FaultCase& fault : faultCases()) {
        SCOPED_TRACE(fault.label);
        // Posting stops after five faults, so each case starts from a count of zero and is sure of
        // its own post.
        setReportCountForTest(0);
        crashes_.clear();
        // The log grows from case to case. Cutting it at this size keeps an earlier case's entry
        // from satisfying the checks below.
        size_t before = logContents().size();

        EXPECT_EQ(runGuarded("CTerrakitCtrl::m_SetZoom", -1, fault.body), -1);

        std::string log = logContents().substr(before);
        EXPECT_NE(log.find("\nCaught Exception:\n Function: CTerrakitCtrl::m_SetZoom\n Exception: " +
                      std::string(fault.exceptionName) + "\n\n"),
            std::string::npos)
            << log;
        EXPECT_NE(log.find("--# FV RIP"), std::string::npos);
        EXPECT_NE(log.find(fault.frameInStack), std::string::npos) << log;
        EXPECT_NE(log.find("libterrakit.so"), std::string::npos);
        EXPECT_NE(log.find("\n-------------------------------------------------\n"), std::string::npos);

        const auto& crashes = deliveredCrashes();
        ASSERT_EQ(crashes.size(), 1u);
        EXPECT_EQ(crashes[0].exceptionName, fault.exceptionName);
        EXPECT_STREQ(crashes[0].function, "CTerrakitCtrl::m_SetZoom");
    }
    // The thread goes on: guarded work after the faults runs normally.
    EXPECT_EQ(runGuarded("CTerrakitCtrl::m_SetZoom", -1, [] { return 3; }), 3);
}

TEST_F(ExceptionGuardTest, StackWalkStopsAt29Frames)
{
    runGuarded("Deep", -1, [] { return test_hooks::causeStackOverflow(); });
    std::string log = logContents();
    // Frames are numbered from 0, so 28 is the last of 29. The overflow's recursion is far deeper
    // than that, so it is the limit that ends the walk.
    EXPECT_NE(log.find("\n 28    "), std::string::npos);
    EXPECT_EQ(log.find("\n 29    "), std::string::npos);
}

TEST_F(ExceptionGuardTest, FaultOnWorkerThreadIsCaughtAndTheThreadGoesOn)
{
    std::vector<int> results;
    std::thread worker([&results] {
        // Translation is set up per thread; without this call the guard would not catch the fault
        // and the process would end.
        fault::installThreadTranslator();
        for (int round = 0; round < 3; ++round) {
            results.push_back(runGuarded("DownloaderThread", -1, [] { return test_hooks::causeAccessViolation(); }));
            results.push_back(runGuarded("DownloaderThread", -1, [round] { return round; }));
        }
        results.push_back(runGuarded("DownloaderThread", -1, [] { return test_hooks::causeStackOverflow(); }));
    });
    // The worker fills results without a lock, so they may be read only after the join.
    worker.join();

    // Each of the three rounds adds -1 for the fault and then the round's number; the overflow
    // adds the last -1. That makes four entries for the function but three access violations,
    // since the overflow is logged under another name.
    EXPECT_EQ(results, (std::vector<int>{-1, 0, -1, 1, -1, 2, -1}));
    std::string log = logContents();
    EXPECT_EQ(countOf(log, " Function: DownloaderThread\n"), 4u);
    EXPECT_EQ(countOf(log, " Exception: Access Violation\n"), 3u);
    EXPECT_NE(log.find("causeAccessViolation"), std::string::npos);
    const auto& crashes = deliveredCrashes(); // posted by the worker, delivered here
    ASSERT_EQ(crashes.size(), 4u);
    EXPECT_STREQ(crashes[0].function, "DownloaderThread");
}

TEST_F(ExceptionGuardTest, SixFaultsGiveFivePostsThenOneMessageBoxThenNothing)
{
    for (int fault = 1; fault <= 7; ++fault) {
        SCOPED_TRACE(fault);
        EXPECT_EQ(runGuarded("CTerrakitCtrl::m_SetZoom", -1, [] { return test_hooks::causeAccessViolation(); }), -1);
        // The posts add up over the loop: fault 5 gives five posts and no box, fault 6 still five
        // posts and the first box, and fault 7 changes neither.
        size_t expectedPosts = std::min(fault, 5);
        size_t expectedBoxes = fault >= 6 ? 1 : 0;
        EXPECT_EQ(deliveredCrashes().size(), expectedPosts);
        // This must be an ASSERT, because the checks after the loop read boxes[0].
        ASSERT_EQ(host_.boxes.size(), expectedBoxes);
    }
    EXPECT_EQ(host_.boxes[0].title, "Mapwright");
    EXPECT_EQ(host_.boxes[0].style, unsigned(MB_OK | MB_ICONERROR));
    EXPECT_EQ(
        host_.boxes[0].text.rfind("More than 5 exceptions have occurred, turning off exception reporting\n\n", 0), 0u);
    EXPECT_NE(host_.boxes[0].text.find("\"Mapwright.log\""), std::string::npos);
    // Every fault is still logged.
    EXPECT_EQ(countOf(logContents(), "\nCaught Exception:\n"), 7u);
}

TEST_F(ExceptionGuardTest, FaultsRacingOnManyThreadsStillGiveExactlyFivePostsAndOneBox)
{
    std::vector<std::thread> threads;
    // Six threads with four faults each make 24. All of them are logged, but the shared count must
    // let exactly five through as posts and one as a box, however the threads interleave.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([] {
            fault::installThreadTranslator();
            for (int i = 0; i < 4; ++i)
                runGuarded("Worker", -1, [] { return test_hooks::causeIntegerDivideByZero(1); });
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(deliveredCrashes().size(), 5u);
    EXPECT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(countOf(logContents(), " Exception: Integer Divide by Zero\n"), 24u);
}

TEST_F(ExceptionGuardTest, LocksTakenInsideTheGuardAreReleasedAfterAFault)
{
    EXPECT_EQ(runGuarded("Paint", false,
                  [] {
                      EngineGuard lock(sceneLock);
                      return test_hooks::causeAccessViolation() == 0;
                  }),
        false);
    EXPECT_EQ(engineLocksHeldByThisThread(), 0);
    bool taken = false;
    // The try must come from another thread: an engine lock can be taken again by the thread that
    // holds it, so a try here would succeed even if the lock had leaked.
    std::thread other([&taken] {
        taken = sceneLock.try_lock();
        if (taken)
            sceneLock.unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
}

// A stack overflow comes back by a jump that skips the body's destructors: the guard itself gives
// back the locks the body took, and only those.
TEST_F(ExceptionGuardTest, LocksTakenBeforeAJumpedFaultAreReleasedAndTheCallersKept)
{
    EngineGuard outer(poolLock);
    EXPECT_EQ(runGuarded("Paint", false,
                  [] {
                      EngineGuard scene(sceneLock);
                      // Taking the lock twice checks that the guard gives back each level;
                      // releasing it once would leave the scene closed to other threads.
                      EngineGuard again(sceneLock);
                      return test_hooks::causeStackOverflow() == 0;
                  }),
        false);
    // The one lock left is outer's poolLock, taken before the guard was entered.
    EXPECT_EQ(engineLocksHeldByThisThread(), 1);
    // Both flags start at the value that fails the test, so a check that did not run cannot pass.
    bool sceneFree = false, poolFree = true;
    std::thread other([&] {
        sceneFree = sceneLock.try_lock();
        if (sceneFree)
            sceneLock.unlock();
        poolFree = poolLock.try_lock();
        if (poolFree)
            poolLock.unlock();
    });
    other.join();
    EXPECT_TRUE(sceneFree);
    EXPECT_FALSE(poolFree);
}

TEST_F(ExceptionGuardTest, InnermostGuardCatchesAndOuterBodyGoesOn)
{
    int inner = 0;
    // The inner guard uses up the fault and returns -2 to the outer body, which goes on to return
    // 5. The outer guard sees a normal return and logs nothing.
    int outer = runGuarded("Outer", -1, [&inner] {
        inner = runGuarded("Inner", -2, [] { return test_hooks::causeAccessViolation(); });
        return 5;
    });
    EXPECT_EQ(inner, -2);
    EXPECT_EQ(outer, 5);
    EXPECT_NE(logContents().find(" Function: Inner\n"), std::string::npos);
    EXPECT_EQ(logContents().find(" Function: Outer\n"), std::string::npos);
}

TEST_F(ExceptionGuardTest, FailureValuesOfEveryResultKind)
{
    // The fault strikes while a string is already built, and the caller must get the empty failure
    // value, not the partial text.
    EXPECT_EQ(runGuarded("CTerrakitCtrl::m_getLayerName", std::string(),
                  []() -> std::string {
                      std::string partial = "partial";
                      test_hooks::causeAccessViolation();
                      return partial;
                  }),
        "");
    EXPECT_EQ(
        runGuarded("CTerrakitCtrl::m_getScale", -1.0, [] { return test_hooks::causeIntegerDivideByZero(3) * 1.5; }),
        -1.0);
    // This body does not fault, so its own 4 comes back and not the failure value.
    EXPECT_EQ(runGuarded("CTerrakitCtrl::m_getZoom", int16_t(-1), [] { return int16_t(4); }), 4);
}

TEST_F(ExceptionGuardTest, VoidBodiesAreGuardedToo)
{
    bool after = false;
    // A void body has no failure value to return, so the second call shows that control came back
    // and that guarding still works.
    runGuarded("CTerrakitCtrl::OnSize", [] { test_hooks::causeAccessViolation(); });
    runGuarded("CTerrakitCtrl::OnSize", [&after] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_NE(
        logContents().find(" Function: CTerrakitCtrl::OnSize\n Exception: Access Violation\n"), std::string::npos);
}

using ExceptionGuardDeathTest = ExceptionGuardTest;

TEST_F(ExceptionGuardDeathTest, FaultOutsideAnyGuardIsReportedAsUnhandledAndEndsTheProcess)
{
    // The fast style forks the child from the running test, so folder_ stays the same. The
    // threadsafe style would start the program again and run the fixture's set-up anew.
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must share this test's folder
    std::string path = folder_ + "/unhandled.log";
    EXPECT_EXIT(
        {
            testing::boundReportByHangsOnly();
            initLogFile(path);
            installCrashReporting();
            // The alarm of a slow report, come before the report is done: it has no say.
            std::raise(SIGALRM);
            test_hooks::causeAccessViolation();
        },
        testing::endedByItsFault, "");
    // The child has ended by now; its log file is the evidence it leaves, since its memory is not
    // shared with the parent.
    std::string log = fileContents(path);
    EXPECT_NE(log.find(" Function: Unhandled\n Exception: Access Violation\n"), std::string::npos) << "[" << log << "]";
    EXPECT_NE(log.find("causeAccessViolation"), std::string::npos);
}

TEST_F(ExceptionGuardDeathTest, GuardOnThreadWithoutTranslatorDoesNotCatch)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must share this test's folder
    std::string path = folder_ + "/untranslated.log";
    EXPECT_EXIT(
        {
            testing::boundReportByHangsOnly();
            initLogFile(path);
            installCrashReporting();
            std::thread bare([] { runGuarded("Untranslated", -1, [] { return test_hooks::causeAccessViolation(); }); });
            bare.join();
        },
        testing::endedByItsFault, "");
    std::string log = fileContents(path);
    EXPECT_NE(log.find(" Function: Unhandled\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Untranslated"), std::string::npos);
}

} // namespace
} // namespace terrakit
