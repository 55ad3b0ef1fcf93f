#pragma once
// Repairs and conversions of whole layers that the maintenance commands run: chaining a file's
// tracks into one, ordering waypoints along a track, densifying, dropping times and sensor
// data, and the like. Each works on a layer the caller holds under sceneLock.
#include <cstdint>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// Chains every track of the layer into its first track, starting at `start` and taking next the
// unused track whose nearer end is closest (reversed when its last point is the nearer end).
void chainTracks(Layer& layer, const TrackPoint& start);

// Orders the waypoints by their nearest point of the first track (a waypoint 200 km or more away
// counts as nearest to its first point); equals keep their order. -1 with no track or waypoint.
int orderWaypointsAlongTrack(Layer& layer);

// Shifts every track of every layer so that its first point lies at (lat, lon); the UTM values
// stay as they are.
void moveTracksToStart(std::vector<Layer>& all, double lat, double lon);

// Points inserted every `spacing` metres into each step longer than it. None when spacing is not
// above 0 or the result would exceed kMostDensifiedPoints.
inline constexpr size_t kMostDensifiedPoints = 50'000'000;
bool densifyPointList(PointList& list, double spacing);

// Every point without heart rate, cadence and power (and, with times too, without its time),
// the flags of what is gone cleared.
void clearSensorData(Layer& layer, bool times);

// Negative track-point elevations become 0.
void clampNegativeElevations(Layer& layer);

// Tracks shorter than 500 km lose their points; longer ones are thinned to 50 points.
void thinLongTracks(Layer& layer);

// Every point of the first track `seconds` later.
void shiftFirstTrackTimes(Layer& layer, int64_t seconds);

// Each track's elevations replaced by their moving average over 2 points each side; tracks
// without elevations stay as they are.
void smoothTrackElevations(Layer& layer);

} // namespace terrakit
