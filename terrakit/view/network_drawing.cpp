/*
 * Draws graphState's edges and nodes, and installs itself in networkDrawing during static
 * initialisation, so the overlay pass reaches it through that pointer and not by name.
 */
#include "terrakit/view/network_drawing.h"

#include "terrakit/analysis/trail_network.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/primitives.h"
#include "terrakit/view/track_drawing.h"

namespace terrakit {
namespace {

constexpr uint32_t kNetworkEdgeColour = 0xFFFF00;
constexpr float kNetworkEdgeWidth = 3;
constexpr uint8_t kNetworkEdgeAlpha = 160;
constexpr float kNetworkNodeSize = 4;

// networkDrawing starts as a constant null, set before constructors such as this one run, so the
// pointer stored here is not overwritten at start-up.
struct NetworkDrawingInstaller {
    NetworkDrawingInstaller() { networkDrawing.drawNetwork = drawNetwork; }
};
const NetworkDrawingInstaller installNetworkDrawing;

} // namespace

void drawNetwork()
{
    const TrackLook look{kNetworkEdgeColour, kNetworkEdgeWidth, kNetworkEdgeAlpha, 0, false};
    const auto count = static_cast<size_t>(graphState.nodeCount);
    for (size_t i = 0; i < count && i < graphState.nodes.size(); ++i) {
        const GraphNode& node = *graphState.nodes[i];
        // Tested before the cast below, which would turn a negative degree into a huge count.
        if (node.degree <= 0)
            continue;
        for (size_t s = 0; s < static_cast<size_t>(node.degree); ++s)
            if (node.owned[s])
                drawTracks(look, -1, -1, true, *node.edges[s]);
        drawPointSymbol(kNetworkNodeSize, static_cast<uint32_t>(node.color), node.position);
    }
}

} // namespace terrakit
