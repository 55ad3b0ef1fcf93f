// Reads arbitrary text as a SPOT message feed and computes the statistics and bounds a loaded
// layer gets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/spot_feed.h"

#include "tests/fuzz/layer_fuzz_checks.h"

namespace spot_feed_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::Layer layer;
    const std::string_view feed(reinterpret_cast<const char*>(data), size);
    if (terrakit::readTrack_SPOT(feed, "/fuzz/input.spot", layer) == 0)
        exerciseLoadedLayer(layer);
    return 0;
}

} // namespace spot_feed_fuzz
