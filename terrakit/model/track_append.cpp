/*
 * Joins one point list onto the end of another and merges their sample flags.
 */
#include "terrakit/model/track_append.h"

namespace terrakit {

void takeSampleKinds(PointList& into, const PointList& from)
{
    into.hasEle |= from.hasEle;
    into.hasTime |= from.hasTime;
    into.hasHr |= from.hasHr;
    into.hasCad |= from.hasCad;
    into.hasPower |= from.hasPower;
    into.hasTemp |= from.hasTemp;
}

void appendTrackPoints(PointList& into, const PointList& from, AppendedPoints how)
{
    const size_t joined = into.points.size();
    // from must be a different list than into: a vector cannot insert a range of its own elements.
    if (how == AppendedPoints::Reversed)
        into.points.insert(into.points.end(), from.points.rbegin(), from.points.rend());
    else
        into.points.insert(into.points.end(), from.points.begin(), from.points.end());
    // joined is the index of the first appended point; an empty from leaves nothing to mark there.
    if (how == AppendedPoints::StartSegment && joined > 0 && joined < into.points.size())
        into.points[joined].newSegment = 1;
    takeSampleKinds(into, from);
}

} // namespace terrakit
