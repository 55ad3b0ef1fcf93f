#pragma once
// The one rule by which points of one track go into another (a merge, a join of picked pieces, a
// piece split off): the points keep every sample they hold, and the track that takes them says it
// holds each kind of sample they bring, or a writer would leave those values out.
#include "terrakit/model/records.h"

namespace terrakit {

// Where the appended points go in the track that takes them.
enum class AppendedPoints {
    Continue,     // they carry on the track's last segment
    StartSegment, // the first of them starts a new segment (when the track already has points)
    Reversed,     // in reverse order, carrying on the last segment
};

// into says it holds every kind of sample from holds: elevations, times, heart rate, cadence,
// power and temperature.
void takeSampleKinds(PointList& into, const PointList& from);

// Appends from's points to into's, each whole, and takes their sample kinds.
void appendTrackPoints(PointList& into, const PointList& from, AppendedPoints how);

} // namespace terrakit
