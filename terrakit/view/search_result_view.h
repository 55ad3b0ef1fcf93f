#pragma once
// Moving the map to a place of the last place search (tiles/place_search).
#include <cstdint>

namespace terrakit {

// The result of moveMapTo for kept result index, or -1 for an index outside the kept results.
int16_t centreOnSearchResult(int32_t index);

} // namespace terrakit
