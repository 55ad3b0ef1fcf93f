// Reads arbitrary text as a .txf track file and computes the statistics and bounds a loaded
// layer gets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/text_formats.h"

#include "tests/fuzz/layer_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    terrakit::Layer layer;
    if (terrakit::readTxfDocument(
            std::string_view(reinterpret_cast<const char*>(data), size), "/fuzz/input.txf", layer) == 0) {
        exerciseLoadedLayer(layer);
    }
    return 0;
}
