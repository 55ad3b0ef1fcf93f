#include "platform/fault/translator.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include "platform/fault/exception_codes.h"

// How a fault reaches its guard. Throwing SE_Exception straight from the signal handler (code
// linked with this library is built with -fnon-call-exceptions) runs the destructors of every frame
// between the fault and the guard, so locks taken there are released and memory is freed; that is
// the normal path. Tried under GCC 12 with ASan and UBSan, throwing alone ends in std::terminate
// when the stack overflowed (the cleanups run on the exhausted stack and fault again), when the
// thread is already unwinding, when the faulting instruction has no unwind tables (a call through a
// null pointer) and when the throw meets a noexcept frame. A siglongjmp back to the guard frame
// survives all of these but skips the destructors in between, so the handler jumps in the first
// three cases (and when the stack is too damaged to walk), and the terminate handler in the last.
// The stack is walked inside the handler, before anything is unwound; symbols are looked up and
// formatted after the guard has control.

// libgcc's lookup of a frame description entry (not in <unwind.h>).
extern "C" {
struct dwarf_eh_bases {
    void* tbase;
    void* dbase;
    void* func;
};
const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases);
}

namespace fault {
namespace detail {

// Constant-initialised, so the handler reads it without running a TLS initialiser.
struct ThreadState {
    bool installed;
    bool inHandler;
    bool rescuedFromTerminate; // until the guard that was jumped to returns
    bool walking;              // the handler is walking the faulting stack
    bool walkAbandoned;        // the walk itself faulted (a corrupted stack)
    sigjmp_buf walkEscape;
    sigset_t faultMask; // the signal mask the faulting code ran with
    GuardFrame* innermost;
    uintptr_t stackLow;
    ExceptionPointers last;
};

} // namespace detail

namespace {

using detail::ThreadState;

// Below this much free stack, a fault jumps rather than throws: unwinding and the cleanups of
// sanitized frames need room.
constexpr uintptr_t kUnwindReserve = 256 * 1024;
// The alternate stack: the handler walks the stack and may start the unwinder on it.
constexpr size_t kAltStackSize = 256 * 1024;
constexpr size_t kMinAltStackSize = 128 * 1024;

constexpr unsigned kUnhandledReportSeconds = 10;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

thread_local ThreadState threadState{};

// Releases the alternate stack this thread was given, when the thread ends.
struct AltStackOwner {
    void* memory = nullptr;
    size_t size = 0;
    ~AltStackOwner()
    {
        if (!memory)
            return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(memory, size);
    }
};
thread_local AltStackOwner altStackOwner;

struct sigaction formerActions[NSIG];
std::atomic<TopLevelFilter> topLevelFilter{nullptr};
std::atomic<bool> topLevelReported{false};
std::once_flag handlersOnce;
std::terminate_handler formerTerminate = nullptr;

// --- stack walking (used inside the handler: no allocation, no locks of our own) ---

struct WalkState {
    StackFrame* frames;
    int capacity;
    int* count; // kept current, so that an abandoned walk keeps the frames it found
    int skip;
    uintptr_t startAt; // skip frames until this instruction; 0: start at once
};

_Unwind_Reason_Code collectFrame(struct _Unwind_Context* context, void* arg)
{
    auto* walk = static_cast<WalkState*>(arg);
    int beforeInstruction = 0;
    uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (walk->startAt != 0) {
        if (ip != walk->startAt)
            return _URC_NO_REASON;
        walk->startAt = 0;
    } else if (walk->skip > 0) {
        --walk->skip;
        return _URC_NO_REASON;
    }
    if (*walk->count >= walk->capacity || (ip == 0 && *walk->count > 0))
        return _URC_END_OF_STACK;
    StackFrame& frame = walk->frames[*walk->count];
    frame.instruction = ip;
    frame.stack = _Unwind_GetCFA(context);
    frame.frame = _Unwind_GetGR(context, 6); // DWARF register 6 is rbp
    ++*walk->count;
    return _URC_NO_REASON;
}

void walkFromFault(ExceptionPointers& pointers)
{
    pointers.frameCount = 0;
    const ProcessorContext& context = pointers.context;
    if (context.instruction == 0) {
        // A call through a null pointer: nothing to unwind from, but the caller's return
        // address is the word the call pushed.
        pointers.frames[0] = {0, context.stack, context.frame};
        pointers.frames[1] = {*reinterpret_cast<const uintptr_t*>(context.stack), context.stack + 8, context.frame};
        pointers.frameCount = 2;
        return;
    }
    WalkState walk{pointers.frames, kMaxStackFrames, &pointers.frameCount, 0, context.instruction};
    _Unwind_Backtrace(collectFrame, &walk);
    if (pointers.frameCount == 0) {
        pointers.frames[0] = {context.instruction, context.stack, context.frame};
        pointers.frameCount = 1;
    }
}

// --- the handler ---

bool isStackOverflow(const ThreadState& state, int signal, uintptr_t faultAddress)
{
    if (signal != SIGSEGV || state.stackLow == 0)
        return false;
    return faultAddress + 1024 * 1024 >= state.stackLow && faultAddress < state.stackLow + 64 * 1024;
}

void record(ThreadState& state, int signal, const siginfo_t* info, const ucontext_t* context)
{
    ExceptionPointers& p = state.last;
    p.context.instruction = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
    p.context.stack = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
    p.context.frame = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RBP]);
    state.faultMask = context->uc_sigmask;
    p.record.signal = signal;
    p.record.signalCode = info->si_code;
    p.record.faultAddress = reinterpret_cast<uintptr_t>(info->si_addr);
    bool overflow = isStackOverflow(state, signal, p.record.faultAddress);
    p.record.code = codeForSignal(signal, info->si_code, overflow);
    p.frameCount = 0;
    state.walkAbandoned = false;
    state.walking = true;
    if (sigsetjmp(state.walkEscape, 0) == 0)
        walkFromFault(p);
    else
        state.walkAbandoned = true;
    state.walking = false;
}

