#include "platform/win/sync.h"

#include <atomic>
#include <condition_variable>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace win {
namespace {

// One lock and condition for all events keeps WaitForAny simple and correct; events are set a
// few times a second at most, so the shared wake-ups cost nothing that matters.
// Both live as long as the process: an exit that does not stop the threads first (the display
// lost, a library calling exit) runs the static destructors while threads still wait here, and
// destroying a condition with waiters blocks for ever.
std::mutex& eventMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

std::condition_variable& eventChanged()
{
    static auto* c = new std::condition_variable;
    return *c;
}

} // namespace

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), signalled_(initiallySet) { }

void Event::set()
{
    {
        std::lock_guard<std::mutex> lock(eventMutex());
        signalled_ = true;
    }
    eventChanged().notify_all();
}

void Event::reset()
{
    std::lock_guard<std::mutex> lock(eventMutex());
    signalled_ = false;
}

bool Event::isSet() const
{
    std::lock_guard<std::mutex> lock(eventMutex());
    return signalled_;
}

bool Event::wait(int timeoutMs) { return WaitForAny({this}, timeoutMs) == 0; }

int WaitForAny(std::initializer_list<Event*> events, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(eventMutex());
    int found = kWaitTimeout;
    auto firstSignalled = [&] {
        int index = 0;
        for (Event* e : events) {
            if (e && e->signalled_) {
                found = index;
                return true;
            }
            ++index;
        }
        return false;
    };
    bool any;
    if (timeoutMs < 0) {
        eventChanged().wait(lock, firstSignalled);
        any = true;
    } else {
        any = eventChanged().wait_for(lock, std::chrono::milliseconds(timeoutMs), firstSignalled);
    }
    if (!any)
        return kWaitTimeout;
    Event* winner = *(events.begin() + found);
    if (!winner->manualReset_)
        winner->signalled_ = false;
    return found;
}

struct Thread::State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

Thread::Thread(std::string name, std::function<void()> body, ThreadPriority priority)
    : state_(std::make_shared<State>())
{
    auto state = state_;
    thread_ = std::thread([state, body = std::move(body), priority, name = std::move(name)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        SetCurrentThreadPriority(priority);
        body();
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
        }
        state->done.notify_all();
    });
}

Thread::~Thread() { join(); }

void Thread::join()
{
    if (thread_.joinable())
        thread_.join();
}

bool Thread::joinFor(int timeoutMs)
{
    if (!thread_.joinable())
        return true;
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        if (!state_->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state_->finished; }))
            return false;
    }
    thread_.join();
    return true;
}

bool Thread::finished() const
{
    if (!state_)
        return true;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->finished;
}

void SetCurrentThreadPriority(ThreadPriority priority)
{
    // Linux gives each thread its own nice value. Lowering always works; raising needs
    // CAP_SYS_NICE, so a refusal simply leaves the thread at normal priority.
    int nice = 0;
    switch (priority) {
    case ThreadPriority::Lowest: nice = 10; break;
    case ThreadPriority::BelowNormal: nice = 5; break;
    case ThreadPriority::Normal: nice = 0; break;
    case ThreadPriority::AboveNormal: nice = -5; break;
    case ThreadPriority::Highest: nice = -10; break;
    }
    auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, nice);
}

uint64_t GetTickCount64()
{
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()) + 1;
}

void Sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

} // namespace win
