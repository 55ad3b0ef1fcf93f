/*
 * Carries engine events to the installed sink. On the UI thread an event reaches the sink inside
 * raiseEvent; elsewhere it becomes a heap record whose pointer travels in a WM_WORKEREVENT, which
 * handleWorkerEvent fires and frees, or discardWorkerEvent only frees. Window and sink are atomics
 * because threads other than the one that sets them read them.
 */
#include "terrakit/core/events.h"

#include <atomic>
#include <memory>

namespace terrakit {
namespace {

std::atomic<win::HWND> theControlWindow{0};
std::atomic<EventSink*> theSink{nullptr};

void fireNow(const EngineEvent& event)
{
    if (EventSink* sink = theSink.load())
        sink->fire(event);
}

} // namespace

void setControlWindow(win::HWND window) { theControlWindow.store(window); }
win::HWND controlWindow() { return theControlWindow.load(); }
void setEventSink(EventSink* sink) { theSink.store(sink); }

void raiseEvent(EngineEvent event)
{
    if (win::IsUiThread()) {
        fireNow(event);
        return;
    }
    auto record = std::make_unique<EngineEvent>(std::move(event));
    // The record is let go only after a successful post; otherwise unique_ptr frees it and the
    // event is dropped.
    if (win::PostMessage(controlWindow(), WM_WORKEREVENT, 0, reinterpret_cast<win::LPARAM>(record.get())))
        record.release(); // the message owns it now
}

void raiseEvent(EventId id, std::span<const EventArg> args)
{
    if (!win::IsUiThread()) {
        raiseEvent(EngineEvent{id, std::vector<EventArg>(args.begin(), args.end())});
        return;
    }
    if (EventSink* sink = theSink.load())
        sink->fireInPlace(id, args);
}

void handleWorkerEvent(win::LPARAM lParam)
{
    std::unique_ptr<EngineEvent> record(reinterpret_cast<EngineEvent*>(lParam));
    if (record)
        fireNow(*record);
}

void discardWorkerEvent(win::LPARAM lParam) { delete reinterpret_cast<EngineEvent*>(lParam); }

} // namespace terrakit
