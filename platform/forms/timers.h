#pragma once
// Time: the Timer control, and window timers by id on a form's window handle. A window timer
// calls its procedure every interval until killed; arming an id again replaces it, so a
// procedure that kills its own timer first runs exactly once however often it was armed
// (the one-shot use of the windows). DoEvents lives in runtime.h.
#include <QTimer>
#include <cstdint>
#include <functional>

#include "platform/forms/control.h"
#include "platform/win/messages.h"

namespace forms {

class Timer : public Control {
public:
    Timer(ControlParent* parent, std::string name, int index = -1);

    // Milliseconds; 0 stops the timer. 1 to 65535 (below 10 runs at 10), else error 380.
    int Interval() const { return interval_; }
    void Interval(int milliseconds);
    bool Enabled() const { return enabled_; }
    void Enabled(bool enabled);

    // The Timer event (handler tmrX_Timer).
    std::function<void()> Tick;

    void formUnloaded() override;

private:
    void rearm();
    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = true;
    bool stopped_ = false;
};

using TimerProc = std::function<void()>;
// Arms timer id of a window (Form::hWnd); false when the window does not exist.
bool SetTimer(win::HWND window, uintptr_t id, unsigned intervalMs, TimerProc proc);
bool KillTimer(win::HWND window, uintptr_t id);

namespace detail {
void runWindowTimer(win::HWND window, uintptr_t id);
void forgetWindowTimers(win::HWND window);
} // namespace detail

} // namespace forms
