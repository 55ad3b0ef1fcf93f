/*
 * Keeps the windows, the posted messages and the timers in one process-wide state behind one
 * mutex. PostMessage and the timer thread append to the queue, and PumpMessages takes messages off
 * one by one and hands each to its window's procedure; SendMessage skips the queue. Procedures,
 * discard callbacks and the wake callback run with the mutex released, because they may call back
 * into this layer and the mutex is not recursive. DestroyWindow removes a window together with its
 * timers and its queued messages.
 */
#include "platform/win/messages.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win/sync.h"

namespace win {
namespace {

struct WindowRecord {
    WindowProc proc;
    DiscardProc discard;
    std::string title;
    bool acceptsFiles = false;
};

struct Posted {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    uintptr_t timerId; // nonzero for WM_TIMER posted by a timer
};

struct TimerKey {
    HWND window;
    uintptr_t id;
    bool operator<(const TimerKey& o) const { return window != o.window ? window < o.window : id < o.id; }
};

struct Timer {
    unsigned intervalMs;
    // In GetTickCount64 milliseconds.
    uint64_t due;
    bool queued; // a WM_TIMER for it waits in the queue
    uint64_t generation;
};

// All state of the layer: windows, the posted queue and the timers.
struct MessageState {
    std::mutex mutex; // guards everything below
    std::condition_variable posted;
    std::map<HWND, std::shared_ptr<WindowRecord>> windows;
    std::deque<Posted> queue;
    std::function<void()> wake;
    HWND nextHandle = 1;
    // Read by every event and call that asks which thread it is on, so it is kept outside the lock:
    // the default id is no thread's.
    std::atomic<std::thread::id> uiThread{};

    std::map<TimerKey, Timer> timers;
    uint64_t timerGeneration = 0;
    std::condition_variable timersChanged;
    std::thread timerThread;
    bool timerThreadStop = false;

    // The thread must be joined before the members it uses are destroyed. The lock is released
    // before the join, since the timer loop needs it to see the flag and leave.
    ~MessageState()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            timerThreadStop = true;
        }
        timersChanged.notify_all();
        if (timerThread.joinable())
            timerThread.join();
    }
};

MessageState& state()
{
    static MessageState s;
    return s;
}

// Returns a shared reference, so the record and its procedure outlive the table entry when a
// handler destroys its own window while it runs.
std::shared_ptr<WindowRecord> findWindow(HWND window)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window);
    return it == s.windows.end() ? nullptr : it->second;
}

// Appends to the queue; the caller holds the mutex. Returns the wake callback to call (outside
// the lock) when the queue was empty.
std::function<void()> enqueueLocked(MessageState& s, const Posted& message)
{
    bool wasEmpty = s.queue.empty();
    s.queue.push_back(message);
    s.posted.notify_all();
    // Only the first message into an empty queue needs a wake: the pump it leads to runs until the
    // queue is empty.
    return wasEmpty ? s.wake : std::function<void()>();
}

// Body of the one thread that serves all timers. It holds the mutex except while it waits or calls
// the wake callback.
void timerLoop()
{
    auto& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.timerThreadStop) {
        uint64_t now = GetTickCount64();
        uint64_t nextDue = UINT64_MAX;
        std::function<void()> wake;
        for (auto& [key, timer] : s.timers) {
            if (!timer.queued && timer.due <= now) {
                timer.queued = true;
                // Counted from now and not from the old due time, so ticks missed while the thread
                // was late are not made up.
                timer.due = now + timer.intervalMs;
                auto w = enqueueLocked(s, Posted{key.window, WM_TIMER, key.id, 0, key.id});
                if (w)
                    wake = w;
            }
            // A timer whose message still waits in the queue sets no deadline; popMessage wakes
            // this loop when that message is taken. Timers counted here are due after now, so the
            // subtraction below cannot wrap.
            if (!timer.queued && timer.due < nextDue)
                nextDue = timer.due;
        }
        if (wake) {
            lock.unlock();
            wake();
            lock.lock();
            // Timers may have changed while the lock was released, so the clock and the deadlines
            // are taken afresh.
            continue;
        }
        if (nextDue == UINT64_MAX)
            s.timersChanged.wait(lock);
        else
            s.timersChanged.wait_for(lock, std::chrono::milliseconds(nextDue - now));
    }
}

void ensureTimerThreadLocked(MessageState& s)
{
    if (!s.timerThread.joinable())
        s.timerThread = std::thread(timerLoop);
}

// Takes the next message off the queue; false when it is empty.
bool popMessage(Posted& out)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.queue.empty())
        return false;
    out = s.queue.front();
    s.queue.pop_front();
    if (out.timerId) {
        auto it = s.timers.find(TimerKey{out.window, out.timerId});
        if (it == s.timers.end())
            return true; // killed meanwhile: deliver nothing
        // Cleared before the handler runs, so the next tick can be queued during a long handler.
        // With a 100 ms interval, a tick queued at 1000 and taken at 1250 is followed by another
        // at once, as 1100 has passed.
        it->second.queued = false;
        s.timersChanged.notify_all();
    }
    return true;
}

bool timerStillArmed(const Posted& message)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.timers.count(TimerKey{message.window, message.timerId}) != 0;
}

} // namespace

