// Reads arbitrary text as a power-meter file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/power_file.h"

namespace power_file_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::PointList list;
    terrakit::readPowerText(list, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

} // namespace power_file_fuzz
