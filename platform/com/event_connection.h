#pragma once
// A control's outgoing event interface: the sinks hosts advise, called on the UI thread only.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"

namespace com {

class EventConnection {
public:
    EventConnection() = default;
    ~EventConnection();
    EventConnection(const EventConnection&) = delete;
    EventConnection& operator=(const EventConnection&) = delete;

    // Holds a reference to the sink until unadvise; the cookie is never 0 and never reused.
    HRESULT advise(IDispatch* sink, uint32_t* cookie);
    HRESULT unadvise(uint32_t cookie);
    // Drops every sink (the control is going away).
    void clear();
    size_t sinkCount() const;

    // Calls each sink's invoke with the event's identifier and arguments, in advise order; a
    // sink may unadvise from inside its handler. Refused with RPC_E_WRONG_THREAD off the UI
    // thread: events cross threads as posted messages, never as calls. A sink that throws gets
    // DISP_E_EXCEPTION answered; the others are still called.
    HRESULT fire(DISPID id, Variant* args, unsigned count);

    // The holds of the fires under way on the UI thread. A fire left by a jump (a fault the
    // caller's guard could only come back from that way) never gives back its holds: the caller
    // notes heldDepth() before it fires and, after, releaseHeldAbove() with it.
    size_t heldDepth() const { return held_.size(); }
    void releaseHeldAbove(size_t depth);

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<uint32_t, IDispatch*>> sinks_;
    // sinks_.size(), for the question asked before every event without taking the lock.
    std::atomic<size_t> sinkCount_{0};
    uint32_t nextCookie_ = 1;
    // UI thread only; a fire inside a sink's handler stacks its holds on those of the fire around it.
    std::vector<IDispatch*> held_;
};

} // namespace com
