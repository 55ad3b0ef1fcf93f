// Reads arbitrary text as an NMEA or Magellan log and computes the statistics and bounds a loaded
// layer gets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/nmea_log.h"

#include "tests/fuzz/layer_fuzz_checks.h"

namespace nmea_log_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::Layer layer;
    if (terrakit::readLogDocument(
            std::string_view(reinterpret_cast<const char*>(data), size), "/fuzz/input.log", layer) == 0) {
        exerciseLoadedLayer(layer);
    }
    return 0;
}

} // namespace nmea_log_fuzz
