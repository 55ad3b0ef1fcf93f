#include "terrakit/analysis/outside_program.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace terrakit {
namespace {

// How often a wait looks whether the program has ended.
constexpr std::chrono::milliseconds kExitPoll{10};

bool isExecutableFile(const std::string& program)
{
    if (program.empty() || program.front() != '/')
        return false;
    struct stat info { };
    return ::stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(program.c_str(), X_OK) == 0;
}

ProcessEnd endOf(int status)
{
    ProcessEnd end;
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    return end;
}

// Reads what the program wrote to its standard error so far, without waiting: a program that
// left a child behind holding the pipe would never let a wait for its end return. Bytes past
// the bound are read and dropped, so that the program is never stopped by a full pipe.
void readErrorOutput(const ProcessHandle& process, std::string& text)
{
    if (process.errorOutput < 0)
        return;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(process.errorOutput, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        const size_t room = kMaxErrorText - std::min(text.size(), kMaxErrorText);
        text.append(buffer, std::min(static_cast<size_t>(got), room));
    }
}

ProcessEnd finished(ProcessHandle& process, ProcessEnd end, const std::string& errorText)
{
    end.errorText = errorText;
    readErrorOutput(process, end.errorText);
    if (process.errorOutput >= 0)
        ::close(process.errorOutput);
    process.errorOutput = -1;
    process.pid = -1;
    return end;
}

// Where the program's standard error goes: /dev/null, or a pipe whose read end comes back in
// errorOutput (-1 when none could be made).
bool routeErrorOutput(posix_spawn_file_actions_t& files, ErrorOutput errors, int pipeEnds[2])
{
    if (errors == ErrorOutput::Discarded) {
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        return true;
    }
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_adddup2(&files, pipeEnds[1], STDERR_FILENO);
    return true;
}

} // namespace

std::optional<ProcessHandle> startProcess(
    const std::string& program, const std::vector<std::string>& args, ErrorOutput errors)
{
    if (!isExecutableFile(program))
        return std::nullopt;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    int pipeEnds[2] = {-1, -1};
    pid_t pid = -1;
    const int failed = routeErrorOutput(files, errors, pipeEnds)
        ? posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ)
        : errno;
    posix_spawn_file_actions_destroy(&files);
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    if (failed != 0) {
        if (pipeEnds[0] >= 0)
            ::close(pipeEnds[0]);
        return std::nullopt;
    }
    return ProcessHandle{pid, pipeEnds[0]};
}

ProcessEnd waitForProcess(ProcessHandle& process, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    std::string errorText;
    for (;;) {
        readErrorOutput(process, errorText);
        const pid_t done = ::waitpid(process.pid, &status, WNOHANG);
        if (done == process.pid || (done < 0 && errno != EINTR))
            return finished(process, done < 0 ? ProcessEnd{} : endOf(status), errorText);
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kExitPoll);
    }
    ::kill(process.pid, SIGKILL);
    while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) { }
    return finished(process, ProcessEnd{true, -1}, errorText);
}

} // namespace terrakit
