#pragma once
// Starting an outside program (GPSBabel, ExifTool) the way the tools that need one do: by its
// absolute path with an argument vector, never through a shell, and waited for within a bound.
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace terrakit {

struct ProcessHandle {
    pid_t pid = -1;
    // The read end of the program's standard error when it is kept, else -1.
    int errorOutput = -1;
};

// What becomes of the program's standard error: kept, it is what the program says when it fails.
enum class ErrorOutput { Discarded, Kept };

// Starts program with args (argv[1]...), its input from /dev/null and its output discarded.
// None when program is not an absolute path to an executable regular file or cannot start.
std::optional<ProcessHandle> startProcess(
    const std::string& program, const std::vector<std::string>& args, ErrorOutput errors = ErrorOutput::Discarded);

struct ProcessEnd {
    bool timedOut = false; // the program was killed at the bound
    int exitCode = -1;     // its exit status; -1 when it died of a signal or was killed
    // The start of its standard error (at most kMaxErrorText bytes) when that was kept.
    std::string errorText;
};

inline constexpr size_t kMaxErrorText = 4096;

// Waits for the program to end, killing it once `limit` has passed; the handle is spent after.
ProcessEnd waitForProcess(ProcessHandle& process, std::chrono::milliseconds limit);

} // namespace terrakit
