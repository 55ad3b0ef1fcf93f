#pragma once
// Switching the map's tile set: the host's forced and ordinary switches, the tile-set keys and
// the aerial kind. None of them acts while a 3-D model is being built, nor on an id outside the
// catalogue.
#include <cstdint>

namespace terrakit {

// A forced switch: in the 2-D view the zoom jumps to the new set's native scale (unless coming
// from the no-map set). Answers 0.
int selectTileSet(int16_t id);
// An ordinary switch: the zoom stays and the level that fits it is chosen; the host is told
// the tile set and the frame repainted, also when the set did not change.
void changeTileSet(int32_t id);
// Black-and-white aerials become urban colour aerials and back (unless useUrban is set).
void toggleAerialKind();

} // namespace terrakit
