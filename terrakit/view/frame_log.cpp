#include "terrakit/view/frame_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace terrakit {
namespace {

std::once_flag opened;
// Append-only and written with one write() a line, so that a reader never meets half a line and
// the lines of a process that is killed are all there.
std::atomic<int> logFd{-1};

} // namespace

void openFrameLog()
{
    std::call_once(opened, [] {
        const char* path = std::getenv("MW_FRAME_LOG");
        if (path && *path)
            logFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    });
}

void logPresentedFrame(int32_t framesPresented)
{
    const int fd = logFd.load(std::memory_order_relaxed);
    if (fd < 0)
        return;
    // steady_clock is CLOCK_MONOTONIC, the clock a script reads with time.monotonic().
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
    char line[48];
    const int length = std::snprintf(
        line, sizeof line, "%lld %d\n", static_cast<long long>(now.count()), static_cast<int>(framesPresented));
    if (length > 0 && ::write(fd, line, static_cast<size_t>(length)) < 0)
        return; // a lost line only shortens the benchmark's log
}

} // namespace terrakit
