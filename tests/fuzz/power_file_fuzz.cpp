// Reads arbitrary text as a power-meter file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/power_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    terrakit::PointList list;
    terrakit::readPowerText(list, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