// True when the unwinder has tables for the faulting instruction (not so for a call through a
// null or wild pointer, or code built without them): a throw from there would end in terminate.
bool canUnwindFrom(uintptr_t instruction)
{
    dwarf_eh_bases bases{};
    return instruction != 0 && _Unwind_Find_FDE(reinterpret_cast<void*>(instruction), &bases) != nullptr;
}

bool mustJump(const ThreadState& state)
{
    const ExceptionPointers& p = state.last;
    if (p.record.code == EXCEPTION_STACK_OVERFLOW || std::uncaught_exceptions() > 0 || state.walkAbandoned ||
        !canUnwindFrom(p.context.instruction))
        return true;
    return state.stackLow != 0 && p.context.stack < state.stackLow + kUnwindReserve;
}

// Gives the fault back to whoever handled it before us (the default action, a sanitizer's
// report): a hardware fault recurs when the instruction is retried; a sent signal is re-raised.
void takeFormerAction(int signal, const siginfo_t* info)
{
    struct sigaction former = formerActions[signal];
    if (former.sa_handler == SIG_IGN)
        former.sa_handler = SIG_DFL;
    sigaction(signal, &former, nullptr);
    if (info->si_code <= 0)
        raise(signal);
}

// Guards save no signal mask on entry (that would be a system call on every guarded call): the
// jump puts back the mask the faulting code ran with, which is what leaving the handler by
// returning would have done.
[[noreturn]] void jumpToInnermostGuard(ThreadState& state)
{
    pthread_sigmask(SIG_SETMASK, &state.faultMask, nullptr);
    siglongjmp(state.innermost->jump, 1);
}

