#include "terrakit/model/unit_texts.h"

#include "platform/port/numbers.h"

namespace terrakit {

std::string printDuration(int64_t seconds)
{
    if (seconds == 0)
        return "No time data";
    return port::cformat("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                         static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

} // namespace terrakit
