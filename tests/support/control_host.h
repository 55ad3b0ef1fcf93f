#pragma once
// A small host for the control shell's tests: it creates the control through the library's
// class object, lends it a site that records what the engine asks of the host, advises a sink
// that records every event with the thread it arrived on, and activates the control's window.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win/messages.h"

#include "terrakit/control/control_module.h"

#include "tests/support/host_recorders.h"
#include "tests/support/temp_dir.h"

namespace shelltest {

// Creates the control from the class object of the library it is given (or the linked one).
class ControlHost {
public:
    explicit ControlHost(com::IClassFactory* factory = nullptr)
    {
        win::SetUiThread();
        com::IClassFactory* f = factory;
        if (!f)
            DllGetClassObject(&terrakit::CLSID_TerrakitCtrl, &com::IID_IClassFactory, reinterpret_cast<void**>(&f));
        f->createInstance(nullptr, com::IID_IControl, reinterpret_cast<void**>(&control));
        f->release();
        control->setClientSite(&site);
        control->advise(&sink, &cookie);
        control->createWindow(&window);
    }
    ~ControlHost() { close(); }

    void close()
    {
        if (!control)
            return;
        control->unadvise(cookie);
        control->destroyWindow();
        control->setClientSite(nullptr);
        control->release();
        control = nullptr;
    }

    // Calls by dispatch identifier; the arguments in parameter order.
    com::HRESULT call(
        com::DISPID id, std::vector<com::Variant> args, com::Variant* result = nullptr, com::ExcepInfo* excep = nullptr)
    {
        return control->invoke(id, args.data(), static_cast<unsigned>(args.size()), result, excep, nullptr);
    }

    com::IControl* control = nullptr;
    RecordingSite site;
    RecordingSink sink;
    uint32_t cookie = 0;
    win::HWND window = 0;
};

using ScratchDir = testing_support::TempDir;
using testing_support::readFile;

} // namespace shelltest
