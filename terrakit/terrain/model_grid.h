#pragma once
// The vertex grid of the 3-D model, as the elevation query reads it.
#include <cstdint>
#include <optional>

namespace terrakit {

// The grid's elevation at a UTM point of its zone; none while no grid is built.
std::optional<float> modelGridElevation(double easting, double northing, uint8_t zone);

} // namespace terrakit
