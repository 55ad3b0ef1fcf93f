#pragma once
// This test program started again as a child that runs one test case: the case learns from an
// environment variable that it is the child (and what to work on), and may report through a
// descriptor the parent hands it. Its standard output goes nowhere.
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

// The child's process id, or -1 when it could not be started. With reportFd at least 0, the
// parent's reportFd is the child's childReportFd.
inline pid_t startThisProgramForOneCase(const std::string& testCase, const std::string& variable,
    const std::string& value, int reportFd = -1, int childReportFd = -1)
{
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + testCase};
    std::vector<std::string> env = {variable + "=" + value};
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (reportFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, reportFd, childReportFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs the case as a child on the value and waits for its end: its status as waitpid gives it,
// or -1 when it could not be started.
inline int endOfChildCase(const std::string& testCase, const std::string& variable, const std::string& value)
{
    const pid_t pid = startThisProgramForOneCase(testCase, variable, value);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

// What a child is told that is to be killed by a save's seam: the bytes written before the kill,
// and what it works on.
inline std::string killOrder(long long bytes, const std::string& work) { return std::to_string(bytes) + ":" + work; }

// The order read back in the child from the variable; false when this process is no such child.
inline bool killOrderIn(const char* variable, long long& bytes, std::string& work)
{
    const char* order = std::getenv(variable);
    if (!order)
        return false;
    const std::string text = order;
    const size_t colon = text.find(':');
    bytes = std::stoll(text.substr(0, colon));
    work = text.substr(colon + 1);
    return true;
}

// Ends this process at once, as a kill -9 from outside would: for a child case to hand to a
// save's seam, so that it dies in the middle of writing.
inline void killThisProcess() { ::raise(SIGKILL); }

} // namespace testing_support
