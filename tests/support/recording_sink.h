/*
 * Tests read back engine events from a sink whose constructor and destructor connect it to the
 * engine and disconnect it. An event reaches fire() from the engine, and a posted worker event
 * first passes through the window's callback to handleWorkerEvent. Both routes depend on global
 * registrations, so a second live instance would replace the first.
 */
#pragma once
// Records every event the engine fires, and installs itself (with the UI thread and a control
// window that fires posted events) for the lifetime of a test.
#include <mutex>
#include <vector>

#include "platform/win/messages.h"

#include "terrakit/core/events.h"

namespace testing_support {

class RecordingSink : public terrakit::EventSink {
public:
    RecordingSink()
    {
        win::SetUiThread();
        window_ = win::CreateWindow(
            [](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM l) -> win::LRESULT {
                if (msg == terrakit::WM_WORKEREVENT)
                    terrakit::handleWorkerEvent(l);
                return 1;
            },
            "control",
            [](win::UINT msg, win::WPARAM, win::LPARAM l) {
                if (msg == terrakit::WM_WORKEREVENT)
                    terrakit::discardWorkerEvent(l);
            });
        terrakit::setControlWindow(window_);
        terrakit::setEventSink(this);
    }
    ~RecordingSink() override
    {
        // Undoes the constructor in reverse: the engine loses its pointer to this object and its
        // window handle before the window is destroyed.
        terrakit::setEventSink(nullptr);
        terrakit::setControlWindow(0);
        win::DestroyWindow(window_);
    }

    void fire(const terrakit::EngineEvent& event) override
    {
        // Serialises appends from concurrent calls. Readers take no lock, so a test looks at
        // events once firing has stopped.
        std::lock_guard<std::mutex> lock(mutex_);
        events.push_back(event);
    }

    std::vector<terrakit::EventId> ids() const
    {
        std::vector<terrakit::EventId> out;
        for (const auto& e : events)
            out.push_back(e.id);
        return out;
    }
    void clear() { events.clear(); }
    win::HWND window() const { return window_; }

    std::vector<terrakit::EngineEvent> events;

private:
    std::mutex mutex_;
    win::HWND window_ = 0;
};

} // namespace testing_support
