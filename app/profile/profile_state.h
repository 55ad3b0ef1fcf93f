#pragma once
// What the profile window and the main window's profile handlers share: the samples of the profile
// now shown, the loaded tracks' ranges the control reports, the profile's own ranges, and the
// chart's view.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/text/time_text_runs.h"

namespace mapwright {

// One sample of a track's profile: sensor values as the control sends them and the running
// totals up to this sample (metres, seconds since 1970 with 0 for none, beats or revolutions
// per minute, watts, degrees Celsius). The readings are whole numbers or sent in single
// precision, which holds them exactly; the sample's time text is kept beside the records
// (ProfileTimeText), so that a million records take as little memory as they can.
struct ProfilePoint {
    double Ele = 0;
    double Dist = 0;
    // 64 bits: the control's unsigned 32-bit seconds reach past 2038.
    int64_t Time = 0;
    double ClimbSoFar = 0, DescentSoFar = 0, MovingTimeSoFar = 0;
    double AvgHeartRate = 0, AvgCadence = 0;
    float HeartRate = 0, Cadence = 0, Power = 0, Temperature = 0;
    float MaxHeartRate = 0;
};

// The profile now shown: ProfilePointCount samples, and one spare all-zero record after them.
extern std::vector<ProfilePoint> ProfilePoints;
extern int32_t ProfilePointCount;
// The time texts the control sent with the samples, by sample.
extern TimeTextRuns ProfileTimeTexts;
// The time text of sample i as the control sent it ("Tue Jun  1 14:30:45 2010"); empty for a
// record no sample filled.
std::string ProfileTimeText(size_t i);
// Gives a profile whose samples stopped short (the control failed within its stream) every
// record the readers index: the samples that never came and the spare one, all zero.
void CompleteProfilePoints();

// Which measurements the profile carries; the profile window is one.
struct ProfileValidity {
    bool timevalid = false;
    bool elevvalid = false;
    bool hrvalid = false;
    bool cadvalid = false;
    bool powervalid = false;
    bool tempvalid = false;
};

// The chart's quantities (ProfileYAxis) and shadings (ProfileType).
enum ProfileQuantity : int16_t {
    kQuantityElevation,
    kQuantityGrade,
    kQuantitySpeed,
    kQuantityPace,
    kQuantityHeartRate,
    kQuantityCadence,
    kQuantityPower,
    kQuantityTemperature
};
enum ProfileShading : int16_t { kShadingStandard, kShadingVertical, kShadingHorizontal, kShadingSpeed, kShadingNone };
inline constexpr int16_t kAxisDistance = 0;
inline constexpr int16_t kAxisTime = 1;

extern bool ProfileReady;
extern double PointsMinElevation, PointsMaxElevation;
extern double ProfileTotalDistance;
extern double ProfileZoom, ProfileOffset, ProfileXScale, ProfileCursor;

// The loaded tracks' ranges (metres, metres per hour, fractions, per minute, watts, degrees,
// minutes per km), as the control last reported them.
extern double RangeElevMin, RangeElevMax, RangeSpeedMin, RangeSpeedMax, RangeGradeMin, RangeGradeMax;
extern double RangeHRMin, RangeHRMax, RangeCadMin, RangeCadMax, RangePowerMin, RangePowerMax;
extern double RangeTempMin, RangeTempMax, RangePaceMin, RangePaceMax;
extern double RangeMinima[11], RangeMaxima[11];

// The profile's own ranges.
extern double ProfileSpeedMin, ProfileSpeedMax, ProfileGradeMin, ProfileGradeMax;
extern double ProfilePaceMin, ProfilePaceMax;

// Puts every shared value back to its start (a new run).
void ResetProfileState();

// Counts the times the samples in ProfilePoints were replaced: what the chart works out of them
// is kept only while this stays the same. Whoever writes new samples tells it.
void ProfileSamplesChanged();
uint64_t ProfileSamplesVersion();

} // namespace mapwright
