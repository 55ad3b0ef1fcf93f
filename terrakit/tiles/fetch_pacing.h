#pragma once
// Elevation tiles are asked for in the background by every frame of the relief and the 3-D view.
// While their server cannot be reached, a failed tile waits longer after each failure before it
// is asked again, and the requests to one server are spaced, so that frames asking again and
// again never turn into a stream of requests.
#include <cstdint>
#include <string>

namespace terrakit {

// Whether the requests of the tile set are paced.
bool isPacedTileSet(int32_t tileSet);

// Milliseconds a tile waits after its n-th failure in a row (n from 1): doubling up to a minute.
uint64_t retryDelayAfter(int failures);

// Takes the host's next turn for one request: the milliseconds to wait before sending it (0: at
// once). Turns of one host lie at least a spacing apart however many threads ask.
uint64_t takeHostTurn(const std::string& host);

} // namespace terrakit
