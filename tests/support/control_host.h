#pragma once
// A small host for the control shell's tests: it creates the control through the library's
// class object, lends it a site that records what the engine asks of the host, advises a sink
// that records every event with the thread it arrived on, and activates the control's window.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win/messages.h"

#include "terrakit/control/control_module.h"

#include "tests/support/temp_dir.h"

namespace shelltest {

using Value = std::variant<std::monostate, int16_t, int32_t, float, double, bool, std::string>;

inline Value copyOf(const com::Variant& v)
{
    switch (v.kind) {
    case com::Kind::I2: return v.i2;
    case com::Kind::I4: return v.i4;
    case com::Kind::R4: return v.r4;
    case com::Kind::R8: return v.r8;
    case com::Kind::Bool: return v.boolVal != 0;
    case com::Kind::Bstr: return std::string(com::variantText(v));
    default: return std::monostate{};
    }
}

class RecordingSite : public com::IControlSite {
public:
    struct Box {
        std::string text;
        unsigned style;
    };
    std::vector<Box> boxes;
    std::vector<std::string> urls;
    std::vector<int> cursors;
    int focusCount = 0;

    int messageBox(const std::string& text, const std::string&, unsigned style) override
    {
        boxes.push_back({text, style});
        return 1;
    }
    bool openUrl(const std::string& url) override
    {
        urls.push_back(url);
        return true;
    }
    void setCursor(int id) override { cursors.push_back(id); }
    void setFocus() override { ++focusCount; }
    com::Rect clientRect() override { return {0, 0, 640, 480}; }
};

// Records each event; thread-safe so that a wrongly threaded call would be seen, not torn.
class RecordingSink : public com::IDispatch {
public:
    struct Fired {
        com::DISPID id;
        std::vector<Value> args;
        bool onUiThread;
    };

    com::HRESULT queryInterface(const com::GUID&, void** out) override
    {
        *out = this;
        addRef();
        return com::S_OK;
    }
    uint32_t addRef() override { return ++refs; }
    uint32_t release() override { return --refs; } // owned by the test
    com::HRESULT getIDsOfNames(const char*, com::DISPID*) override { return com::E_NOTIMPL; }
    com::HRESULT invoke(
        com::DISPID id, com::Variant* args, unsigned count, com::Variant*, com::ExcepInfo*, unsigned*) override
    {
        Fired f{id, {}, win::IsUiThread()};
        for (unsigned i = 0; i < count; ++i)
            f.args.push_back(copyOf(args[i]));
        std::lock_guard<std::mutex> lock(mutex);
        fired.push_back(std::move(f));
        return com::S_OK;
    }

    std::vector<Fired> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(fired);
    }
    // The events of the layer pair (updateLayer, updateLayerP2) and others, without the shading
    // scale notices that every refresh also sends.
    std::vector<Fired> takeWithoutScale()
    {
        auto all = take();
        std::erase_if(all, [](const Fired& f) { return f.id == 15; });
        return all;
    }

    std::mutex mutex;
    std::vector<Fired> fired;
    uint32_t refs = 1;
};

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

// A host string that frees itself.
class Bstr {
public:
    explicit Bstr(const std::string& text) : text_(com::SysAllocString(text)) { }
    ~Bstr() { com::SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    com::Variant arg() const { return com::Variant::fromBstr(text_); }

private:
    com::BSTR text_;
};

using ScratchDir = testing_support::TempDir;
using testing_support::readFile;

} // namespace shelltest
