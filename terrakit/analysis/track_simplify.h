#pragma once
// Simplifying, spline smoothing and splitting one track of a loaded file. Simplifying and
// smoothing first build a preview that the map draws; a later command applies it to the track or
// drops it. Splitting cuts the track at once into pieces of a given number of points, for
// receivers that hold short tracks only.
//
// UI thread only; the state is written under sceneLock, which the map's drawing holds.
#include <cstdint>
#include <string>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

struct SimplifyState {
    // The map draws simplifyPreview while this is set.
    bool showSimplifyPreview = false;
    // A copy of the track's point list: for a simplification its own points with the removed ones
    // flagged deleted, for a spline the interpolated track.
    PointList simplifyPreview;
    // Set by a cancel; a running simplification stops when it sees it, and the preview is then
    // no longer applied.
    bool simplifyDone = false;
    // Counts the previews made: a simplification that lets the host run its messages stops when a
    // newer preview took the place of the points it works on.
    unsigned previewGeneration = 0;
};
extern SimplifyState simplifyState;

// The commands of simplifyTracks, as the host's window sends them.
enum class SimplifyCommand : int16_t {
    uniformSpline = 0,
    nonuniformSpline = 1,
    apply = 2,
    cancel = 3,
    simplify = 4,
    split = 5,
    hidePreview = 6,
    applyQuietly = 255,
};

// A spline never inserts more points into a segment than this, so that a mistyped count cannot
// ask for an interpolated track of billions of points.
inline constexpr int32_t kMostSplinePointsPerSegment = 1000;
// The strongest slope a spline takes, as a multiple of the slope through its neighbours (the
// spline window offers up to 7.7): a stronger one throws its points off the globe.
inline constexpr double kMostSplineStrength = 10;

// Runs one command on track trackIndex of the loaded file layerPath. A cancel acts before the file
// is looked up; the other commands do nothing for an unknown file or track. 0, or -1 for a point
// count the command cannot use (a spline or split count below 1 or above its limit, a negative
// simplification count).
int16_t simplifyTracks(
    int32_t trackIndex, int16_t command, int32_t numPoints, double mult, const std::string& layerPath);

// The distance in metres from preview point index to the chord between the nearest points before
// and after it that are not flagged deleted.
double removalCost(const std::vector<TrackPoint>& points, int index);

// The spline through the track's distinct points with numPoints points inserted into each interior
// segment; mult scales the derivatives (the host's "Strength of Derivative").
PointList splineTrack(const PointList& track, int32_t numPoints, double mult, bool nonuniform);

// Drops the preview and its points.
void discardSimplifyPreview();

} // namespace terrakit
