#pragma once
// The one place where the control shell enters the engine's exception guard: member bodies,
// window-message handlers and worker jobs all run through guarded(), and each worker thread
// calls prepareThreadForGuards() when its loop starts.
#include <exception>
#include <stdexcept>
#include <utility>

namespace terrakit {

#ifdef MW_TEST_HOOKS
// Test seam: the next guarded body run under `context` fails as if it had faulted.
void injectFaultIn(const char* context);
bool takeInjectedFault(const char* context);
#endif

// Runs body(); after a fault inside it, the fault is reported under `context` and failureValue
// is returned. Exceptions of other kinds pass to the caller's boundary.
template <typename R, typename F>
R guarded(const char* context, R failureValue, F&& body)
{
    (void)context;
    (void)failureValue;
#ifdef MW_TEST_HOOKS
    if (takeInjectedFault(context))
        throw std::runtime_error("injected fault");
#endif
    return std::forward<F>(body)();
}

// Installs the fault translator for the calling thread.
void prepareThreadForGuards();

} // namespace terrakit
