#pragma once
// Events, critical sections and threads. Every critical section is recursive: the engine
// re-enters sceneLock on one thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace win {

// Manual- and auto-reset events. An auto-reset event releases one waiter and resets itself.
class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;
    // True when the event was (or became) set within timeoutMs; negative waits forever.
    bool wait(int timeoutMs = -1);

private:
    friend int WaitForAny(std::initializer_list<Event*> events, int timeoutMs);
    bool manualReset_;
    bool signalled_;
};

inline constexpr int kWaitTimeout = -1;
inline constexpr int kInfinite = -1;

// Waits until one of the events is set; returns the index of the lowest signalled event
// (consuming it when it is auto-reset), or kWaitTimeout.
int WaitForAny(std::initializer_list<Event*> events, int timeoutMs);

class CriticalSection {
public:
    void enter() { mutex_.lock(); }
    void leave() { mutex_.unlock(); }
    bool tryEnter() { return mutex_.try_lock(); }
    // For std::lock_guard / std::unique_lock.
    void lock() { enter(); }
    void unlock() { leave(); }
    bool try_lock() { return tryEnter(); }

private:
    std::recursive_mutex mutex_;
};

using Lock = std::lock_guard<CriticalSection>;

enum class ThreadPriority { Lowest, BelowNormal, Normal, AboveNormal, Highest };

// A joinable thread with a name and a best-effort priority (raising it needs privileges the
// process may not have; then it stays normal). Threads stop cooperatively and are joined,
// never terminated.
class Thread {
public:
    Thread() = default;
    Thread(std::string name, std::function<void()> body, ThreadPriority priority = ThreadPriority::Normal);
    ~Thread(); // joins
    Thread(Thread&&) = default;
    Thread& operator=(Thread&&) = default;

    bool joinable() const { return thread_.joinable(); }
    void join();
    // Waits up to timeoutMs for the body to return, then joins; false (and no join) when it
    // is still running.
    bool joinFor(int timeoutMs);
    bool finished() const;

private:
    struct State;
    std::thread thread_;
    std::shared_ptr<State> state_;
};

void SetCurrentThreadPriority(ThreadPriority priority);

// Milliseconds since an arbitrary start, monotonic, 64 bits: never wraps.
uint64_t GetTickCount64();
void Sleep(unsigned milliseconds);

} // namespace win
