/*
 * Creates a control through its class factory, connects a counting sink and opens a window, all in
 * the host's constructor; the destructor takes these down again. Every event that reaches the sink
 * through invoke adds one to its count, whatever its id or arguments.
 */
#pragma once
// A host for benchmarks: the control created through the library's class object, with an event
// sink that only counts what the control fires at it.
#include <atomic>

#include "platform/com/dispatch.h"
#include "platform/win/messages.h"

#include "terrakit/control/control_module.h"

namespace benchsupport {

class CountingSink : public com::IDispatch {
public:
    com::HRESULT queryInterface(const com::GUID&, void**) override { return com::E_NOINTERFACE; }
    // Fixed answers, not a real count: the sink lives inside its host, so no release may delete
    // it.
    uint32_t addRef() override { return 2; }
    uint32_t release() override { return 1; }
    com::HRESULT getIDsOfNames(const char*, com::DISPID*) override { return com::E_NOTIMPL; }
    com::HRESULT invoke(com::DISPID, com::Variant*, unsigned, com::Variant*, com::ExcepInfo*, unsigned*) override
    {
        ++count;
        return com::S_OK;
    }
    std::atomic<long> count{0};
};

struct ControlHost {
    ControlHost()
    {
        win::SetUiThread();
        com::IClassFactory* factory = nullptr;
        DllGetClassObject(&terrakit::CLSID_TerrakitCtrl, &com::IID_IClassFactory, reinterpret_cast<void**>(&factory));
        factory->createInstance(nullptr, com::IID_IControl, reinterpret_cast<void**>(&control));
        factory->release();
        control->advise(&sink, &cookie);
        control->createWindow(&window);
    }
    ~ControlHost()
    {
        // Disconnects the sink first, while the control is still held; the control's reference
        // goes last.
        control->unadvise(cookie);
        control->destroyWindow();
        control->release();
    }
    // A copy would release the same control twice.
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    com::IControl* control = nullptr;
    CountingSink sink;
    uint32_t cookie = 0;
    win::HWND window = 0;
};

} // namespace benchsupport
