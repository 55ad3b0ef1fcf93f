#pragma once
// Crash reporting: faults caught by the guards are logged with a stack walk and, for the first
// five of a run, offered to the host as crash reports (WM_REPORTCRASH); the host may then have
// the whole log sent to the crash-report service (sendReport).
#include <cstdint>
#include <string>

#include "platform/fault/exception_codes.h"
#include "platform/fault/translator.h"
#include "platform/win/messages.h"

namespace terrakit {

// Posted to the control's window: wParam is the exception name, lParam the guarded function's
// name (both static texts). The handler fires reportCrash with "%s, caught in %s".
inline constexpr win::UINT WM_REPORTCRASH = 0x8069;

// Logs the exception and its stack walk (from pointers; from the calling point when null) and
// asks the host to offer a report, at most five times a run; the sixth time the host shows a
// message box and reporting is off for the rest of the run. Any thread. Returns 1.
int reportException(uint32_t code, const fault::ExceptionPointers* pointers, const char* function);

// Engine start-up's crash-report set-up: faults outside any guard are logged as "Unhandled"
// (with their stack walk) before the process ends, and loadImagehlp runs. Returns its result.
int installCrashReporting();
// Readies the stack walker (the unwinder and the module list are loaded once, outside any fault).
// 0: ready; the walker needs no library of its own.
int loadImagehlp();

// Where crash reports go. An empty host sends nothing. Set by the host through the engine's
// settings; the defaults send nothing.
struct CrashReportSettings {
    std::string scheme = "https"; // "https" (certificates verified) or "http"
    std::string host;
    int port = 0;       // 0: the scheme's port (443 or 80)
    std::string caFile; // trusted CA certificates (PEM); empty: the system's
};
void setCrashReportSettings(const CrashReportSettings& settings);
CrashReportSettings crashReportSettings();

// Uploads the whole log with the sender's address and comments. 0 when the service answered with
// a 2xx status, else -1 (logged). The log is reopened for appending whatever happens.
int sendReport(const std::string& senderAddress, const std::string& comments);

#ifdef MW_TEST_HOOKS
// Starts the run's report count again (tests share one process).
void setReportCountForTest(int count);
#endif

} // namespace terrakit
