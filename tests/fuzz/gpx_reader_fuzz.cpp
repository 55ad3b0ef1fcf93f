// Reads an arbitrary document as a GPX file and computes the statistics and bounds a loaded
// layer gets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/gpx_reader.h"
#include "terrakit/model/layer_stats.h"

namespace gpx_reader_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::Layer layer;
    if (terrakit::readGpxDocument(
            std::string_view(reinterpret_cast<const char*>(data), size), "/fuzz/input.gpx", layer) == 0) {
        terrakit::computeLayerStats(layer);
        terrakit::computeLayerBounds(layer);
        for (terrakit::Track& track : layer.tracks)
            terrakit::computeTrackLength(track.list);
    }
    return 0;
}

} // namespace gpx_reader_fuzz
