#include "platform/com/event_connection.h"

#include "platform/win/messages.h"

namespace com {

EventConnection::~EventConnection() { clear(); }

HRESULT EventConnection::advise(IDispatch* sink, uint32_t* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    sink->addRef();
    std::lock_guard<std::mutex> lock(mutex_);
    *cookie = nextCookie_++;
    sinks_.emplace_back(*cookie, sink);
    sinkCount_.store(sinks_.size());
    return S_OK;
}

HRESULT EventConnection::unadvise(uint32_t cookie)
{
    IDispatch* sink = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->first == cookie) {
                sink = it->second;
                sinks_.erase(it);
                sinkCount_.store(sinks_.size());
                break;
            }
        }
    }
    if (!sink)
        return E_INVALIDARG;
    sink->release();
    return S_OK;
}

void EventConnection::clear()
{
    std::vector<std::pair<uint32_t, IDispatch*>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(sinks_);
        sinkCount_.store(0);
    }
    for (auto& entry : dropped)
        entry.second->release();
}

size_t EventConnection::sinkCount() const { return sinkCount_.load(); }

HRESULT EventConnection::fire(DISPID id, Variant* args, unsigned count)
{
    if (!win::IsUiThread())
        return RPC_E_WRONG_THREAD;
    // Hold each sink while it runs: its handler may unadvise it (or another one).
    const size_t base = held_.size();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : sinks_) {
            entry.second->addRef();
            held_.push_back(entry.second);
        }
    }
    const size_t end = held_.size();
    // A sink that throws is the host's fault; it must not unwind the control's code that fired,
    // nor keep the other sinks from their event. A fire inside a handler leaves held_ as it found
    // it, so the indices stay.
    HRESULT hr = S_OK;
    for (size_t i = base; i < end; ++i) {
        try {
            held_[i]->invoke(id, args, count, nullptr, nullptr, nullptr);
        } catch (...) {
            hr = DISP_E_EXCEPTION;
        }
        IDispatch* done = std::exchange(held_[i], nullptr);
        done->release();
    }
    held_.resize(base);
    return hr;
}

void EventConnection::releaseHeldAbove(size_t depth)
{
    while (held_.size() > depth) {
        if (IDispatch* sink = held_.back())
            sink->release();
        held_.pop_back();
    }
}

} // namespace com
