#pragma once
// Holds the whole benchmark process on one core while it lives, for the goals stated for one
// core: every thread it has, and every thread started meanwhile, runs on the core the calling
// thread is on, and the device draws on one thread (MW_GFX_THREADS=1, read when the map device
// starts). Threads kept from earlier benchmarks are moved too, not just the caller. Everything
// goes back as it was at the end.
#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace bench {

class OneCore {
public:
    OneCore()
    {
        sched_getaffinity(0, sizeof saved_, &saved_);
        if (const char* threads = std::getenv(kThreadsVariable))
            savedThreads_ = threads;
        setenv(kThreadsVariable, "1", 1);
        const int core = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core >= 0 ? core : 0, &one);
        setEveryThread(one);
        core_ = core;
    }
    ~OneCore()
    {
        setEveryThread(saved_);
        if (savedThreads_)
            setenv(kThreadsVariable, savedThreads_->c_str(), 1);
        else
            unsetenv(kThreadsVariable);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

    int core() const { return core_; }

private:
    static constexpr const char* kThreadsVariable = "MW_GFX_THREADS";

    static void setEveryThread(const cpu_set_t& cores)
    {
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks) {
            sched_setaffinity(0, sizeof cores, &cores);
            return;
        }
        while (const dirent* entry = readdir(tasks)) {
            const pid_t thread = static_cast<pid_t>(std::atoi(entry->d_name));
            if (thread > 0)
                sched_setaffinity(thread, sizeof cores, &cores);
        }
        closedir(tasks);
    }

    cpu_set_t saved_{};
    std::optional<std::string> savedThreads_;
    int core_ = -1;
};

} // namespace bench
