#pragma once
// What the profile window and the main window's profile handlers share: the loaded tracks'
// ranges the control reports, the profile's own ranges, and the chart's view.
#include <cstdint>

namespace mapwright {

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