HWND CreateWindow(WindowProc proc, std::string title, DiscardProc discard)
{
    auto& s = state();
    HWND handle;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        std::thread::id none{};
        // Succeeds only while no UI thread is recorded, so an earlier SetUiThread or window
        // creation keeps its choice.
        s.uiThread.compare_exchange_strong(none, std::this_thread::get_id());
        handle = s.nextHandle++;
        auto record = std::make_shared<WindowRecord>();
        record->proc = std::move(proc);
        record->discard = std::move(discard);
        record->title = std::move(title);
        s.windows.emplace(handle, std::move(record));
    }
    // Sent after the window is registered and the lock released, so the handler can already post
    // to the handle or set timers on it.
    SendMessage(handle, WM_CREATE, 0, 0);
    return handle;
}

namespace {
std::atomic<HWND> capturingWindow{0};
} // namespace

// An unknown handle stores 0, which releases the capture.
HWND SetCapture(HWND window) { return capturingWindow.exchange(IsWindow(window) ? window : 0); }

bool ReleaseCapture()
{
    capturingWindow = 0;
    return true;
}

HWND GetCapture() { return capturingWindow; }

void DestroyWindow(HWND window)
{
    auto record = findWindow(window);
    if (!record)
        return;
    // The window is still registered here, so its handler can use the handle, and whatever it
    // posts is caught by the sweep below.
    if (record->proc)
        record->proc(window, WM_DESTROY, 0, 0);
    auto& s = state();
    std::deque<Posted> dropped;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.windows.erase(window);
        HWND captured = window;
        // Clears the capture only if this window holds it; another window's capture stays.
        capturingWindow.compare_exchange_strong(captured, 0);
        for (auto it = s.timers.begin(); it != s.timers.end();)
            it = it->first.window == window ? s.timers.erase(it) : std::next(it);
        for (auto it = s.queue.begin(); it != s.queue.end();) {
            if (it->window == window) {
                dropped.push_back(*it);
                it = s.queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Discards run in posting order, after the lock is released. Timer messages are left out
    // because they carry no poster's payload.
    for (const Posted& message : dropped)
        if (record->discard && !message.timerId)
            record->discard(message.message, message.wParam, message.lParam);
}

bool IsWindow(HWND window) { return findWindow(window) != nullptr; }

std::string GetWindowText(HWND window)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window);
    return it == s.windows.end() ? std::string() : it->second->title;
}

void SetWindowText(HWND window, std::string text)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window);
    if (it != s.windows.end())
        it->second->title = std::move(text);
}

void DragAcceptFiles(HWND window, bool accept)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window);
    if (it != s.windows.end())
        it->second->acceptsFiles = accept;
}

bool AcceptsDroppedFiles(HWND window)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window);
    return it != s.windows.end() && it->second->acceptsFiles;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto record = findWindow(window);
    if (!record || !record->proc)
        return 0;
    return record->proc(window, message, wParam, lParam);
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& s = state();
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.windows.count(window))
            return false;
        // The window check and the append share one lock, so DestroyWindow cannot slip between
        // them and miss this message. Timer id 0 marks an ordinary post, even if its message is
        // WM_TIMER.
        wake = enqueueLocked(s, Posted{window, message, wParam, lParam, 0});
    }
    if (wake)
        wake();
    return true;
}

void SetUiThread() { state().uiThread.store(std::this_thread::get_id()); }

bool IsUiThread() { return state().uiThread.load() == std::this_thread::get_id(); }

// Each message is copied and removed before its handler runs, so a nested pump carries on with the
// next one and does not repeat the current one.
int PumpMessages()
{
    int delivered = 0;
    Posted message{};
    while (popMessage(message)) {
        // KillTimer leaves a queued tick in place; it is dropped here and not counted.
        if (message.timerId && !timerStillArmed(message))
            continue;
        auto record = findWindow(message.window);
        if (!record)
            continue;
        if (record->proc)
            record->proc(message.window, message.message, message.wParam, message.lParam);
        ++delivered;
    }
    return delivered;
}

int PumpMessagesFor(int timeoutMs)
{
    auto& s = state();
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        // The lock ends with this block because the pump takes the same mutex for every message.
        s.posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !s.queue.empty(); });
    }
    return PumpMessages();
}

// Installing a callback does not call it, even when messages are already waiting.
void SetWakeCallback(std::function<void()> wake)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.wake = std::move(wake);
}

size_t PendingMessageCount()
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.queue.size();
}

bool SetTimer(HWND window, uintptr_t id, unsigned intervalMs)
{
    // Id 0 is refused because a queued message with timer id 0 counts as not coming from a timer.
    if (id == 0)
        return false;
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.windows.count(window))
        return false;
    // Re-arming replaces the timer; a WM_TIMER of the old arming still queued is dropped.
    TimerKey key{window, id};
    // The pump tells ticks apart by window and id alone, so a leftover tick would pass for one of
    // the new arming.
    s.timers.erase(key);
    for (auto it = s.queue.begin(); it != s.queue.end();)
        it = (it->timerId == id && it->window == window) ? s.queue.erase(it) : std::next(it);
    s.timers[key] = Timer{intervalMs, GetTickCount64() + intervalMs, false, ++s.timerGeneration};
    ensureTimerThreadLocked(s);
    // The loop may be asleep until a later deadline, or without one, and has to take in the new
    // one: armed at 5000 for 250 ms, it is due at 5250.
    s.timersChanged.notify_all();
    return true;
}

bool KillTimer(HWND window, uintptr_t id)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    bool found = s.timers.erase(TimerKey{window, id}) != 0;
    s.timersChanged.notify_all();
    return found;
}

} // namespace win
