#pragma once
// A fresh crash-reporting run for each test: a log in a temporary folder, a control window that
// records WM_REPORTCRASH, a scripted host for message boxes and a translator on this (the UI)
// thread.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fault/translator.h"
#include "platform/win/messages.h"

#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/crash_report.h"

// The fixture resets the engine's reported-fault count, a test-only hook.
#ifdef MW_TEST_HOOKS

namespace terrakit::testing {

struct ReportedCrash {
    std::string exceptionName;
    const char* function;
};

class CrashFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/mw-crash-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        logPath_ = folder_ + "/Mapwright.log";
        ASSERT_TRUE(initLogFile(logPath_));
        win::SetUiThread();
        window_ = win::CreateWindow([this](win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
            if (message == WM_REPORTCRASH)
                crashes_.push_back({reinterpret_cast<const char*>(wParam), reinterpret_cast<const char*>(lParam)});
            return win::LRESULT{0};
        });
        setControlWindow(window_);
        setHostServices(&host_);
        setReportCountForTest(0);
        fault::installThreadTranslator();
    }

    void TearDown() override
    {
        win::PumpMessages();
        setHostServices(nullptr);
        setControlWindow(0);
        win::DestroyWindow(window_);
        closeLogFile();
        std::filesystem::remove_all(folder_);
    }

    static std::string fileContents(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::string logContents() const { return fileContents(logPath_); }

    // The WM_REPORTCRASH messages posted so far, delivered.
    const std::vector<ReportedCrash>& deliveredCrashes()
    {
        win::PumpMessages();
        return crashes_;
    }

    std::string folder_;
    std::string logPath_;
    win::HWND window_ = 0;
    ScriptedHost host_;
    std::vector<ReportedCrash> crashes_;
};

// A death test's child that faults outside any guard writes its report under an alarm (a report
// that deadlocks must not keep a crashed program alive), which a loaded machine can outlast. The
// child leaves the alarm no say and bounds the report itself, far beyond any slow one: a report
// that hangs ends the child with kReportHung and says so.
constexpr int kReportHung = 86;
constexpr auto kReportHangBound = std::chrono::minutes(5);

inline void boundReportByHangsOnly()
{
    sigset_t alarmSignal;
    sigemptyset(&alarmSignal);
    sigaddset(&alarmSignal, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarmSignal, nullptr);
    std::thread([] {
        std::this_thread::sleep_for(kReportHangBound);
        static const char kSaid[] = "the crash report hung for five minutes\n";
        (void)!::write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
        _exit(kReportHung);
    }).detach();
}

// The child ended through its fault: not normally, and not by a hung report.
inline bool endedByItsFault(int status)
{
    return !(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kReportHung));
}

inline size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace terrakit::testing

#endif // MW_TEST_HOOKS
