// Reads an arbitrary document as a KML file (a network link finds no HTTP client here) and
// computes the statistics and bounds a loaded layer gets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/kml_reader.h"

#include "tests/fuzz/layer_fuzz_checks.h"

namespace kml_reader_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::Layer layer;
    if (terrakit::readKmlDocument(
            std::string_view(reinterpret_cast<const char*>(data), size), "/fuzz/input.kml", layer) == 0) {
        exerciseLoadedLayer(layer);
    }
    return 0;
}

} // namespace kml_reader_fuzz