void onFault(int signal, siginfo_t* info, void* rawContext)
{
    ThreadState& state = threadState;
    if (state.inHandler) {
        if (state.walking) { // the stack is too damaged to walk further: keep what was found
            state.walking = false;
            siglongjmp(state.walkEscape, 1);
        }
        takeFormerAction(signal, info); // the handler itself faulted
        return;
    }
    state.inHandler = true;
    record(state, signal, info, static_cast<const ucontext_t*>(rawContext));
    if (!state.installed || state.innermost == nullptr) {
        TopLevelFilter filter = topLevelFilter.load();
        if (filter && !topLevelReported.exchange(true)) {
            // The filter formats and logs, which is not safe in a handler: should it deadlock on
            // a lock the faulting code held, the alarm still ends the process.
            alarm(kUnhandledReportSeconds);
            filter(state.last);
        }
        takeFormerAction(signal, info);
        state.inHandler = false;
        return;
    }
    state.inHandler = false;
    if (mustJump(state))
        jumpToInnermostGuard(state);
    throw SE_Exception{state.last.record.code, &state.last};
}

bool isFaultException(const std::exception_ptr& exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const SE_Exception&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A thrown fault that meets a frame it may not leave (a noexcept function, code built without
// -fnon-call-exceptions) ends here: finish the runtime's catch of it and jump to the guard.
[[noreturn]] void onTerminate()
{
    ThreadState& state = threadState;
    std::exception_ptr current = std::current_exception();
    if (state.innermost && !state.rescuedFromTerminate && current && isFaultException(current)) {
        state.rescuedFromTerminate = true;
        current = nullptr;
        abi::__cxa_end_catch();
        jumpToInnermostGuard(state);
    }
    (formerTerminate ? formerTerminate : std::abort)();
    std::abort();
}

void installHandlers()
{
    std::call_once(handlersOnce, [] {
        StackFrame warm[2];
        walkCurrentStack(warm, 2, 0); // loads the unwinder's tables outside any handler
        struct sigaction action { };
        action.sa_sigaction = onFault;
        // SA_NODEFER: a throw leaves the handler without restoring the signal mask.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int signal : kFaultSignals)
            sigaction(signal, &action, &formerActions[signal]);
        formerTerminate = std::set_terminate(onTerminate);
    });
}

// Keeps an alternate stack the thread already has (a sanitizer's) when it is large enough.
void ensureAltStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kMinAltStackSize)
        return;
    void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kAltStackSize);
        return;
    }
    altStackOwner.memory = memory;
    altStackOwner.size = kAltStackSize;
}

} // namespace

uintptr_t lowEndOfThisStack()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* address = nullptr;
    size_t size = 0;
    int result = pthread_attr_getstack(&attr, &address, &size);
    pthread_attr_destroy(&attr);
    return result == 0 ? reinterpret_cast<uintptr_t>(address) : 0;
}

void installThreadTranslator()
{
    ThreadState& state = threadState;
    if (state.installed)
        return;
    installHandlers();
    ensureAltStack();
    state.stackLow = lowEndOfThisStack();
    state.installed = true;
}

bool threadHasTranslator() { return threadState.installed; }

void setTopLevelFilter(TopLevelFilter filter)
{
    installHandlers();
    topLevelFilter.store(filter);
}

GuardFrame::GuardFrame() noexcept : thread_(&threadState), outer_(thread_->innermost) { thread_->innermost = this; }

GuardFrame::~GuardFrame() { leave(); }

void GuardFrame::leave() noexcept
{
    if (!active_)
        return;
    active_ = false;
    thread_->innermost = outer_;
    thread_->rescuedFromTerminate = false;
}

const ExceptionPointers& lastFault() { return threadState.last; }

__attribute__((noinline)) int walkCurrentStack(StackFrame* frames, int capacity, int skip)
{
    int count = 0;
    WalkState walk{frames, capacity, &count, skip + 1, 0}; // + this function
    _Unwind_Backtrace(collectFrame, &walk);
    return count;
}

} // namespace fault
