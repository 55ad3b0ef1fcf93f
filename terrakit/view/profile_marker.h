#pragma once
// Where the profile marker goes: the host's profile chart measures positions in metres along a
// track, while the track renderer places the marker at a fractional point index.
#include "terrakit/model/records.h"

namespace terrakit {

// The fractional point index at `metres` along the list, summing the distances between
// successive points that are not flagged deleted: the index of the segment's first point plus
// the share of the segment covered. Before the first point: that point's index; past the last
// point: the last point's index; 0 for a list without points.
double profileIndexAtDistance(const PointList& list, double metres);

} // namespace terrakit
