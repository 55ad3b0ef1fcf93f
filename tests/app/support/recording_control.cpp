/*
 * A COM map control that does no mapping: it looks each dispatch call up in the terrakit dispatch
 * map, notes the member and its arguments as text, and answers from a script or with a zero. The
 * class factory creates controls, and the newest one still alive is kept in a shared pointer so
 * that the exported functions can raise events or start threads on it. The call list and the
 * script belong to the library rather than to a control, so they outlast each control and stay
 * until a reset. A host has to set its site before threads ask for message boxes, and advise a
 * sink before events can be raised.
 */
#include "tests/app/support/recording_control.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <strings.h>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/registry.h"
#include "platform/port/numbers.h"
#include "platform/win/messages.h"

#include "terrakit/control/dispatch_map.h"

namespace apptest {
namespace {

const com::GUID kRecordingControlClsid = *com::parseGuid("{6F1C2A4E-5D1B-4C7A-9E3F-2B8D7A6C5E10}");

struct ScriptedAnswer {
    bool text = false;
    double number = 0;
    std::string words;
};

// Keyed by lower-cased member name: whoever writes or looks up an entry must pass the name through
// lowerName first, or the two never meet.
std::map<std::string, ScriptedAnswer>& scriptedAnswers()
{
    static std::map<std::string, ScriptedAnswer> answers;
    return answers;
}

std::string lowerName(std::string name)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(
        name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// A by-reference argument is noted as the value it points to at the moment of the call, so later
// writes by the caller don't show. A RefI4 pointing to 7 gives "7", a null one "null", and an
// empty variant an empty string.
std::string argumentText(const com::Variant& v)
{
    switch (v.kind) {
    case com::Kind::Bstr: return std::string(com::variantText(v));
    case com::Kind::RefI2: return v.refI2 ? std::to_string(*v.refI2) : "null";
    case com::Kind::RefI4: return v.refI4 ? std::to_string(*v.refI4) : "null";
    case com::Kind::RefR8: return v.refR8 ? port::formatShortest(*v.refR8) : "null";
    case com::Kind::Empty: return "";
    default: return port::formatShortest(com::numericValue(v));
    }
}

class RecordingControl;
RecordingControl* liveRecordingControl = nullptr;
} // namespace
} // namespace apptest
// Declared ahead at global scope because invoke() records through it; inside the unnamed namespace
// the name would get internal linkage and not match the exported definition below.
extern "C" std::vector<apptest::RecordedCall>* RecordingControlCalls();
namespace apptest {
namespace {

class RecordingControl final : public com::IControl {
public:
    RecordingControl() { liveRecordingControl = this; }
    ~RecordingControl()
    {
        // A newer control may have taken the pointer over. With A created, then B, then A
        // destroyed, the pointer must still lead to B.
        if (liveRecordingControl == this)
            liveRecordingControl = nullptr;
    }

