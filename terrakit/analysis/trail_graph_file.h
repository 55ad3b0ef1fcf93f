#pragma once
// The trail graph file (".tgf"): a network's edges as point lists and its nodes with the slots
// that name them, in 32-bit little-endian integers and 72-byte points, without header.
#include <cstdint>
#include <string>
#include <string_view>

#include "terrakit/analysis/trail_network.h"

namespace terrakit {

// The file's bytes for a node table; nodes of degree 0 are left out and later numbers close up.
std::string encodeGraph_TGF(const NodeTable& nodes, int32_t layerColour);
// 0 (saved), or -1 when the file cannot be written.
int writeGraph_TGF(const NodeTable& nodes, int32_t layerColour, const std::string& path);

// Reads a graph into the layer's node table (network flag, enabled, colour, path set). 0, or -1
// on any failure with the layer's node table left empty. Counts are checked against the bytes
// left before anything is allocated, every edge must be named by exactly two slots that agree
// (one at its owning node, one at the other end), and every point must be sound (on the earth,
// in a UTM zone, finite numbers, no time or one from 1970 to the end of the year 9999, a fraction
// of a second from 0 to 1): a graph cannot lose a point without losing its shape, so a file with
// one that is not is refused.
int decodeGraph_TGF(std::string_view bytes, Layer& layer);
int readGraph_TGF(Layer& layer, const std::string& path);

} // namespace terrakit
