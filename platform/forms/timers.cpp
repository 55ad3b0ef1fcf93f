/*
 * Drives two kinds of timer. The control's setters store their value and call rearm, which alone
 * starts the QTimer whose timeouts fire Tick. Window timers keep their procedures in one map keyed
 * by window and id: SetTimer fills it, runWindowTimer looks up and runs an entry, and KillTimer or
 * forgetWindowTimers removes it.
 */
#include "platform/forms/timers.h"

#include <map>
#include <utility>

#include "platform/forms/errors.h"
#include "platform/forms/form.h"
#include "platform/forms/runtime.h"

namespace forms {
namespace {

std::map<std::pair<win::HWND, uintptr_t>, TimerProc>& procedures()
{
    static std::map<std::pair<win::HWND, uintptr_t>, TimerProc> procs;
    return procs;
}

} // namespace

Timer::Timer(ControlParent* parent, std::string name, int index) : Control(parent, std::move(name), index, new QWidget)
{
    Control::Visible(false);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (Parent().IsLoaded())
            fire("Timer", Tick);
    });
}

void Timer::Interval(int milliseconds)
{
    if (milliseconds < 0 || milliseconds > 65535)
        Raise(vbErrInvalidProperty, Name());
    interval_ = milliseconds;
    rearm();
}

void Timer::Enabled(bool enabled)
{
    enabled_ = enabled;
    rearm();
}

void Timer::rearm()
{
    timer_.stop();
    // An interval of 5 starts at 10 ms, though Interval() still returns 5.
    if (enabled_ && interval_ > 0 && !stopped_)
        timer_.start(interval_ < 10 ? 10 : interval_);
}

void Timer::formUnloaded()
{
    // Stays set, so a later Interval or Enabled call cannot restart the timer.
    stopped_ = true;
    timer_.stop();
}

bool SetTimer(win::HWND window, uintptr_t id, unsigned intervalMs, TimerProc proc)
{
    if (!win::SetTimer(window, id, intervalMs))
        return false;
    // Stored only once the window timer is armed, so a failed call keeps any earlier procedure.
    procedures()[{window, id}] = std::move(proc);
    return true;
}

bool KillTimer(win::HWND window, uintptr_t id)
{
    procedures().erase({window, id});
    return win::KillTimer(window, id);
}

namespace detail {

void runWindowTimer(win::HWND window, uintptr_t id)
{
    auto it = procedures().find({window, id});
    if (it == procedures().end())
        return;
    TimerProc proc = it->second; // the procedure may kill or re-arm its own timer
    RunHandler("", "TimerProc", proc);
}

void forgetWindowTimers(win::HWND window)
{
    auto& procs = procedures();
    // erase returns the next entry, as the erased iterator is no longer valid.
    for (auto it = procs.begin(); it != procs.end();)
        it = it->first.first == window ? procs.erase(it) : std::next(it);
}

} // namespace detail
} // namespace forms
