#pragma once
// The running training load: mechanical power estimated over 120-second windows from position,
// time and elevation, reduced to the GOVSS score, the lactate-adjusted power and the energy.
#include <cstdint>
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

// Set by the host through setAthleteStats; read on the UI thread only.
struct AthleteSettings {
    float age = 0;
    int16_t sex = 0;
    float height = 1.903f; // metres
    float weight = 99;     // kilograms
    int16_t thresholdType = 0;
    std::string thresholdFile;
    double thresholdDistance = 0; // kilometres
    double thresholdSlope = 0;    // rise over run
    int32_t thresholdTime = 0;    // seconds
    double thresholdPower = 0;    // watts at the lactate threshold; 0 until set
};
extern AthleteSettings athlete;

struct AthleteEntry {
    float age = 0;
    int16_t sex = 0;
    float height = 0, weight = 0;
    int16_t type = 0;
    std::string filename; // with type non-zero, begins with the threshold power the user typed
    float dist = 0, slope = 0;
    int32_t time = 0;
};
// Stores the athlete values and works out thresholdPower from them.
void setAthleteValues(const AthleteEntry& entry);

// Watts of the 120-second window starting at whole second t; 0 without a window or motion.
double windowPower(int64_t t, const std::vector<TrackPoint>& points);

struct TrackLoad {
    double lactateAdjustedPower = 0, averagePower = 0, energyKcal = 0, intensity = 0, score = 0;
};
// Writes the estimate into the points' power; false (nothing written) when the track has no
// time data or lasts 120 s or less, too short for one full window.
bool trackGOVSS(PointList& list, TrackLoad& load);

// The layer's mean score, fired as returnGOVSS and kept in its statistics; -1 for an unknown path.
double calcGOVSS(const char* path);

// The report of a layer's means and energy total; "n/a" stands for a score that cannot be worked
// out before the athlete's threshold is known.
std::string govssReport(const TrackLoad& mean, bool thresholdKnown);

} // namespace terrakit
