/*
 * Keeps the engine's log in a single LogState behind one mutex. Helpers ending in Locked expect
 * the caller to hold that mutex, which is not recursive, so a function holding it must not call
 * logText or another function that locks. An fd of -1 means closed, and text logged then is
 * dropped. closeLocked leaves path in place, which lets resumeLogFile reopen what suspendLogFile
 * closed.
 */
#include "terrakit/core/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/numbers.h"
#include "platform/port/regular_file.h"

namespace terrakit {
namespace {

struct LogState {
    std::mutex mutex; // guards fd and path
    int fd = -1;
    std::string path;
};

LogState& logState()
{
    static LogState state;
    return state;
}

// Writes the whole text with the lock held; short writes are continued.
void writeLocked(LogState& log, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(log.fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Any error but EINTR drops the rest of the text, and the caller is not told.
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// The log is a regular file only: a device would take it somewhere it does not belong.
bool openLocked(LogState& log, const std::string& path, int extraFlags)
{
    struct stat info { };
    const int fd = port::openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND | extraFlags, 0644, info);
    if (fd < 0)
        return false;
    log.fd = fd;
    log.path = path;
    return true;
}

void closeLocked(LogState& log)
{
    if (log.fd >= 0)
        ::close(log.fd);
    // Marks the log closed, so a second close cannot hit a descriptor number since given to
    // another file.
    log.fd = -1;
}

} // namespace

void logText(const std::string& text)
{
    auto& log = logState();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.fd >= 0)
        writeLocked(log, text);
}

void logPrintf(const char* format, ...)
{
    auto& log = logState();
    {
        // The lock covers the check only, because logText takes the same mutex below and tests fd
        // again in case the log closed in between. Checking first spares the formatting when the
        // log is closed.
        std::lock_guard<std::mutex> lock(log.mutex);
        if (log.fd < 0)
            return;
    }
    va_list args;
    va_start(args, format);
    std::string text = port::vcformat(format, args);
    va_end(args);
    logText(text);
}

void logLastError()
{
    // errno is read first, before a later call can change it.
    int err = errno;
    char buffer[256];
    const char* message = strerror_r(err, buffer, sizeof buffer);
    logText(std::string("NT: ") + message + "\n");
}

bool initLogFile(const std::string& path)
{
    auto& log = logState();
    std::lock_guard<std::mutex> lock(log.mutex);
    closeLocked(log);
    if (!openLocked(log, path, O_TRUNC))
        return false;
    writeLocked(log, port::cformat("Mapwright %.3f Log Begin\n", static_cast<double>(kEngineVersion)));
    return true;
}

void closeLogFile()
{
    auto& log = logState();
    std::lock_guard<std::mutex> lock(log.mutex);
    closeLocked(log);
}

void suspendLogFile() { closeLogFile(); }

bool resumeLogFile()
{
    auto& log = logState();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.fd >= 0)
        return true;
    // Without O_TRUNC the reopened file keeps its text, and O_APPEND puts new lines after it.
    return !log.path.empty() && openLocked(log, log.path, 0);
}

std::string logFilePath()
{
    auto& log = logState();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.path;
}

bool logIsOpen()
{
    auto& log = logState();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.fd >= 0;
}

} // namespace terrakit
