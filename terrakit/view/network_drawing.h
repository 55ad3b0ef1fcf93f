#pragma once
// The trail network under construction on the map: its owned edges as polylines and its nodes
// as point symbols. The overlay draws it under networkLock while the network is being built.
namespace terrakit {

void drawNetwork();

} // namespace terrakit
