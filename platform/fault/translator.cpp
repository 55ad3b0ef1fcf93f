#include "platform/fault/translator.h"

#include "platform/fault/exception_codes.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

// How a fault reaches its guard. Throwing SE_Exception straight from the signal handler (the whole
// engine is built with -fnon-call-exceptions) runs the destructors of every frame between the
// fault and the guard, so locks taken there are released and memory is freed: that is the normal
// path. Under GCC 12 with ASan and UBSan it fails in two cases, both seen in practice: a stack
// overflow, whose cleanups run on the exhausted stack, fault again and end in std::terminate; and
// a fault while the thread is already unwinding (a throw from a cleanup terminates). In those cases
// the handler siglongjmps back to the guard frame instead, which always survives but skips the
// destructors in between. The stack is walked inside the handler (before anything is unwound);
// its symbols are looked up and formatted only after the guard has regained control.

namespace fault {
namespace {

// Below this much free stack, a fault jumps rather than throws: unwinding and the cleanups of
// sanitized frames need room.
constexpr uintptr_t kUnwindReserve = 256 * 1024;
// The alternate stack: the handler walks the stack and may start the unwinder on it.
constexpr size_t kAltStackSize = 256 * 1024;
constexpr size_t kMinAltStackSize = 128 * 1024;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Trivially constructible, so the handler reads it without a TLS initialiser.
struct ThreadState {
    bool installed;
    bool inHandler;
    GuardFrame* innermost;
    uintptr_t stackLow;
    ExceptionPointers last;
};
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

// --- stack walking (used inside the handler: no allocation, no locks of our own) ---

struct WalkState {
    StackFrame* frames;
    int capacity;
    int count;
    int skip;
    uintptr_t startAt;  // skip frames until this instruction; 0: start at once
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
    if (walk->count >= walk->capacity)
        return _URC_END_OF_STACK;
    StackFrame& frame = walk->frames[walk->count++];
    frame.instruction = ip;
    frame.stack = _Unwind_GetCFA(context);
    frame.frame = _Unwind_GetGR(context, 6);  // DWARF register 6 is rbp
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
    WalkState walk{pointers.frames, kMaxStackFrames, 0, 0, context.instruction};
    _Unwind_Backtrace(collectFrame, &walk);
    if (walk.count == 0) {
        pointers.frames[0] = {context.instruction, context.stack, context.frame};
        walk.count = 1;
    }
    pointers.frameCount = walk.count;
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
    p.record.signal = signal;
    p.record.signalCode = info->si_code;
    p.record.faultAddress = reinterpret_cast<uintptr_t>(info->si_addr);
    bool overflow = isStackOverflow(state, signal, p.record.faultAddress);
    p.record.code = codeForSignal(signal, info->si_code, overflow);
    walkFromFault(p);
}

bool mustJump(const ThreadState& state)
{
    const ExceptionPointers& p = state.last;
    if (p.record.code == EXCEPTION_STACK_OVERFLOW || std::uncaught_exceptions() > 0)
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

void onFault(int signal, siginfo_t* info, void* rawContext)
{
    ThreadState& state = threadState;
    if (state.inHandler) {  // the handler itself faulted
        takeFormerAction(signal, info);
        return;
    }
    state.inHandler = true;
    record(state, signal, info, static_cast<const ucontext_t*>(rawContext));
    if (!state.installed || state.innermost == nullptr) {
        TopLevelFilter filter = topLevelFilter.load();
        if (filter && !topLevelReported.exchange(true))
            filter(state.last);
        takeFormerAction(signal, info);
        state.inHandler = false;
        return;
    }
    state.inHandler = false;
    if (mustJump(state))
        siglongjmp(state.innermost->jump, 1);
    throw SE_Exception{state.last.record.code, &state.last};
}

void installHandlers()
{
    std::call_once(handlersOnce, [] {
        StackFrame warm[2];
        walkCurrentStack(warm, 2, 0);  // loads the unwinder's tables outside any handler
        struct sigaction action {};
        action.sa_sigaction = onFault;
        // SA_NODEFER: a throw leaves the handler without restoring the signal mask.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int signal : kFaultSignals)
            sigaction(signal, &action, &formerActions[signal]);
    });
}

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

// Keeps an alternate stack the thread already has (a sanitizer's) when it is large enough.
void ensureAltStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kMinAltStackSize)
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

GuardFrame::GuardFrame() noexcept : outer_(threadState.innermost) { threadState.innermost = this; }

GuardFrame::~GuardFrame() { threadState.innermost = outer_; }

const ExceptionPointers& lastFault() { return threadState.last; }

__attribute__((noinline)) int walkCurrentStack(StackFrame* frames, int capacity, int skip)
{
    WalkState walk{frames, capacity, 0, skip + 1, 0};  // + this function
    _Unwind_Backtrace(collectFrame, &walk);
    return walk.count;
}

} // namespace fault
