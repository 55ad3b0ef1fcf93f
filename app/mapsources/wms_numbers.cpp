/*
 * Finds an unused number for a new WMS server by marking the numbers in use in a table, then
 * searching it.
 */
#include "app/mapsources/wms_numbers.h"

#include <array>

#include "app/shell/app_records.h"

namespace mapwright {

std::optional<int16_t> FreeWmsInternalNumber()
{
    std::array<bool, kLastWmsInternalNumber + 1> taken{};
    for (int n = 0; n < WmsServerCount; ++n) {
        const int number = WmsServers[static_cast<size_t>(n)].InternalNum;
        if (number >= 0 && number <= kLastWmsInternalNumber)
            taken[static_cast<size_t>(number)] = true;
    }
    // With servers numbered 0, 1 and 3 the count 3 is taken, so the search below returns 2.
    if (WmsServerCount <= kLastWmsInternalNumber && !taken[static_cast<size_t>(WmsServerCount)])
        return WmsServerCount;
    for (int number = 0; number <= kLastWmsInternalNumber; ++number)
        if (!taken[static_cast<size_t>(number)])
            return static_cast<int16_t>(number);
    return std::nullopt;
}

} // namespace mapwright
