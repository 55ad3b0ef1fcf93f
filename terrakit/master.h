#pragma once
// The map window's repaint entry and view moves, as the rest of the engine calls them.
#include <cstdint>
#include <string>

namespace terrakit {

// Draws one frame. With stampTick set the tiles are composed again and the paint time recorded.
int32_t Paint(uint8_t stampTick);
// Moves the view: to a position, or (with a layer path) fits it to that layer.
int16_t moveMapTo(double easting, double northing, int zone, bool select, const std::string& layerPath);

} // namespace terrakit
