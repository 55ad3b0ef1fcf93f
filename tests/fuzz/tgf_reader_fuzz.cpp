// Reads arbitrary bytes as a trail graph file; what is accepted is turned into waypoints and
// tracks and written again, as opening and saving a network layer would.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/analysis/network_layers.h"
#include "terrakit/analysis/trail_graph_file.h"

namespace tgf_reader_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::Layer layer;
    if (terrakit::decodeGraph_TGF(std::string_view(reinterpret_cast<const char*>(data), size), layer) == 0) {
        (void)terrakit::encodeGraph_TGF(layer.nodes, layer.color);
        terrakit::networkToLayer(layer);
        (void)terrakit::encodeGraph_TGF(terrakit::networkFromLayer(layer), layer.color);
    }
    return 0;
}

} // namespace tgf_reader_fuzz
