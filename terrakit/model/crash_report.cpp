/*
 * Turns caught faults into log entries and a limited number of report offers, and uploads the log
 * on request. The guard_detail entry points funnel into reportException, which logs first and then
 * asks claimReport whether the host may still be told. The unhandled-fault path only logs and
 * leaves the count alone. sendReport runs separately: it copies the settings, connects, and only
 * then has uploadLog suspend, read and resume the log. The report count is atomic and the settings
 * sit behind a mutex, so both can be used from several threads.
 */
#include "terrakit/model/crash_report.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/fault/module_list.h"
#include "platform/fault/stack_walk.h"

#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/model/report_upload.h"

#ifndef MW_SUPPORT_ADDRESS
// Must expand to a string literal, because switchOffText joins it to the literals on either side.
#define MW_SUPPORT_ADDRESS "support@mapwright.example"
#endif

namespace terrakit {
namespace {

constexpr int kReportLimit = 5;
// Lies outside the counts 0 to 5, so the one atomic holds both the count and the off state.
constexpr int kReportingOff = -1;

// Reports offered to the host in this run; kReportingOff once the limit was passed. Every
// thread that catches a fault updates it.
std::atomic<int> reportCount{0};

struct SettingsStore {
    std::mutex mutex; // guards settings
    CrashReportSettings settings;
};

// The local static is built on the first call, and the language makes that construction
// thread-safe.
SettingsStore& settingsStore()
{
    static SettingsStore store;
    return store;
}

// A report opens the log entry with what was caught and in which function, then the stack
// that led there.
void logException(uint32_t code, const fault::ExceptionPointers* pointers, const char* function)
{
    logPrintf("\nCaught Exception:\n");
    logPrintf(" Function: %s\n", function);
    logPrintf(" Exception: %s\n\n", fault::exceptionName(code));
    // With no open log the walk would have nowhere to go, so the stack is not walked at all.
    if (!logIsOpen())
        return;
    // Recorded frames come from the fault itself. Without them the current stack is walked, which
    // shows where the exception was caught.
    if (pointers) {
        logText(fault::formatStackWalk(pointers->frames, pointers->frameCount, true));
        return;
    }
    fault::StackFrame frames[fault::kMaxStackFrames];
    int count = fault::walkCurrentStack(frames, fault::kMaxStackFrames, 2); // from the guard's caller
    logText(fault::formatStackWalk(frames, count, false));
}

// Claims one report, or the switch-off (true in switchOff), or nothing once reporting is off.
// Two threads racing for the last report cannot both have it.
bool claimReport(bool& switchOff)
{
    switchOff = false;
    int seen = reportCount.load();
    for (;;) {
        if (seen == kReportingOff)
            return false;
        // Counts 0 to 4 become 1 to 5 and each claims a report. A count of 5 becomes
        // kReportingOff, so the sixth caller gets false with switchOff set, and later callers get
        // false with it clear.
        int next = seen >= kReportLimit ? kReportingOff : seen + 1;
        // A failed exchange reloads seen, so the next pass decides again from the current count,
        // including a switch-off made meanwhile by another thread.
        if (reportCount.compare_exchange_weak(seen, next)) {
            switchOff = next == kReportingOff;
            return !switchOff;
        }
    }
}

// The 5 is written out in the text, so a change to kReportLimit has to be made here too.
std::string switchOffText()
{
    return std::string("More than 5 exceptions have occurred, turning off exception reporting\n\n") +
        "Please contact " MW_SUPPORT_ADDRESS " and send the \"Mapwright.log\" file.";
}

void unhandledFault(const fault::ExceptionPointers& pointers)
{
    // The process is about to end: log only. Asking the host for anything from inside the dying
    // thread's signal handler could hang it instead.
    logException(pointers.record.code, &pointers, "Unhandled");
}

bool readWholeFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// True means the connection failed and a line was logged, so the caller must stop; None gives
// false and logs nothing.
bool logConnectFailure(ReportConnection::Failure failure, int error, const std::string& tlsReason)
{
    switch (failure) {
    case ReportConnection::Failure::None: return false;
    case ReportConnection::Failure::Scheme: logPrintf("sendReport: Unknown scheme for the crash-report host\n"); break;
    case ReportConnection::Failure::Resolve:
        logPrintf("sendReport: Error using gethostbyname(), error=%d\n", error);
        break;
    case ReportConnection::Failure::Socket: logPrintf("sendReport: Error creating socket\n"); break;
    case ReportConnection::Failure::Connect: logPrintf("sendReport: Error in connect(), error=%d\n", error); break;
    case ReportConnection::Failure::Tls:
        if (tlsReason.empty())
            logPrintf("sendReport: Error in the secure connection, error=%d\n", error);
        else
            logPrintf("sendReport: Error in the secure connection: %s\n", tlsReason.c_str());
        break;
    }
    return true;
}

// The request exactly as the crash-report service expects it, each piece a separate write.
bool sendRequest(ReportConnection& connection, const std::string& host, const std::string& body)
{
    // The length is computed from body alone, and the second line break after it ends the headers.
    const std::string pieces[] = {
        "POST /cgi-bin/crashreport.pl HTTP/1.1\r\n",
        "Host: " + host + "\r\n",
        "Content-Type: application/x-www-form-urlencoded\r\n",
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n",
        body,
        "\n",
        "\n",
        "\n",
    };
    for (const std::string& piece : pieces)
        if (!connection.write(piece))
            return false;
    return true;
}

// Closes the log, uploads it and reopens it. -1 with a log line on any failure.
int uploadLog(ReportConnection& connection, const std::string& host, const std::string& senderAddress,
    const std::string& comments)
{
    std::string path = logFilePath();
    // The log is suspended while it is read and sent. Every path passes resumeLogFile before a
    // failure line is printed, so those lines go to the reopened log and are not part of this
    // upload.
    suspendLogFile();
    std::string log;
    bool read = readWholeFile(path, log);
    bool sent = false;
    // Stays -1 unless the whole request was written and a status was read.
    int status = -1;
    if (read) {
        std::string body = "Reply-To: " + senderAddress + "\n\nFrom: " + senderAddress + "\n" +
            "Comments: " + comments + "\n\n" + log + "End of Report\n\n";
        sent = sendRequest(connection, host, body);
        status = sent ? connection.readStatus() : -1;
    }
    resumeLogFile();
    if (!read) {
        logPrintf("sendReport: Unable to read the log\n");
        return -1;
    }
    if (!sent) {
        logPrintf("sendReport: Error in send()\n");
        return -1;
    }
    // Only 2xx counts as delivered: 204 passes, while a redirect such as 302 is logged and returns
    // -1.
    if (status < 200 || status > 299) {
        logPrintf("sendReport: The crash-report service answered %d\n", status);
        return -1;
    }
    return 0;
}

} // namespace

int reportException(uint32_t code, const fault::ExceptionPointers* pointers, const char* function)
{
    // Logging comes before the claim, so faults past the limit still reach the log.
    logException(code, pointers, function);
    bool switchOff = false;
    if (claimReport(switchOff)) {
        // Only the two addresses are posted, and they are read after this function has returned; a
        // name built in a temporary buffer would be gone by then.
        win::PostMessage(controlWindow(), WM_REPORTCRASH, reinterpret_cast<win::WPARAM>(fault::exceptionName(code)),
            reinterpret_cast<win::LPARAM>(function));
    } else if (switchOff) {
        hostMessageBox(switchOffText(), MB_OK | MB_ICONERROR);
    }
    return 1;
}

int installCrashReporting()
{
    fault::setTopLevelFilter(unhandledFault);
    return loadImagehlp();
}

int loadImagehlp()
{
    fault::StackFrame frames[2];
    // The frames are thrown away; the call is made for what it loads the first time.
    fault::walkCurrentStack(frames, 2, 0);
    fault::listModules();
    return 0;
}

void setCrashReportSettings(const CrashReportSettings& settings)
{
    auto& store = settingsStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.settings = settings;
}

CrashReportSettings crashReportSettings()
{
    auto& store = settingsStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // The copy is made before the lock is released, so a caller such as sendReport works on one
    // consistent set even if the settings change during an upload.
    return store.settings;
}

int sendReport(const std::string& senderAddress, const std::string& comments)
{
    if (!logIsOpen())
        return -1;
    CrashReportSettings settings = crashReportSettings();
    if (settings.host.empty()) {
        logPrintf("sendReport: No crash-report host is set\n");
        return -1;
    }
    ReportConnection connection;
    auto failure = connection.open({settings.scheme, settings.host, settings.port, settings.caFile});
    // A failed connection returns here, before the log has been suspended.
    if (logConnectFailure(failure, connection.error(), connection.tlsReason()))
        return -1;
    return uploadLog(connection, settings.host, senderAddress, comments);
}

#ifdef MW_TEST_HOOKS
// Passing 0 gives a fresh run; passing 5 makes the next report the one that switches reporting
// off.
void setReportCountForTest(int count) { reportCount.store(count); }
#endif

namespace guard_detail {

// After a jump there is no exception object to inspect, so the details come from the fault
// recorded last.
void reportJumpedFault(const char* context)
{
    const fault::ExceptionPointers& pointers = fault::lastFault();
    reportException(pointers.record.code, &pointers, context);
}

void reportFault(const SE_Exception& caught, const char* context)
{
    SE_Exception copy = caught;
    reportException(copy.code, copy.pointers, context);
}

// C++ exceptions carry no fault record, so null is passed and the walk starts from the current
// stack, already unwound to the guard.
void reportCppException(const char* context) { reportException(fault::EXCEPTION_CPP, nullptr, context); }

} // namespace guard_detail

} // namespace terrakit
