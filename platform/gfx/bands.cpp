#include "platform/gfx/bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault/translator.h"
#include "platform/gfx/surface.h"

namespace gfx {

namespace {

// The cores this process may run on (a taskset narrows them), else the machine's.
int bandCoreCount()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0)
        return std::max(1, CPU_COUNT(&cores));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// MW_GFX_THREADS as a count (0: the cores), or -1 where it is absent or not a number.
int threadsChosenByEnvironment()
{
    const char* text = std::getenv("MW_GFX_THREADS");
    if (!text || !*text)
        return -1;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 0)
        return -1;
    return n == 0 ? bandCoreCount() : static_cast<int>(std::min<long>(n, 256));
}

std::atomic<int>& threadSetting()
{
    static std::atomic<int> setting{std::max(1, threadsChosenByEnvironment())};
    return setting;
}

// Set on threads while they draw a band: a draw nested in a band stays on its thread.
bool& insideBand()
{
    thread_local bool inside = false;
    return inside;
}

// Workers that stay for the process; one banded draw at a time uses them, the calling thread
// drawing bands beside them. A draw ends when its last band is drawn, not when every worker has
// looked in: on a busy machine a worker may wake long after the others have drawn everything,
// and then finds the draw's bands all taken.
class RasterBandPool {
public:
    ~RasterBandPool() { resize(0); }

    // False when another draw holds the pool: the caller then draws alone.
    bool run(int threads, int count, const std::function<void(int)>& job)
    {
        std::unique_lock<std::mutex> claim(claim_, std::try_to_lock);
        if (!claim.owns_lock())
            return false;
        resize(threads - 1);
        auto current = std::make_shared<Draw>(job, count);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            current_ = current;
            ++generation_;
        }
        wake_.notify_all();
        insideBand() = true;
        work(*current);
        insideBand() = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return current->completed.load() == count; });
            current_.reset();
        }
        // Only now, with no thread left on its bands, may the draw's failure leave the draw.
        if (current->failure)
            std::rethrow_exception(current->failure);
        return true;
    }

private:
    // One draw's bands: handed out by next, counted off by completed. Workers keep it alive
    // while they look at it, so that a late one never touches the next draw's bands.
    struct Draw {
        Draw(const std::function<void(int)>& j, int c) : job(j), count(c) { }
        const std::function<void(int)>& job;
        const int count;
        std::atomic<int> next{0}, completed{0};
        std::mutex failureMutex;
        std::exception_ptr failure; // the first band's fault or exception
        void fail(std::exception_ptr caught)
        {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::move(caught);
        }
    };

    // Every band, the drawing thread's own included, runs under a guard of its own: a fault or an
    // exception in one is kept for the drawing thread, which hands it to its caller's guard once
    // every band has finished (the bands use the caller's frame).
    static void drawBandGuarded(Draw& draw, int i)
    {
        fault::GuardFrame frame;
        if (sigsetjmp(frame.jump, 0) != 0) {
            frame.leave();
            draw.fail(
                std::make_exception_ptr(fault::SE_Exception{fault::lastFault().record.code, &fault::lastFault()}));
            return;
        }
        try {
            draw.job(i);
        } catch (...) {
            frame.leave();
            draw.fail(std::current_exception());
        }
    }

    void work(Draw& draw)
    {
        for (int i; (i = draw.next.fetch_add(1)) < draw.count;) {
            drawBandGuarded(draw, i);
            if (draw.completed.fetch_add(1) + 1 == draw.count) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_all();
            }
        }
    }

    void resize(int workers)
    {
        if (static_cast<int>(workers_.size()) == workers)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
        workers_.clear();
        stop_ = false;
        for (int i = 0; i < workers; ++i)
            workers_.emplace_back([this, seen = generation_] { serve(seen); });
    }

    void serve(uint64_t seen)
    {
        fault::installThreadTranslator();
        insideBand() = true;
        for (;;) {
            std::shared_ptr<Draw> draw;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
                draw = current_;
            }
            if (draw)
                work(*draw);
        }
    }

    std::mutex claim_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> workers_;
    std::shared_ptr<Draw> current_;
    uint64_t generation_ = 0;
    bool stop_ = false;
};

RasterBandPool& rasterBandPool()
{
    static RasterBandPool pool;
    return pool;
}

} // namespace

int rasterThreads() { return threadSetting().load(std::memory_order_relaxed); }

int rasterThreadsFromCores()
{
    int chosen = threadsChosenByEnvironment();
    return chosen > 0 ? chosen : bandCoreCount();
}

void setRasterThreads(int count)
{
    threadSetting().store(count <= 0 ? rasterThreadsFromCores() : std::min(count, 256), std::memory_order_relaxed);
}

namespace raster {

void forEachBand(const Rect& area, int minRows, const std::function<void(const Rect&)>& draw)
{
    const int threads = rasterThreads();
    const int rows = area.height();
    // A few bands per thread, handed out as threads come free, so that a band of heavy rows
    // does not hold the others up.
    const int bands = std::min(threads * 4, rows / std::max(1, minRows));
    if (threads <= 1 || bands <= 1 || area.empty() || insideBand()) {
        draw(area);
        return;
    }
    auto band = [&](int i) {
        Rect r = area;
        r.top = area.top + static_cast<int>(static_cast<int64_t>(rows) * i / bands);
        r.bottom = area.top + static_cast<int>(static_cast<int64_t>(rows) * (i + 1) / bands);
        draw(r);
    };
    const std::function<void(int)> job = band;
    if (!rasterBandPool().run(threads, bands, job))
        draw(area);
}

bool BandClear::coveredBy(const Rect& bands) const
{
    return area.empty() || (area.top >= bands.top && area.bottom <= bands.bottom);
}

void BandClear::clearRows(const Rect& band) const
{
    Rect rows = area;
    rows.top = std::max(rows.top, band.top);
    rows.bottom = std::min(rows.bottom, band.bottom);
    if (rows.empty())
        return;
    if (target)
        target->fill(rows, color);
    if (depth)
        depth->fillDepth(rows, depthValue);
}

void BandClear::clearAll() const
{
    if (!empty())
        forEachBand(area, 64, [&](const Rect& band) { clearRows(band); });
}

void forEachIndex(int count, const std::function<void(int)>& work)
{
    const int threads = rasterThreads();
    if (threads <= 1 || count <= 1 || insideBand() || !rasterBandPool().run(threads, count, work))
        for (int i = 0; i < count; ++i)
            work(i);
}

} // namespace raster
} // namespace gfx
