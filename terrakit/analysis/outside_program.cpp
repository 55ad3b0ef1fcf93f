#include "terrakit/analysis/outside_program.h"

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

} // namespace

std::optional<ProcessHandle> startProcess(const std::string& program, const std::vector<std::string>& args)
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
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0)
        return std::nullopt;
    return ProcessHandle{pid};
}

ProcessEnd waitForProcess(ProcessHandle& process, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(process.pid, &status, WNOHANG);
        if (done == process.pid || (done < 0 && errno != EINTR)) {
            process.pid = -1;
            return done < 0 ? ProcessEnd{} : endOf(status);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kExitPoll);
    }
    ::kill(process.pid, SIGKILL);
    while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) { }
    process.pid = -1;
    return ProcessEnd{true, -1};
}

} // namespace terrakit
