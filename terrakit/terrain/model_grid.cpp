#include "terrakit/terrain/model_grid.h"

namespace terrakit {

// No 3-D model is built yet, so there is never a grid to answer from.
std::optional<float> modelGridElevation(double /*easting*/, double /*northing*/, uint8_t /*zone*/)
{
    return std::nullopt;
}

} // namespace terrakit
