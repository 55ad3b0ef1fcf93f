#pragma once
// The exception guard of every automation body, window-message handler and worker loop.
//
// Runs body(); a processor fault (turned into SE_Exception by this thread's translator, which the
// thread installs with fault::installThreadTranslator() when it starts) or any C++ exception is
// reported with reportException under `context` ("CTerrakitCtrl::m_SetZoom", "DownloaderThread",
// ...) and failureValue is returned instead. Never lets an exception escape. `context` must be a
// static text: the crash-report message carries the pointer to the UI thread.
//
// Whatever the body changed before the fault stays changed. Engine locks the body took are given
// back: by their guards' destructors, or after a jump (which skips them) by the guard itself. A fault on a thread without a
// translator is not caught: it is reported as "Unhandled" and ends the process.
#include <csetjmp>
#include <cxxabi.h>
#include <utility>

#include "platform/fault/translator.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/crash_report.h"

namespace terrakit {

using fault::SE_Exception;

namespace guard_detail {
// The fault the handler recorded before jumping back to the guard frame.
void reportJumpedFault(const char* context);
void reportFault(const SE_Exception& caught, const char* context);
void reportCppException(const char* context);
} // namespace guard_detail

template <typename R, typename F>
R runGuarded(const char* context, R failureValue, F&& body)
{
    const int locksOnEntry = engineLocksHeldByThisThread();
    fault::GuardFrame frame;
    if (sigsetjmp(frame.jump, 0) != 0) {
        frame.leave();
        releaseEngineLocksAbove(locksOnEntry);
        guard_detail::reportJumpedFault(context);
        return failureValue;
    }
    try {
        return std::forward<F>(body)();
    } catch (const SE_Exception& caught) {
        frame.leave();
        guard_detail::reportFault(caught, context);
    } catch (const abi::__forced_unwind&) {
        throw; // thread cancellation must finish unwinding
    } catch (...) {
        frame.leave();
        guard_detail::reportCppException(context);
    }
    return failureValue;
}

template <typename F>
void runGuarded(const char* context, F&& body)
{
    runGuarded(context, 0, [&body] {
        std::forward<F>(body)();
        return 0;
    });
}

} // namespace terrakit
