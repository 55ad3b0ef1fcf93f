/*
 * Works out which number an object will have once the flagged ones are gone, by counting the
 * flagged numbers below it in an ordered set.
 */
#include "app/trackwin/flagged_rows.h"

#include <iterator>

namespace mapwright {
namespace {

// The number less the flagged numbers below it; -1 when it is flagged itself.
int32_t afterFlagged(const std::set<int32_t>& flagged, int32_t index)
{
    if (flagged.count(index))
        return -1;
    // With 2 and 5 flagged, 3 becomes 2 and 7 becomes 5.
    return index - static_cast<int32_t>(std::distance(flagged.begin(), flagged.lower_bound(index)));
}

} // namespace

int32_t FlaggedRows::pointsOf(int32_t track) const
{
    const auto found = points_.find(track);
    return found == points_.end() ? 0 : static_cast<int32_t>(found->second.size());
}

int32_t FlaggedRows::trackAfter(int32_t index) const { return afterFlagged(tracks_, index); }

int32_t FlaggedRows::waypointAfter(int32_t index) const { return afterFlagged(waypoints_, index); }

std::pair<int32_t, int32_t> FlaggedRows::pointAfter(int32_t track, int32_t index) const
{
    const int32_t trackAfterwards = trackAfter(track);
    const auto found = points_.find(track);
    // Points of a flagged track go with it, so both numbers are -1; with no flagged points in the
    // track, the point keeps its number.
    if (trackAfterwards < 0 || found == points_.end())
        return {trackAfterwards, trackAfterwards < 0 ? -1 : index};
    return {trackAfterwards, afterFlagged(found->second, index)};
}

} // namespace mapwright
