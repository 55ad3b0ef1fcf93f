// Reads arbitrary text as an .mxf waypoint file and computes the statistics and bounds a loaded
// layer gets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/text_formats.h"

#include "tests/fuzz/layer_fuzz_checks.h"

namespace mxf_reader_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::Layer layer;
    if (terrakit::readMxfDocument(
            std::string_view(reinterpret_cast<const char*>(data), size), "/fuzz/input.mxf", layer) == 0) {
        exerciseLoadedLayer(layer);
    }
    return 0;
}

} // namespace mxf_reader_fuzz
