#pragma once
// The simulation's time-ordered event list.
#include <cstddef>
#include <cstdint>
#include <map>

namespace terrakit {

enum class SimEventType : uint8_t {
    GenerateRider = 1,
    MoveRider = 2,
    EndStop = 3,
    Frame = 4,
};

struct SimEvent {
    double time = 0; // simulated seconds
    SimEventType type = SimEventType::GenerateRider;
    int32_t agent = 0; // rider index (move, end of a stop)
    int32_t node = 0;  // node index (generation); the state to restore (end of a stop)
};

class SimEventList {
public:
    // Among events of equal time the newest comes first. An event whose time is no number is
    // dropped: it has no place in the order.
    void schedule(const SimEvent& event);
    bool empty() const { return events_.empty(); }
    size_t size() const { return events_.size(); }
    // The earliest event, taken off the list; the list must not be empty.
    SimEvent takeFirst();
    void clear() { events_.clear(); }

private:
    std::multimap<double, SimEvent> events_;
};

} // namespace terrakit
