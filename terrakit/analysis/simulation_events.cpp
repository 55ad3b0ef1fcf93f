#include "terrakit/analysis/simulation_events.h"

#include <cmath>

namespace terrakit {

void SimEventList::schedule(const SimEvent& event)
{
    if (std::isnan(event.time))
        return;
    // The hint puts the new event right before the first one of equal time.
    events_.emplace_hint(events_.lower_bound(event.time), event.time, event);
}

SimEvent SimEventList::takeFirst()
{
    auto first = events_.begin();
    SimEvent event = first->second;
    events_.erase(first);
    return event;
}

} // namespace terrakit
