#pragma once
// The one place where the control shell enters the engine's exception guard: member bodies,
// window-message handlers and worker jobs all run through guarded(), and each worker thread
// calls prepareThreadForGuards() when its loop starts.
#include <utility>

#include "terrakit/model/exception_guard.h"

namespace terrakit {

#ifdef MW_TEST_HOOKS
// Test seam: the next guarded body run under `context` faults (a read through a null pointer)
// before it starts.
void injectFaultIn(const char* context);
bool takeInjectedFault(const char* context);
void causeInjectedFault();
#endif

// Runs body(); after a processor fault or an exception inside it, the fault is reported under
// `context` (a text that lives as long as the process) and failureValue is returned.
template <typename R, typename F>
R guarded(const char* context, R failureValue, F&& body)
{
    return runGuarded(context, failureValue, [&]() -> R {
#ifdef MW_TEST_HOOKS
        if (takeInjectedFault(context))
            causeInjectedFault();
#endif
        return std::forward<F>(body)();
    });
}

// Installs the fault translator for the calling thread.
void prepareThreadForGuards();

} // namespace terrakit
