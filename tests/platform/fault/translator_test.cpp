/*
 * Provokes real processor faults and checks how they arrive at a guard: as a thrown SE_Exception,
 * or as a jump back to the guard when the fault cannot be thrown. Most fault bodies run inside
 * guarded, which holds a GuardFrame, sets its jump point and turns either ending into an Outcome.
 * The fixture installs the translator on the test's thread beforehand, and a worker thread has to
 * install its own. The death test faults with no guard at all and expects the top-level filter to
 * speak before the process ends.
 */
#include "platform/fault/translator.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "platform/fault/exception_codes.h"

namespace fault {
namespace {

// noinline keeps the fault in a frame of its own, and no_sanitize stops the undefined behaviour
// sanitizer from reporting the bad operation before the processor does.
#define REAL_FAULT __attribute__((noinline, no_sanitize("undefined")))

// These are volatile so that the compiler cannot work out the null pointer or the zero divisor and
// must emit the real load and division.
int* volatile nullTarget = nullptr;
volatile int zero = 0;
volatile unsigned depthLimit = ~0u; // never reached: the stack ends first

REAL_FAULT int readNull() { return *nullTarget; }
REAL_FAULT int divideByZero() { return 10 / zero; }
REAL_FAULT int illegalInstruction()
{
    // ud2 is the x86 instruction reserved for raising an invalid opcode fault.
    asm volatile("ud2");
    return 0;
}
REAL_FAULT int recurseForever(unsigned depth)
{
    // The volatile buffer makes each level use at least 256 bytes of stack, so the recursion soon
    // runs out of it.
    volatile char frame[256];
    frame[depth % sizeof frame] = 1;
    if (depth == depthLimit)
        return 0;
    // Reading frame[0] after the call keeps this from being a tail call, which the compiler could
    // turn into a loop that uses no more stack.
    return recurseForever(depth + 1) + frame[0];
}

// Reads a page of a file mapping past the file's end.
int readPastMappedFileEnd()
{
    char path[] = "/tmp/mw-bus-XXXXXX";
    int fd = mkstemp(path);
    // The name can go at once: the open descriptor, and later the mapping, keep the file alive,
    // and nothing stays behind in /tmp when the read faults.
    unlink(path);
    // The new file has length zero, so the page is mapped but has no file data behind it. Reading
    // it raises SIGBUS, where an unmapped address would raise SIGSEGV.
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    // The read below leaves by an exception, so the unmapping sits in a destructor; a plain munmap
    // after the read would not run.
    struct Unmap {
        void* page;
        ~Unmap() { munmap(page, 4096); }
    } unmap{page};
    return *static_cast<volatile char*>(page);
}

// How a guarded body ended.
struct Outcome {
    // True for both kinds of fault ending; jumped is set as well when control came back through
    // sigsetjmp, so faulted without jumped means a thrown fault.
    bool faulted = false;
    bool jumped = false;
    ExceptionPointers pointers;
};

// The guard the engine's runGuarded is built on, reduced to what these tests look at.
Outcome guarded(const std::function<int()>& body)
{
    Outcome outcome;
    GuardFrame frame;
    // Yields 0 on the direct call and nonzero when a fault jumps back here. It has to be called in
    // this function, since a jump point is valid only while the function that set it is still
    // running. No local changes between this call and a jump, so outcome still has a defined value
    // afterwards.
    if (sigsetjmp(frame.jump, 0) != 0) {
        // Leaving comes first in both endings, so that a fault during the reporting goes to the
        // enclosing guard and not back to this one.
        frame.leave();
        outcome.faulted = outcome.jumped = true;
        outcome.pointers = lastFault();
        return outcome;
    }
    try {
        body();
    } catch (const SE_Exception& caught) {
        frame.leave();
        outcome.faulted = true;
        // Copies the whole record, because the outcome is read after the exception object is gone.
        outcome.pointers = *caught.pointers;
        EXPECT_EQ(caught.code, caught.pointers->record.code);
    }
    return outcome;
}

class TranslatorTest : public ::testing::Test {
protected:
    // The translator belongs to a thread, so it is installed on the thread that runs the test
    // body.
    void SetUp() override { installThreadTranslator(); }
};

TEST_F(TranslatorTest, EachFaultSignalReachesTheGuardWithItsCode)
{
    struct Case {
        const char* label;
        std::function<int()> body;
        int signal;
        uint32_t code;
    };
    const Case cases[] = {
        {"null read", readNull, SIGSEGV, EXCEPTION_ACCESS_VIOLATION},
        {"integer division by zero", divideByZero, SIGFPE, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"illegal instruction", illegalInstruction, SIGILL, EXCEPTION_ILLEGAL_INSTRUCTION},
        {"mapped file past its end", readPastMappedFileEnd, SIGBUS, EXCEPTION_IN_PAGE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Outcome outcome = guarded(c.body);
        ASSERT_TRUE(outcome.faulted);
        // These four faults happen on an intact stack, so they must arrive as exceptions, not as
        // jumps.
        EXPECT_FALSE(outcome.jumped);
        EXPECT_EQ(outcome.pointers.record.signal, c.signal);
        EXPECT_EQ(outcome.pointers.record.code, c.code);
        EXPECT_NE(outcome.pointers.context.instruction, 0u);
        // Two frames are the least that show the walk went past the faulting function to a caller.
        ASSERT_GE(outcome.pointers.frameCount, 2);
        // Frame 0 is the faulting instruction itself, not a frame of the handler that recorded it.
        EXPECT_EQ(outcome.pointers.frames[0].instruction, outcome.pointers.context.instruction);
    }
    // A body that returns normally must leave the outcome untouched.
    EXPECT_EQ(guarded([] { return 1; }).faulted, false);
}

TEST_F(TranslatorTest, NullReadRecordsTheFaultAddress)
{
    Outcome outcome = guarded(readNull);
    EXPECT_EQ(outcome.pointers.record.faultAddress, 0u);
}

TEST_F(TranslatorTest, ThrownFaultRunsTheDestructorsOfTheFramesItLeaves)
{
    bool destroyed = false;
    Outcome outcome = guarded([&destroyed] {
        // Flag writes through a reference to a variable outside the lambda, so the result outlives
        // the frame. A jump to the guard would skip this destructor and leave destroyed false.
        struct Flag {
            bool& set;
            ~Flag() { set = true; }
        } flag{destroyed};
        return readNull();
    });
    EXPECT_TRUE(outcome.faulted);
    EXPECT_TRUE(destroyed);
}

TEST_F(TranslatorTest, StackOverflowJumpsBackToTheGuardOnEveryThread)
{
    Outcome onThisThread = guarded([] { return recurseForever(0); });
    EXPECT_TRUE(onThisThread.jumped);
    EXPECT_EQ(onThisThread.pointers.record.code, EXCEPTION_STACK_OVERFLOW);
    // The recursion is far deeper than the frame table, so the walk fills it completely and stops
    // there.
    EXPECT_EQ(onThisThread.pointers.frameCount, kMaxStackFrames);

    Outcome onWorker;
    // The worker has to install its own translator before it faults. It writes onWorker, and join
    // makes that result visible here before it is read.
    std::thread worker([&onWorker] {
        installThreadTranslator();
        onWorker = guarded([] { return recurseForever(0); });
        guarded([] { return recurseForever(0); }); // the alternate stack is still usable
    });
    worker.join();
    EXPECT_TRUE(onWorker.jumped);
    EXPECT_EQ(onWorker.pointers.record.code, EXCEPTION_STACK_OVERFLOW);
    // This thread's signal mask came back with the jump: faults still reach the guard.
    EXPECT_TRUE(guarded(readNull).faulted);
}

TEST_F(TranslatorTest, FaultWhileAGuardReportsGoesToTheEnclosingGuard)
{
    bool innerReported = false;
    Outcome outer = guarded([&innerReported] {
        // This guard sets no jump point, so it can take only a thrown fault, which readNull
        // produces.
        GuardFrame inner;
        try {
            readNull();
        } catch (const SE_Exception&) {
            // Without this call the second fault would still belong to the inner guard, and the
            // outer one would not see it.
            inner.leave();
            innerReported = true;
            readNull(); // the report itself faults
        }
        return 0;
    });
    EXPECT_TRUE(innerReported);
    EXPECT_TRUE(outer.faulted);
}

// An exception may not leave a noexcept function; throwing here would end in std::terminate, so
// the translator has to jump instead.
REAL_FAULT int readNullInNoexcept(bool& destroyed) noexcept
{
    struct Flag {
        bool& set;
        ~Flag() { set = true; }
    } flag{destroyed};
    return *nullTarget;
}

TEST_F(TranslatorTest, FaultThatCannotBeThrownOnJumpsToTheGuard)
{
    bool destroyed = false;
    Outcome outcome = guarded([&destroyed] { return readNullInNoexcept(destroyed); });
    EXPECT_TRUE(outcome.jumped);
    EXPECT_EQ(outcome.pointers.record.code, EXCEPTION_ACCESS_VIOLATION);
    // The jump must not leave a half-handled exception behind on the thread.
    EXPECT_FALSE(std::current_exception());
    // The next fault is thrown again.
    EXPECT_FALSE(guarded(readNull).jumped);
}

// Points the frame pointer, which this function's unwind rule starts from, at unmapped memory and
// faults: the walk of this stack faults too.
__attribute__((noinline, no_sanitize("undefined"), optimize("no-omit-frame-pointer"))) int faultWithWreckedFrame()
{
    volatile char keep[32];
    keep[0] = 1;
    // In this syntax the second instruction loads from address 0. It faults when rbp already holds
    // 0x100, so the handler meets the damaged frame pointer and the return below is not reached.
    asm volatile("movq $0x100, %%rbp\n\tmovq 0, %%rax" ::: "rax", "memory");
    return keep[0];
}

TEST_F(TranslatorTest, StackTooDamagedToWalkStillReachesTheGuard)
{
    Outcome outcome = guarded(faultWithWreckedFrame);
    EXPECT_TRUE(outcome.jumped);
    EXPECT_EQ(outcome.pointers.record.code, EXCEPTION_ACCESS_VIOLATION);
    // Only the faulting frame can be counted on, as it comes from the saved registers and needs no
    // walk.
    EXPECT_GE(outcome.pointers.frameCount, 1);
    EXPECT_TRUE(guarded(readNull).faulted);
}

// The guard saves no signal mask; every fault that jumps must still leave the thread with the mask
// it had, a blocked signal still blocked and the fault signals open.
TEST_F(TranslatorTest, JumpedFaultsLeaveTheSignalMaskAsItWas)
{
    struct Case {
        const char* label;
        std::function<int()> body;
    };
    bool destroyed = false;
    const Case cases[] = {
        {"stack overflow", [] { return recurseForever(0); }},
        {"fault in a noexcept frame", [&destroyed] { return readNullInNoexcept(destroyed); }},
        {"stack too damaged to walk", faultWithWreckedFrame},
    };
    sigset_t blocked, before, after;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    // This call blocks SIGUSR2 but stores the mask from before the change. The next one passes no
    // new set, so it only reads, and overwrites before with the mask that includes SIGUSR2.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(guarded(c.body).jumped);
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
        // Compares signal by signal, so a failure names the signal that differs.
        for (int signal = 1; signal < NSIG; ++signal)
            EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << "signal " << signal;
        // Another fault in the same round shows that the jump did not leave SIGSEGV blocked.
        EXPECT_TRUE(guarded(readNull).faulted);
    }
    // The mask belongs to the thread and would otherwise carry over into later tests.
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
}

TEST_F(TranslatorTest, CallThroughNullPointerKeepsTheCallersReturnAddress)
{
    Outcome outcome = guarded([] {
        // The volatile pointer keeps the compiler from seeing the null target and dropping the
        // call.
        int (*volatile function)() = nullptr;
        return function();
    });
    ASSERT_TRUE(outcome.faulted);
    // Address 0 has no code and no unwind data, so the second frame can come only from the return
    // address that the call pushed.
    ASSERT_EQ(outcome.pointers.frameCount, 2);
    EXPECT_EQ(outcome.pointers.frames[0].instruction, 0u);
    EXPECT_NE(outcome.pointers.frames[1].instruction, 0u);
}

void announceUnhandled(const ExceptionPointers& pointers)
{
    // Writes to stderr because that is the stream EXPECT_DEATH matches its pattern against.
    fprintf(stderr, "top-level filter saw %s\n", exceptionName(pointers.record.code));
}

TEST(TranslatorDeathTest, FaultOutsideAGuardGoesToTheFilterThenEndsTheProcess)
{
    // The threadsafe style starts the test binary afresh for the child process, so threads from
    // earlier tests do no harm. The filter is set in that child and does not affect this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            setTopLevelFilter(announceUnhandled);
            installThreadTranslator();
            readNull();
        },
        "top-level filter saw Access Violation");
    // The test uses no fixture, so nothing installed a translator here; the filter has to be
    // reached without one.
    EXPECT_DEATH(
        {
            setTopLevelFilter(announceUnhandled);
            divideByZero(); // no translator on this thread
        },
        "top-level filter saw Integer Divide by Zero");
}

} // namespace
} // namespace fault
