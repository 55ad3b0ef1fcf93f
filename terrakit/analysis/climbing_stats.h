#pragma once
// Total climb of one loaded file by seven methods side by side, reported as a short text.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

struct ClimbingOptions {
    int16_t datasource = 0; // custom row: 0 recorded elevations, 1 elevation model
    double mingain = 0;     // custom row: a run counts only when its gain exceeds this
    double extra1 = 0;      // custom row: subdivision spacing, metres
    double extra2 = 0;      // custom row: box-filter half-width of the recorded elevations
    bool movingOnly = false;
    int16_t toggle1 = 0; // interpolation mode of the elevation-model queries
    int16_t toggle2 = 0; // custom row subdivides long segments
};

enum ClimbingRow { kRowMapwright, kRowStraightGps, kRowStraightDem, kRowMaptech, kRowTopoUsa, kRowStrava, kRowCustom };

struct ClimbingTotals {
    std::array<double, 7> rows{};
    // Whether the elevations each row sums were there at all: a file without recorded elevations,
    // or a track the elevation model does not cover, has no total to give where a level one has 0.
    std::array<bool, 7> given{true, true, true, true, true, true, true};
    bool allDemValid = true;
    bool anyDemValid = false;
};

// The elevation model at a position (easting, northing, zone, latitude and longitude of the
// point); answers -32766 or -32765 where it has no data.
using ElevationAt = std::function<float(const TrackPoint& at)>;

// The model the view's elevation queries use: downloaded tiles when forced, else the DEM files.
ElevationAt viewElevationModel(int mode);

ClimbingTotals computeClimbingTotals(const Layer& layer, const ClimbingOptions& options, const ElevationAt& dem);
std::string climbingReport(const ClimbingTotals& totals, bool tilesForced, bool downloading, int unitSystem);

// Fires returnClimbingStats; -1 (no event) when no loaded layer has the path.
int computeClimbingStats(const char* path, const ClimbingOptions& options);

} // namespace terrakit
