/*
 * Moves the map to a kept place-search result by passing its stored easting, northing and zone to
 * moveMapTo, once the index is checked.
 */
#include "terrakit/view/search_result_view.h"

#include "terrakit/tiles/place_search.h"
#include "terrakit/view/master.h"

namespace terrakit {

int16_t centreOnSearchResult(int32_t index)
{
    if (index < 0 || index >= placeSearchState.searchResultCount)
        return -1;
    const TrackPoint& place = placeSearchState.searchResultPositions[static_cast<size_t>(index)];
    return moveMapTo(place.easting, place.northing, place.zone, false, "");
}

} // namespace terrakit
