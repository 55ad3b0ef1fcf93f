#include "terrakit/core/side_by_side.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fault/translator.h"

namespace terrakit {
namespace {

// More would only wait: the readers ask for one per CPU, at most eight.
constexpr size_t kMostKeptHelpers = 15;

// The helpers use the caller's frame: it must outlive them, whatever the caller's share throws.
std::exception_ptr runCatching(const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void runOnFreshThreads(size_t helpers, const std::function<void()>& work)
{
    std::vector<std::thread> threads;
    try {
        for (size_t i = 0; i < helpers; ++i)
            threads.emplace_back([&work] {
                fault::installThreadTranslator();
                work();
            });
    } catch (const std::system_error&) {
        // No thread to spare: those started and this one do the work.
    }
    std::exception_ptr thrown = runCatching(work);
    for (std::thread& thread : threads)
        thread.join();
    if (thrown)
        std::rethrow_exception(thrown);
}

// Helpers waiting for the next call's work; each call is one round. Destroyed at exit (or when the
// library is unloaded) with every helper idle.
class KeptHelpers {
public:
    ~KeptHelpers()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    // False when another call has the helpers.
    bool tryRun(size_t helpers, const std::function<void()>& work)
    {
        std::unique_lock<std::mutex> owner(owner_, std::try_to_lock);
        if (!owner.owns_lock())
            return false;
        helpers = std::min(helpers, kMostKeptHelpers);
        startHelpersUpTo(helpers);
        {
            std::lock_guard lock(mutex_);
            work_ = &work;
            seats_ = std::min(helpers, threads_.size());
            running_ = 0;
            ++round_;
        }
        wake_.notify_all();
        std::exception_ptr thrown = runCatching(work);
        std::unique_lock lock(mutex_);
        // Seats nobody took by now are given up: the work is done.
        seats_ = 0;
        finished_.wait(lock, [this] { return running_ == 0; });
        work_ = nullptr;
        lock.unlock();
        if (thrown)
            std::rethrow_exception(thrown);
        return true;
    }

private:
    void startHelpersUpTo(size_t helpers)
    {
        try {
            while (threads_.size() < helpers)
                threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            // The helpers there are take part.
        }
    }

    void serve()
    {
        fault::installThreadTranslator();
        uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (round_ != seen && seats_ > 0); });
            if (stopping_)
                return;
            seen = round_;
            --seats_;
            ++running_;
            const std::function<void()>& work = *work_;
            lock.unlock();
            work();
            lock.lock();
            if (--running_ == 0)
                finished_.notify_all();
        }
    }

    std::mutex owner_; // held by the call that has the helpers
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::vector<std::thread> threads_;
    const std::function<void()>* work_ = nullptr;
    uint64_t round_ = 0;
    size_t seats_ = 0;
    size_t running_ = 0;
    bool stopping_ = false;
};

} // namespace

void runSideBySide(size_t helpers, const std::function<void()>& work)
{
    if (helpers == 0) {
        work();
        return;
    }
    static KeptHelpers kept;
    if (!kept.tryRun(helpers, work))
        runOnFreshThreads(helpers, work);
}

} // namespace terrakit
