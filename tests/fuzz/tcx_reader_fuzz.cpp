// Reads an arbitrary document as a TCX file and computes the statistics and bounds a loaded
// layer gets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/tcx_reader.h"

#include "tests/fuzz/layer_fuzz_checks.h"

namespace tcx_reader_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::Layer layer;
    if (terrakit::readCrsDocument(
            std::string_view(reinterpret_cast<const char*>(data), size), "/fuzz/input.tcx", layer) == 0) {
        exerciseLoadedLayer(layer);
    }
    return 0;
}

} // namespace tcx_reader_fuzz
