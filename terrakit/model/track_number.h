#pragma once
// The number a track goes by wherever the user reads it: map labels, menus, names given to
// unnamed tracks, messages.
#include <cstddef>

namespace terrakit {

// The track's index in its layer counted from 1.
inline int trackNumber(size_t index) { return static_cast<int>(index) + 1; }

} // namespace terrakit
