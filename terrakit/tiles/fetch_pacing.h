#pragma once
// Elevation tiles are asked for in the background by every frame of the relief and the 3-D view.
// While their server cannot be reached, the requests to it are spaced, so that frames asking again
// and again never turn into a stream of requests; a server that answers is asked at full speed.
// A tile whose server answered with a failure waits longer after each failure before it is asked
// again.
#include <cstdint>
#include <string>

namespace terrakit {

// Whether the requests of the tile set are paced.
bool isPacedTileSet(int32_t tileSet);

// Milliseconds a tile waits after its n-th failure in a row (n from 1): doubling up to a minute.
uint64_t retryDelayAfter(int failures);

// Takes the host's next turn for one request: the milliseconds to wait before sending it (0: at
// once). A host that answers has no turns; while a host is silent, its turns lie at least a
// spacing apart however many threads ask, and the first comes a spacing after the request that
// found it silent ended.
uint64_t takeHostTurn(const std::string& host);

// What a request to the host found: an answer of any kind, or none (no connection, nothing read).
void noteHostAnswered(const std::string& host);
void noteHostSilent(const std::string& host);

} // namespace terrakit
