#pragma once
// Layer statistics, bounds, lengths and the shading range.
#include <cstddef>
#include <limits>
#include <optional>

#include "terrakit/model/records.h"

namespace terrakit {

// The range of the quantity tracks are coloured by, over all enabled layers; recomputed by
// computeShadeRange and read by the renderer. Guarded by sceneLock, like the layer lists.
struct ShadeRange {
    double rangeMinElevation = std::numeric_limits<double>::infinity();
    double rangeMaxElevation = -999999;
    double rangeMinSpeed = 0; // metres per second
    double rangeMaxSpeed = -999999;
    double rangeMinGrade = std::numeric_limits<double>::infinity();
    double rangeMaxGrade = -999999;
    double rangeMinHeartRate = 255;
    double rangeMaxHeartRate = 0;
    double rangeMinCadence = 255;
    double rangeMaxCadence = 0;
    double rangeMinPower = 2000;
    double rangeMaxPower = 0;
    double rangeMinTemperature = 5000;
    double rangeMaxTemperature = -5000;
    // Whether a shown file has elevations, without which its grades are no measurement.
    bool gradesKnown = false;
    // Whether a shown file gives elevations and times: without them the elevation and speed ends
    // above are the fix-ups' stand-ins (0 to 1 m, the least speed to 1 m/s), not measurements.
    bool elevationsKnown = false;
    bool speedsKnown = false;
};

extern ShadeRange shadeRange;

// Recomputes the statistics block, fileName, date and each track's length and climb. The
// training-load results of the GOVSS analysis are kept.
void computeLayerStats(Layer& layer);
// Whether a layer's points give times, and elevations, at all: a figure they do not give is
// missing, where a 0 they give is measured. A track flagged as having elevations whose points
// all lack one has none (a reader may flag it for a format with room for them).
bool layerGivesTimes(const Layer& layer);
bool layerGivesElevations(const Layer& layer);
// Whether a point of the list that is not deleted holds a time.
bool listGivesTimes(const PointList& list);
// Where a track's times first go back from one point to the next (deleted points left out), as
// indexes from 0; nothing when they never do.
struct TimeStepBack {
    size_t track = 0, point = 0;
};
std::optional<TimeStepBack> firstStepBackInTime(const Layer& layer);
// Recomputes the layer's two extents and each track's extent and elevation range.
void computeLayerBounds(Layer& layer);
// The length of the list's points walked in order (metres); 0 for an empty list.
double measuredTrackLength(const PointList& list);
// Sums the list's length, stores it in length and returns it; an empty list gives 0 and
// stores nothing.
double computeTrackLength(PointList& list);
// Recomputes the shading range from layers.
void computeShadeRange();
// Both ends updateScale carries when no loaded file gives the quantity (elevations and grades
// without elevations, speeds without times): the host shows no range rather than a made-up one.
inline constexpr double kNoRange = std::numeric_limits<double>::quiet_NaN();
// Fires updateScale with the shading range and a pixel size of 0.
void updateShadeScale();

#ifdef MW_TEST_HOOKS
namespace test_hooks {
// The extents walked one point after another on this thread, whatever the layer's size.
void computeLayerBoundsInOrder(Layer& layer);
} // namespace test_hooks
#endif

} // namespace terrakit
