#pragma once
// What a host lends the control, recording: a site that notes what the engine asks of the host and
// an event sink that notes every event with the thread it arrived on. Needs only the platform
// layers, so hosts that never link the engine use it too.
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win/messages.h"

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
        bool onUiThread = true;
    };
    std::vector<Box> boxes;
    std::vector<std::string> urls;
    std::vector<int> cursors;
    int focusCount = 0;
    int answer = 1; // what every message box answers (OK)
    std::mutex boxesMutex;

    int messageBox(const std::string& text, const std::string&, unsigned style) override
    {
        std::lock_guard<std::mutex> lock(boxesMutex);
        boxes.push_back({text, style, win::IsUiThread()});
        return answer;
    }
    // The boxes asked for so far; safe while another thread asks for one.
    size_t boxCount()
    {
        std::lock_guard<std::mutex> lock(boxesMutex);
        return boxes.size();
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
        if (onFired)
            onFired(f);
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

    // What the host does on an event, as a window would while the engine waits for it.
    std::function<void(const Fired&)> onFired;
    std::mutex mutex;
    std::vector<Fired> fired;
    uint32_t refs = 1;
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

} // namespace shelltest
