/*
 * Keeps the 3-D settings as one struct that is replaced whole, with forceNasa mirrored in an
 * atomic for readers without the lock.
 */
#include "terrakit/terrain/settings3d.h"

#include <atomic>

namespace terrakit {
namespace {

std::atomic<bool> forcedFromTiles{Settings3d{}.forceNasa != 0};

} // namespace

Settings3d settings3d;

bool elevationsForcedFromTiles() { return forcedFromTiles.load(std::memory_order_relaxed); }

void apply3dSettings(int16_t forceNasa, int32_t numVertices, float unitSize, bool invertMouse, int16_t interpolation,
    float verticalExag, bool showTracks, bool showWayPoints, float textureRatio, int16_t showBall,
    int16_t showTransition)
{
    // Positional: the values follow the fields of Settings3d, where forceNasa comes eighth, not
    // first as in the parameters.
    settings3d = Settings3d{numVertices, unitSize, invertMouse, interpolation, verticalExag, showTracks, showWayPoints,
        forceNasa, textureRatio, showBall, showTransition};
    forcedFromTiles = forceNasa != 0;
}

} // namespace terrakit
