/*
 * Drives the log through its free functions, which share one log per process: a test typically
 * opens it in a temporary directory, writes, closes it and reads the file back. Because that state
 * outlives a test, those that open it here hold a CloseLog, and the kill test opens it in a forked
 * child instead.
 */
#include "terrakit/core/log.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/temp_dir.h"

using namespace terrakit;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

// Declared after the TempDir, so it is destroyed first and the log is closed before the directory
// object goes, also when an ASSERT leaves the test early.
struct CloseLog {
    ~CloseLog() { closeLogFile(); }
};

TEST(Log, NothingIsWrittenBeforeTheLogIsOpened)
{
    closeLogFile();
    logPrintf("AddLayer: Unable to open\n"); // must neither fail nor write anywhere
    EXPECT_FALSE(logIsOpen());
}

TEST(Log, BannerThenLinesAsFormatted)
{
    TempDir dir;
    CloseLog close;
    std::string path = dir.file("Mapwright.log");
    testing_support::writeFile(path, "old log");
    ASSERT_TRUE(initLogFile(path));
    logPrintf("AddLayer: %s %d %.2f\n", "x", 3, 1.5);
    // logLastError takes its text from errno, so nothing that could change it may come between
    // these two lines.
    errno = ENOENT;
    logLastError();
    closeLogFile();
    logPrintf("after close\n");
    // The old content is gone because opening starts the file afresh.
    EXPECT_EQ(readFile(path), "Mapwright 5.800 Log Begin\nAddLayer: x 3 1.50\nNT: No such file or directory\n");
}

TEST(Log, SystemTextWithAPercentSignIsWrittenVerbatim)
{
    TempDir dir;
    CloseLog close;
    ASSERT_TRUE(initLogFile(dir.file("l.log")));
    logText("NT: 100% done %s\n");
    closeLogFile();
    EXPECT_NE(readFile(dir.file("l.log")).find("NT: 100% done %s\n"), std::string::npos);
}

TEST(Log, LinesOfManyThreadsNeverInterleave)
{
    TempDir dir;
    CloseLog close;
    ASSERT_TRUE(initLogFile(dir.file("l.log")));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            std::string body(200, static_cast<char>('a' + t));
            for (int i = 0; i < 300; ++i)
                logPrintf("T%d: %s\n", t, body.c_str());
        });
    for (auto& t : threads)
        t.join();
    closeLogFile();
    std::istringstream in(readFile(dir.file("l.log")));
    std::string line;
    std::getline(in, line); // banner
    int lines = 0;
    while (std::getline(in, line)) {
        // A line is "T0: " with 4 characters plus 200 letters, 204 in all; a second letter from
        // index 4 on would mean that two threads mixed.
        ASSERT_EQ(line.size(), 204u) << line;
        char mark = line[4];
        ASSERT_EQ(line.find_first_not_of(mark, 4), std::string::npos) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 8 * 300);
}

TEST(Log, ALineWrittenBeforeAKillIsOnDisk)
{
    TempDir dir;
    std::string path = dir.file("l.log");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        initLogFile(path);
        logPrintf("last words\n");
        // SIGKILL cannot be caught, so no destructor or exit handler gets to flush: a line still
        // held in the process's own buffer would be lost.
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_NE(readFile(path).find("last words\n"), std::string::npos);
}

// Neither would let the call come back: a named pipe waits for a reader, a device takes any
// amount. Both are refused at once, and a log already open is left closed rather than half-moved.
TEST(Log, ANamedPipeOrADeviceIsRefusedAtOnce)
{
    TempDir dir;
    CloseLog close;
    const std::string pipe = dir.file("pipe.log");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/zero"), std::string("/dev/null")}) {
        // Opened anew each round, so that the refused call meets an open log and has something to
        // close.
        ASSERT_TRUE(initLogFile(dir.file("Mapwright.log")));
        EXPECT_FALSE(initLogFile(path)) << path;
        EXPECT_FALSE(logIsOpen()) << path;
        logPrintf("goes nowhere\n");
    }
    EXPECT_EQ(readFile(dir.file("Mapwright.log")).find("goes nowhere"), std::string::npos);
}

} // namespace
