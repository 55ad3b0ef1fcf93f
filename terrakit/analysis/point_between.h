#pragma once
// What a point made between two track points takes of them, a share f of the way from a to b: the
// time with its fraction of a second, and each sensor value both ends hold, on the line between
// theirs; none where an end has none. The tools that add points to a track (interpolation, the
// spline) give them so, and a file's figures read the same of the points between.
#include "terrakit/model/records.h"

namespace terrakit {

// The time a share f of the way from a's to b's, in whole seconds and a fraction; none when either
// has none.
void setTimeBetween(TrackPoint& p, const TrackPoint& a, const TrackPoint& b, double f);

// Heart rate, cadence, power and temperature a share f of the way from a's to b's.
void setSensorsBetween(TrackPoint& p, const TrackPoint& a, const TrackPoint& b, double f);

// A time in seconds with its fraction, as a point holds it: whole seconds and the fraction below.
void setPointTime(TrackPoint& p, double seconds);

// A point's time in seconds with its fraction.
inline double pointSeconds(const TrackPoint& p) { return static_cast<double>(p.time) + p.fraction; }

} // namespace terrakit
