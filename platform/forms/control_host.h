#pragma once
// ControlHost: a container control on a form that holds an in-process control created by its
// ProgID (the engine's map control). The control's window is a platform/win window; the host
// forwards its size, paint, mouse, wheel, keyboard and dropped files to it as window messages,
// shows the frames the control presents, lends it the host services (message boxes, web pages
// through the safe opener, cursors, focus, its area), and runs the form's handlers for the
// control's events on the UI thread.
//     forms::ControlHost ctlMap{this, "ctlMap"};
//     ctlMap.CreateControl("TERRAKIT.TerrakitCtrl.1");
//     ctlMap.OnEvent(3, [this](com::Variant* args, unsigned count) { ... });
#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/forms/control.h"

namespace forms {

class ControlHost : public Control {
public:
    ControlHost(ControlParent* parent, std::string name, int index = -1);
    ~ControlHost() override;

    // Creates the control by ProgID, lends it the site, connects its events and creates its
    // window. Answers the failing step's result; the host stays empty then.
    com::HRESULT CreateControl(const std::string& progId);
    // Releases the control (also done when the form unloads).
    void DestroyControl();
    // The control's dispatch face, or nullptr before CreateControl.
    com::IControl* object() const { return control_; }
    win::HWND controlWindow() const { return window_; }

    // Calls a member of the control by name with the arguments in parameter order. The result,
    // when the member has one, is written to `result` (which the caller clears).
    com::HRESULT Invoke(const std::string& member, std::vector<com::Variant> args = {}, com::Variant* result = nullptr);

    // Runs the handler for the control's event with that dispatch identifier.
    void OnEvent(com::DISPID id, std::function<void(com::Variant* args, unsigned count)> handler);

    // The control's presented frame (0xAARRGGBB rows), shown until the next one.
    void ShowFrame(const uint32_t* pixels, int width, int height, int pitchBytes);
    const QImage& Frame() const { return frame_; }

    void formUnloaded() override { DestroyControl(); }

    // The host has the focus again without its form hearing GotFocus: its window came back to the
    // front (a dialog or another window closed or was left) or a menu closed over it. Keys
    // pressed or let go meanwhile went to that other window, so the control may still hold a key
    // as down.
    std::function<void()> FocusRegained;
    // Sees every message the host sends the control's window (for tracing).
    std::function<void(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)> MessageTap;

protected:
    // The control's window learns its new size at once, shown or not, so that what it lays out
    // before the form is first shown (a fit into view) uses the size it will be shown at.
    void resizedWhileHidden() override;

private:
    class Surface;
    class Site;
    class Sink;
    class Painter;
    friend class Surface;

    win::LRESULT send(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    void eventArrived(com::DISPID id, com::Variant* args, unsigned count);

    std::unique_ptr<Site> site_;
    std::unique_ptr<Sink> sink_;
    com::IControl* control_ = nullptr;
    uint32_t cookie_ = 0;
    win::HWND window_ = 0;
    QImage frame_;
    // Each event's handler with the procedure name its errors are shown under, made once: some
    // events come a million to a call.
    struct EventHandler {
        std::string procedure;
        std::function<void(com::Variant*, unsigned)> run;
    };
    std::map<com::DISPID, EventHandler> handlers_;
    // The handler of the event that came last (the map's entries stay where they are): a stream
    // of one event finds it without a look-up.
    com::DISPID lastEvent_ = 0;
    const EventHandler* lastHandler_ = nullptr;
};

} // namespace forms
