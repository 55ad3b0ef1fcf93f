#pragma once
// The per-thread fault translator: processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) raised on a
// thread that installed it, inside a guarded region, reach the innermost guard as a fault
// exception instead of ending the process. Faults anywhere else go to the top-level filter and
// then take the action they had before (the process ends).
#include <csetjmp>
#include <cstddef>
#include <cstdint>

namespace fault {

// The faulting instruction's processor state.
struct ProcessorContext {
    uintptr_t instruction = 0;
    uintptr_t stack = 0;
    uintptr_t frame = 0;
};

struct ExceptionRecord {
    uint32_t code = 0;
    int signal = 0;
    int signalCode = 0;
    uintptr_t faultAddress = 0;
};

// One frame of a walked stack: where it executes, its canonical frame address and frame pointer.
struct StackFrame {
    uintptr_t instruction = 0;
    uintptr_t stack = 0;
    uintptr_t frame = 0;
};

inline constexpr int kMaxStackFrames = 29;

// What a fault leaves for its report: the record, the context and the stack as it was at the
// fault (walked in the signal handler, before any frame is unwound).
struct ExceptionPointers {
    ExceptionRecord record;
    ProcessorContext context;
    StackFrame frames[kMaxStackFrames];
    int frameCount = 0;
};

// What the guards catch. Copying copies both fields; pointers stays valid until this thread's
// next fault.
struct SE_Exception {
    uint32_t code;
    const ExceptionPointers* pointers;
};

// Called by every thread the engine starts (and by the UI thread when the engine is initialised),
// before it runs guarded code: gives the thread an alternate signal stack, so that a stack
// overflow can be handled, and turns its faults into fault exceptions. Idempotent per thread.
void installThreadTranslator();
bool threadHasTranslator();

// Called for a fault outside any guard (or on a thread without a translator) before the process
// takes the fault's former action. Runs on the alternate signal stack of a dying process.
using TopLevelFilter = void (*)(const ExceptionPointers& pointers);
// Installs the filter and the process's fault handlers (they are needed for it even on threads
// that never install a translator).
void setTopLevelFilter(TopLevelFilter filter);

// One guarded region on this thread. The guard sigsetjmps into `jump` right after constructing
// it, without saving the signal mask; a fault that cannot be thrown safely (the stack is nearly
// exhausted, or the thread is already unwinding) jumps back there instead, with the signal mask
// the faulting code had put back.
namespace detail {
struct ThreadState;
} // namespace detail

class GuardFrame {
public:
    GuardFrame() noexcept;
    ~GuardFrame();
    GuardFrame(const GuardFrame&) = delete;
    GuardFrame& operator=(const GuardFrame&) = delete;

    // Hands the thread's faults back to the enclosing guard. The guard calls it before it reports,
    // so that a fault while reporting cannot come back to the same guard.
    void leave() noexcept;

    sigjmp_buf jump;

private:
    detail::ThreadState* thread_; // looked up once: a thread-local lookup is a call in a shared library
    GuardFrame* outer_;
    bool active_ = true;
};

// This thread's most recent fault, as the handler recorded it.
const ExceptionPointers& lastFault();

// The lowest address of the calling thread's stack (where an overflow hits); 0 when unknown.
uintptr_t lowEndOfThisStack();

// Walks the calling thread's stack from the caller of this function (skipping `skip` more frames)
// into frames; returns the count (at most capacity).
int walkCurrentStack(StackFrame* frames, int capacity, int skip);

} // namespace fault
