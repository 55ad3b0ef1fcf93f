/*
 * Invokes members of the current map control by name: the name is resolved to an id, the call is
 * made, and the text arguments are released whatever the outcome. A counter tracks calls in
 * progress, nested ones included, so that work which must wait for them can be parked and posted
 * to the event loop when the outermost returns. CallControl throws on most failures, while
 * CallControlText turns a failure into empty text.
 */
#include "app/shell/control_call.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <utility>

#include "platform/forms/control_host.h"
#include "platform/forms/errors.h"
#include "platform/forms/msgbox.h"
#include "platform/port/read_note.h"

namespace mapwright {
namespace {

// Held by reference and not owned: whoever registers a control must set nullptr before it is
// destroyed.
forms::ControlHost*& currentControl()
{
    static forms::ControlHost* control = nullptr;
    return control;
}

// Both variables are plain globals without a lock, so calls and waiting functions belong on one
// thread.
int callsUnderWay = 0;
std::vector<std::function<void()>> afterCalls;

// One call of the control from its start to its return, however it ends.
class CallUnderWay {
public:
    CallUnderWay() { ++callsUnderWay; }
    ~CallUnderWay()
    {
        // With two nested calls the inner return leaves the count at 1, and the waiting functions
        // stay parked until the outer one brings it to 0.
        if (--callsUnderWay > 0 || afterCalls.empty())
            return;
        // Queued rather than run here, because the caller's frames are still on the stack. The
        // exchange empties the list at the same moment, so a function that registers another one
        // adds to a fresh list, not to the one being walked.
        QMetaObject::invokeMethod(
            qApp,
            [waiting = std::exchange(afterCalls, {})] {
                for (const std::function<void()>& then : waiting)
                    then();
            },
            Qt::QueuedConnection);
    }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;
};

} // namespace

bool ControlCallUnderWay() { return callsUnderWay > 0; }

void WhenControlCallsReturn(std::function<void()> then)
{
    if (!ControlCallUnderWay()) {
        // Even with no call running, the function is posted and not run at once, so callers can
        // count on it starting after they return to the event loop.
        QMetaObject::invokeMethod(qApp, std::move(then), Qt::QueuedConnection);
        return;
    }
    afterCalls.push_back(std::move(then));
}

com::Variant TextArg(const std::string& text) { return com::Variant::fromBstr(com::SysAllocString(text)); }

void SetMapControl(forms::ControlHost* control) { currentControl() = control; }

forms::ControlHost* MapControl() { return currentControl(); }

void FocusMapControl()
{
    if (forms::ControlHost* control = currentControl())
        control->SetFocus();
}

std::string CallControlText(const std::string& member, std::vector<com::Variant> args)
{
    com::IControl* control = currentControl() ? currentControl()->object() : nullptr;
    std::string text;
    com::DISPID id = com::DISPID_UNKNOWN;
    if (control && com::SUCCEEDED(control->getIDsOfNames(member.c_str(), &id))) {
        CallUnderWay call;
        com::Variant result;
        com::ExcepInfo excep;
        if (com::SUCCEEDED(
                control->invoke(id, args.data(), static_cast<unsigned>(args.size()), &result, &excep, nullptr)) &&
            result.kind == com::Kind::Bstr)
            text = com::variantText(result);
        com::VariantClear(result);
    }
    // Only texts are released, since TextArg allocated them for this call. By-reference arguments
    // point at the caller's own variables and must be left alone.
    for (com::Variant& arg : args)
        if (arg.kind == com::Kind::Bstr)
            com::VariantClear(arg);
    return text;
}

double CallControl(const std::string& member, std::vector<com::Variant> args)
{
    com::IControl* control = currentControl() ? currentControl()->object() : nullptr;
    com::DISPID id = com::DISPID_UNKNOWN;
    // Without a control the call counts as failed and ends in the throw below, unlike
    // CallControlText, which just answers empty.
    com::HRESULT hr = control ? control->getIDsOfNames(member.c_str(), &id) : com::E_POINTER;
    com::Variant result;
    com::ExcepInfo excep;
    if (com::SUCCEEDED(hr)) {
        CallUnderWay call;
        hr = control->invoke(id, args.data(), static_cast<unsigned>(args.size()), &result, &excep, nullptr);
    }
    // Done before any throw below, so a failing call does not leak its texts.
    for (com::Variant& arg : args)
        if (arg.kind == com::Kind::Bstr)
            com::VariantClear(arg);
    // The number has to be taken out before the result is cleared.
    const double value = com::SUCCEEDED(hr) ? com::numericValue(result) : 0;
    com::VariantClear(result);
    // Only a not-implemented code raised as an exception is forgiven. An unknown member name fails
    // earlier, in getIDsOfNames, and throws.
    if (hr == com::DISP_E_EXCEPTION && excep.scode == com::E_NOTIMPL) {
        // A member the engine does not offer yet: the caller goes on without it.
        qWarning("Mapwright: %s", excep.description.c_str());
        return 0;
    }
    // The error number is the low 16 bits of the result code: 0x80020006 becomes 6.
    if (com::FAILED(hr))
        throw forms::RuntimeError(static_cast<int>(hr & 0xFFFF),
            excep.description.empty() ? member + " failed" : excep.description, "frmMain");
    return value;
}

void ShowAddTrackResult(double result, const std::string& shownName, bool unreadableIsWarning,
    AddTrackMessages messages, const std::string& unreadableHint)
{
    // With UnreadableOnly, a failed download falls through to the second test, does not match it
    // and shows nothing.
    if (result == kAddTrackKmlDownloadFailed && messages == AddTrackMessages::All)
        forms::MsgBox("Error downloading KML data from server", forms::vbExclamation);
    else if (result == kAddTrackUnreadable) {
        // The engine's reader may have said why (a damaged file); it answers on this thread.
        std::string text = "Error reading file: " + shownName;
        for (const std::string& line : {port::lastReadNote(), unreadableHint})
            if (!line.empty())
                text += "\r\n" + line;
        forms::MsgBox(text, unreadableIsWarning ? forms::vbExclamation : forms::vbCritical);
    }
}

} // namespace mapwright
