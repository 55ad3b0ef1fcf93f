#pragma once
// The block of topographic tiles the map-tile tests serve and look at: UTM-gridded 200-pixel tiles
// of one zone, numbered from one corner.
#include <cstdint>

namespace terrakit::topo_block {

constexpr int32_t kTopo = 3; // UTM-gridded, 200-pixel tiles in 256-pixel slots
constexpr uint8_t kZone = 12;
constexpr int kFirstColumn = 100, kFirstRow = 50;

} // namespace terrakit::topo_block
