#include "terrakit/terrain/settings3d.h"

namespace terrakit {

Settings3d settings3d;

void apply3dSettings(int16_t forceNasa, int32_t numVertices, float unitSize, bool invertMouse, int16_t interpolation,
    float verticalExag, bool showTracks, bool showWayPoints, float textureRatio, int16_t showBall,
    int16_t showTransition)
{
    settings3d = Settings3d{numVertices, unitSize, invertMouse, interpolation, verticalExag, showTracks, showWayPoints,
        forceNasa, textureRatio, showBall, showTransition};
}

} // namespace terrakit
