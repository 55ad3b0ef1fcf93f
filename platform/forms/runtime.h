#pragma once
// The runtime's process-wide state: the Forms collection in load order, the program's end when
// the last form unloads, DoEvents, and the rule that a form is deleted only when no handler,
// modal loop or message box is running, so a window closed while a handler pumps messages is
// never deleted under it.
#include <functional>
#include <string>
#include <vector>

namespace forms {

class Form;

// Marks a handler (or a modal loop) as running. Unloaded forms are deleted only once no scope
// is open, from the event loop.
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};
bool IsBusy();

// Runs an event handler inside a BusyScope. An error that escapes the handler is shown with
// the error box (the form's name as module, "<control>_<event>" as procedure) and never
// unwinds into Qt.
void RunHandler(const std::string& module, const std::string& procedure, const std::function<void()>& handler);

// The loaded forms in load order.
std::vector<Form*> Forms();
bool IsFormLoaded(const Form* form);

// Processes pending window events, Qt timers and posted window messages once; re-entrant.
// Answers the number of loaded forms.
int DoEvents();

// Runs the event loop until the last form unloads; answers the exit code.
int Run();
// True once the last form has unloaded (cleared by Run).
bool ProgramEnded();

// Connects the posted-message queue of platform/win to Qt's event loop. Called on first use;
// needs the QApplication.
void StartRuntime();

// Unloads every loaded form, last loaded first, with the given close reason. Stops and answers
// false when one refuses.
bool UnloadAllForms(int unloadMode);

namespace detail {
// Bookkeeping used by Form.
void registerLoaded(Form* form);
// The form leaves the collection and is deleted once nothing is busy.
void retire(Form* form);
void adopt(Form* form);   // the runtime owns every form from its creation
void discard(Form* form); // a form that never loaded
} // namespace detail

} // namespace forms
