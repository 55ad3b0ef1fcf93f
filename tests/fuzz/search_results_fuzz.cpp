// Reads an arbitrary answer as the place-search service's XML and converts every place it found,
// as the search does before reporting them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/search_results.h"

#include "tests/fuzz/layer_fuzz_checks.h"

namespace search_results_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::Layer layer;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    if (terrakit::ReadSearchResults(answer, layer) == 0) {
        if (layer.numWaypoints() > terrakit::countSearchPlaces(answer))
            __builtin_trap();
        exerciseLoadedLayer(layer);
    }
    return 0;
}

} // namespace search_results_fuzz