    com::HRESULT queryInterface(const com::GUID& iid, void** out) override
    {
        if (iid == com::IID_IUnknown || iid == com::IID_IDispatch || iid == com::IID_IControl) {
            *out = this;
            addRef();
            return com::S_OK;
        }
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    uint32_t addRef() override { return ++refs_; }
    uint32_t release() override
    {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        const uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    com::HRESULT getIDsOfNames(const char* name, com::DISPID* id) override
    {
        *id = terrakit::dispatchMap().idOfName(name);
        return *id == com::DISPID_UNKNOWN ? com::DISP_E_UNKNOWNNAME : com::S_OK;
    }

    com::HRESULT invoke(
        com::DISPID id, com::Variant* args, unsigned count, com::Variant* result, com::ExcepInfo*, unsigned*) override
    {
        // An identifier the table lacks is refused before anything is recorded.
        const terrakit::DispatchMethod* method = terrakit::dispatchMap().find(id);
        if (!method)
            return com::DISP_E_MEMBERNOTFOUND;
        RecordedCall call{method->info.name, {}};
        for (unsigned i = 0; i < count; ++i)
            call.args.push_back(argumentText(args[i]));
        RecordingControlCalls()->push_back(std::move(call));
        // The call is already recorded here; a member without a result, or a caller that wants
        // none, just gets no answer, even when one is scripted.
        if (!result || method->info.result == com::Kind::Empty)
            return com::S_OK;
        const auto scripted = scriptedAnswers().find(lowerName(method->info.name));
        // A scripted text goes out as a Bstr whatever result kind the table gives the member.
        if (scripted != scriptedAnswers().end() && scripted->second.text) {
            *result = com::Variant::fromBstr(com::SysAllocString(scripted->second.words));
            return com::S_OK;
        }
        // Converted to the member's own result kind: a scripted 2.7 answers 2 for I4 and true for
        // Bool. A Bstr member ignores the number and answers an empty string. The number must fit
        // the kind it is cast to.
        const double number = scripted != scriptedAnswers().end() ? scripted->second.number : 0;
        switch (method->info.result) {
        case com::Kind::I2: *result = com::Variant::fromI2(static_cast<int16_t>(number)); break;
        case com::Kind::I4: *result = com::Variant::fromI4(static_cast<int32_t>(number)); break;
        case com::Kind::R4: *result = com::Variant::fromR4(static_cast<float>(number)); break;
        case com::Kind::R8: *result = com::Variant::fromR8(number); break;
        case com::Kind::Bool: *result = com::Variant::fromBool(number != 0); break;
        case com::Kind::Bstr: *result = com::Variant::fromBstr(com::SysAllocString("")); break;
        default: break;
        }
        return com::S_OK;
    }

    com::HRESULT setClientSite(com::IControlSite* site) override
    {
        site_ = site;
        return com::S_OK;
    }
    com::HRESULT advise(com::IDispatch* sink, uint32_t* cookie) override
    {
        // One sink at a time, held without a reference: a second advise replaces the first, and
        // unadvise drops it whatever the cookie.
        sink_ = sink;
        *cookie = 1;
        return com::S_OK;
    }
    com::HRESULT unadvise(uint32_t) override
    {
        sink_ = nullptr;
        return com::S_OK;
    }
    com::HRESULT createWindow(win::HWND* window) override
    {
        window_ = win::CreateWindow([](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; });
        *window = window_;
        return com::S_OK;
    }
    com::HRESULT destroyWindow() override
    {
        if (window_)
            win::DestroyWindow(window_);
        window_ = 0;
        return com::S_OK;
    }
    com::HRESULT draw(com::DeviceContext& dc, const com::Rect& bounds) override
    {
        dc.fillRect(bounds, 0x00FFFFFF);
        return com::S_OK;
    }
    com::HRESULT getPropertyPages(com::GUID*, unsigned, unsigned* count) override
    {
        *count = 0;
        return com::S_OK;
    }

    // Asks the host for a message box from `count` threads of the control's own at once, as its
    // download threads do; the answers come back through `asked` once every thread is done.
    void askFromThreads(const std::string& text, int count, WorkerAsks& asked)
    {
        // Sized before the first thread starts, so that each thread writes its own slot and the
        // vector never reallocates under them. The threads hold `asked` by reference, so it must
        // outlive them.
        asked.answers.assign(static_cast<size_t>(count), 0);
        for (int i = 0; i < count; ++i)
            asked.threads.emplace_back([this, text, i, &asked] {
                ++asked.entered;
                asked.answers[static_cast<size_t>(i)] = site_->messageBox(text, "Mapwright", 0);
                // Counted only after the answer is stored: once done equals count, every slot is
                // filled.
                ++asked.done;
            });
    }

    bool raise(int dispid, std::vector<com::Variant>& args)
    {
        if (!sink_)
            return false;
        sink_->invoke(dispid, args.data(), static_cast<unsigned>(args.size()), nullptr, nullptr, nullptr);
        return true;
    }

private:
    // Starts at the creator's own reference. In createInstance a successful query makes it 2 and
    // the release leaves the caller's 1; a failed query leaves 1, and the release deletes the
    // control.
    uint32_t refs_ = 1;
    com::IControlSite* site_ = nullptr;
    com::IDispatch* sink_ = nullptr;
    win::HWND window_ = 0;
};

// The factory is one static object that is never deleted, so its reference counts are constants
// and queryInterface adds none.
class RecordingControlFactory final : public com::IClassFactory {
public:
    com::HRESULT queryInterface(const com::GUID& iid, void** out) override
    {
        if (iid == com::IID_IUnknown || iid == com::IID_IClassFactory) {
            *out = this;
            return com::S_OK;
        }
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    uint32_t addRef() override { return 2; }
    uint32_t release() override { return 1; }
    com::HRESULT createInstance(com::IUnknown* outer, const com::GUID& iid, void** out) override
    {
        if (outer)
            return com::CLASS_E_NOAGGREGATION;
        auto* control = new RecordingControl;
        const com::HRESULT hr = control->queryInterface(iid, out);
        control->release();
        return hr;
    }
    com::HRESULT lockServer(bool) override { return com::S_OK; }
};

RecordingControlFactory recordingFactory;

// An address inside this library that no other library can stand in for (the exported entry
// points resolve to the first library that defines them, the engine's among them).
void recordingModuleAnchor() { }

} // namespace
} // namespace apptest

// The library's face: the class object by the standard entry, self-registration, and the
// recorder, which tests reach through the symbols below (the library is loaded by path, never
// linked, so that its entry points never stand in for the engine's).
using namespace apptest;

// C linkage keeps the names unmangled and default visibility exports them, so they can be looked
// up by name.
#define RECORDING_EXPORT extern "C" __attribute__((visibility("default")))

RECORDING_EXPORT com::HRESULT DllGetClassObject(const com::GUID* clsid, const com::GUID* iid, void** out)
{
    if (!clsid || !iid || !out)
        return com::E_POINTER;
    if (*clsid != kRecordingControlClsid)
        return com::CLASS_E_CLASSNOTAVAILABLE;
    return recordingFactory.queryInterface(*iid, out);
}

RECORDING_EXPORT com::HRESULT DllRegisterServer()
{
    com::ClassRegistration entry;
    entry.clsid = kRecordingControlClsid;
    entry.progId = kRecordingControlProgId;
    entry.userTypeName = "Recording map control";
    entry.libraryPath = com::modulePathOf(reinterpret_cast<const void*>(&recordingModuleAnchor));
    entry.threadingModel = "Apartment";
    entry.control = true;
    return com::registerClass(entry);
}

RECORDING_EXPORT com::HRESULT DllUnregisterServer()
{
    return com::unregisterClass(kRecordingControlClsid, kRecordingControlProgId);
}

RECORDING_EXPORT std::vector<RecordedCall>* RecordingControlCalls()
{
    static std::vector<RecordedCall> calls;
    return &calls;
}

// A non-null text, even an empty one, makes this a text answer and the number goes unused.
// Scripting the same member again replaces its earlier answer.
RECORDING_EXPORT void RecordingControlScript(const std::string* member, double value, const std::string* text)
{
    scriptedAnswers()[lowerName(*member)] = {text != nullptr, value, text ? *text : std::string()};
}

// The live control and its sink are left as they are.
RECORDING_EXPORT void RecordingControlReset()
{
    RecordingControlCalls()->clear();
    scriptedAnswers().clear();
}

// False when no control is alive or its host has not advised a sink; what the sink's invoke
// returned is not reported.
RECORDING_EXPORT bool RecordingControlRaise(int dispid, std::vector<com::Variant>* args)
{
    return liveRecordingControl && liveRecordingControl->raise(dispid, *args);
}

// True means the threads were started, not that they have been answered; the caller still has to
// join them.
RECORDING_EXPORT bool RecordingControlAskFromThreads(const std::string* text, int count, WorkerAsks* asked)
{
    if (!liveRecordingControl)
        return false;
    liveRecordingControl->askFromThreads(*text, count, *asked);
    return true;
}
