#include "platform/forms/runtime.h"

#include <QApplication>
#include <QObject>
#include <QSessionManager>
#include <algorithm>
#include <memory>

#include "platform/forms/errors.h"
#include "platform/forms/form.h"
#include "platform/win/messages.h"

namespace forms {
namespace {

struct RuntimeState {
    std::vector<std::unique_ptr<Form>> owned; // every live form, loaded or not
    std::vector<Form*> loaded;                // load order
    std::vector<std::unique_ptr<Form>> retired;
    int busyDepth = 0;
    bool reapQueued = false;
    bool ended = false;
    bool running = false;    // inside Run's event loop
    QObject* pump = nullptr; // context for queued calls on the UI thread
};

RuntimeState& state()
{
    static RuntimeState s;
    return s;
}

void queue(std::function<void()> call)
{
    StartRuntime();
    QMetaObject::invokeMethod(state().pump, std::move(call), Qt::QueuedConnection);
}

void reap()
{
    auto& s = state();
    s.reapQueued = false;
    if (s.busyDepth > 0)
        return; // the last BusyScope to close queues the next attempt
    auto doomed = std::move(s.retired);
    s.retired.clear();
    doomed.clear();
}

void scheduleReap()
{
    auto& s = state();
    if (s.reapQueued || s.retired.empty())
        return;
    s.reapQueued = true;
    queue(reap);
}

void endIfNoForms()
{
    auto& s = state();
    if (!s.loaded.empty())
        return;
    s.ended = true;
    // Only Run's loop is ended: an exit with no loop running would make every later nested
    // loop (modal forms, message boxes) return at once.
    if (s.running)
        QCoreApplication::exit(0);
}

} // namespace

BusyScope::BusyScope() { ++state().busyDepth; }

BusyScope::~BusyScope()
{
    if (--state().busyDepth == 0)
        scheduleReap();
}

bool IsBusy() { return state().busyDepth > 0; }

void RunHandler(const std::string& module, const std::string& procedure, const std::function<void()>& handler)
{
    if (!handler)
        return;
    BusyScope busy;
    try {
        handler();
    } catch (...) {
        RuntimeError error = CurrentExceptionAsError();
        try {
            ReportError(module, procedure, error);
        } catch (...) {
            // A failing error box must not unwind into Qt either.
        }
    }
}

void StartRuntime()
{
    auto& s = state();
    if (s.pump)
        return;
    s.pump = new QObject(); // lives for the process: worker threads may still wake it
    QObject* pump = s.pump;
    // The program ends by its own rule (the last form unloads), not when Qt sees its last
    // window close, which a message box shown while every form is hidden would be.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The desktop session ending asks every form, with the program-end close reason; one
    // refusal keeps the session from ending.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, pump, [](QSessionManager& manager) {
        if (!UnloadAllForms(vbAppWindows))
            manager.cancel();
    });
    win::SetUiThread();
    win::SetWakeCallback([pump] {
        QMetaObject::invokeMethod(
            pump, [] { win::PumpMessages(); }, Qt::QueuedConnection);
    });
}

std::vector<Form*> Forms() { return state().loaded; }

bool IsFormLoaded(const Form* form)
{
    auto& l = state().loaded;
    return form && std::find(l.begin(), l.end(), form) != l.end();
}

int DoEvents()
{
    StartRuntime();
    win::PumpMessages();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    win::PumpMessages();
    return static_cast<int>(state().loaded.size());
}

int Run()
{
    StartRuntime();
    auto& s = state();
    s.ended = false;
    if (s.loaded.empty())
        return 0;
    s.running = true;
    int code = QApplication::exec();
    s.running = false;
    return code;
}

bool ProgramEnded() { return state().ended; }

bool UnloadAllForms(int unloadMode)
{
    auto forms = state().loaded;
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (IsFormLoaded(*it) && !(*it)->unloadWith(unloadMode))
            return false;
    return true;
}

namespace detail {

void adopt(Form* form)
{
    StartRuntime();
    state().owned.emplace_back(form);
}

void registerLoaded(Form* form)
{
    state().loaded.push_back(form);
    state().ended = false;
}

void retire(Form* form)
{
    auto& s = state();
    s.loaded.erase(std::remove(s.loaded.begin(), s.loaded.end(), form), s.loaded.end());
    auto it = std::find_if(s.owned.begin(), s.owned.end(), [form](auto& p) { return p.get() == form; });
    if (it != s.owned.end()) {
        s.retired.push_back(std::move(*it));
        s.owned.erase(it);
    }
    scheduleReap();
    if (s.loaded.empty())
        queue(endIfNoForms);
}

void discard(Form* form) { retire(form); }

} // namespace detail
} // namespace forms
