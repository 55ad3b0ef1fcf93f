#pragma once
// The object interfaces between a host and an in-process control: reference counting, late-bound
// calls by dispatch identifier, the class factory, and the control's hosting face (its window,
// its event connection, drawing and the host services it calls back).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com_types.h"
#include "platform/com/variant.h"
#include "platform/win/messages.h"

namespace com {

class IUnknown {
public:
    virtual HRESULT queryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;

protected:
    ~IUnknown() = default;
};

// What a failed call tells the host beyond its result code.
struct ExcepInfo {
    std::string source;
    std::string description;
    HRESULT scode = S_OK;
};

class IDispatch : public IUnknown {
public:
    // Case-insensitive lookup of a member name; DISP_E_UNKNOWNNAME when there is none.
    virtual HRESULT getIDsOfNames(const char* name, DISPID* id) = 0;
    // Calls member `id` with `count` arguments in parameter order (args[0] is the first). The
    // result, when the member has one, is written to `result` (which the caller then owns and
    // clears). On DISP_E_EXCEPTION `excep` (when given) says why; on a conversion failure
    // `argError` (when given) names the argument.
    virtual HRESULT invoke(
        DISPID id, Variant* args, unsigned count, Variant* result, ExcepInfo* excep, unsigned* argError) = 0;

protected:
    ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
public:
    // No aggregation: outer must be null.
    virtual HRESULT createInstance(IUnknown* outer, const GUID& iid, void** out) = 0;
    virtual HRESULT lockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Drawing the host lends the control for one paint (the host's own painter).
class DeviceContext {
public:
    virtual ~DeviceContext() = default;
    virtual void fillRect(const Rect& area, uint32_t colorRef) = 0; // colour 0x00BBGGRR
    virtual void ellipse(const Rect& bounds) = 0;                   // outline in black
    virtual void textOut(int x, int y, const std::string& text) = 0;
};

// What the host offers the control it holds: message boxes, web pages, cursors, focus and the
// size of the control's area. Called on the host's UI thread unless the method says otherwise.
class IControlSite {
public:
    virtual ~IControlSite() = default;
    // May be called from any thread; the host marshals it to its UI thread.
    virtual int messageBox(const std::string& text, const std::string& title, unsigned style) = 0;
    // Only http and https addresses are ever passed.
    virtual bool openUrl(const std::string& url) = 0;
    virtual void setCursor(int cursorId) = 0;
    virtual void setFocus() = 0;
    virtual Rect clientRect() = 0;
    // A frame the control presented (0xAARRGGBB rows), to show until the next one. The pixels
    // are the control's and valid for the call only.
    virtual void presentFrame(const uint32_t* /*pixels*/, int /*width*/, int /*height*/, int /*pitchBytes*/) { }
    // Printing on the page of the printer handle the host passed to the control: the printable
    // size in printer pixels; false when the handle names no page.
    virtual bool printablePage(intptr_t /*printer*/, int& /*width*/, int& /*height*/) { return false; }
    // Draws the picture (0xAARRGGBB rows, pitch width) scaled into the page rectangle.
    virtual bool printPicture(
        intptr_t /*printer*/, const uint32_t* /*pixels*/, int /*width*/, int /*height*/, const Rect& /*page*/)
    {
        return false;
    }
    // The picture on the host's clipboard as 0xAARRGGBB rows; false when it holds none.
    virtual bool clipboardPicture(std::vector<uint32_t>& /*pixels*/, int& /*width*/, int& /*height*/) { return false; }
};

// The hosting face of a control: activation (its window), its event connection, drawing.
class IControl : public IDispatch {
public:
    virtual HRESULT setClientSite(IControlSite* site) = 0;
    // Events reach `sink` through its invoke, on the UI thread only. Returns a cookie.
    virtual HRESULT advise(IDispatch* sink, uint32_t* cookie) = 0;
    virtual HRESULT unadvise(uint32_t cookie) = 0;
    // Creates the control's window (in-place activation); the host forwards window messages to
    // it. Must run on the host's UI thread.
    virtual HRESULT createWindow(win::HWND* window) = 0;
    // Destroys the window; messages still queued for it are discarded.
    virtual HRESULT destroyWindow() = 0;
    virtual HRESULT draw(DeviceContext& dc, const Rect& bounds) = 0;
    // The class ids of the control's property pages.
    virtual HRESULT getPropertyPages(GUID* pages, unsigned capacity, unsigned* count) = 0;

protected:
    ~IControl() = default;
};

// Releases on scope exit (for hosts and tests holding an interface).
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p) : p_(p) { }
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    void reset()
    {
        if (p_)
            p_->release();
        p_ = nullptr;
    }
    T** put()
    {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

} // namespace com
