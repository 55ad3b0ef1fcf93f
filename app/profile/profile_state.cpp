/*
 * Holds the profile's samples, ranges and chart view as program-wide variables that other code
 * reads and writes directly. Few rules are enforced here: the record vector can be filled up to
 * the length its readers index, and a counter tells them when the samples were replaced. Code that
 * writes new samples has to raise that counter itself.
 */
#include "app/profile/profile_state.h"

#include <algorithm>
#include <iterator>

namespace mapwright {

std::vector<ProfilePoint> ProfilePoints;
int32_t ProfilePointCount = 0;
TimeTextRuns ProfileTimeTexts;

bool ProfileReady = false;
double PointsMinElevation = 0, PointsMaxElevation = 0;
double ProfileTotalDistance = 0;
// A cursor of -1 means that none is drawn, since 0 is a valid place at the profile's start.
double ProfileZoom = 1.0, ProfileOffset = 0, ProfileXScale = 0, ProfileCursor = -1;

double RangeElevMin = 0, RangeElevMax = 0, RangeSpeedMin = 0, RangeSpeedMax = 0, RangeGradeMin = 0, RangeGradeMax = 0;
double RangeHRMin = 0, RangeHRMax = 0, RangeCadMin = 0, RangeCadMax = 0, RangePowerMin = 0, RangePowerMax = 0;
double RangeTempMin = 0, RangeTempMax = 0, RangePaceMin = 0, RangePaceMax = 0;
double RangeMinima[11] = {}, RangeMaxima[11] = {};

double ProfileSpeedMin = 0, ProfileSpeedMax = 0, ProfileGradeMin = 0, ProfileGradeMax = 0;
double ProfilePaceMin = 0, ProfilePaceMax = 0;

namespace {
uint64_t samplesVersion = 0;
} // namespace

void CompleteProfilePoints()
{
    if (ProfilePointCount <= 0)
        return;
    // 100 samples need 101 records. The vector only grows here, so records already stored keep
    // their values and a repeated call changes nothing.
    const size_t records = static_cast<size_t>(ProfilePointCount) + 1;
    if (ProfilePoints.size() < records)
        ProfilePoints.resize(records);
}

std::string ProfileTimeText(size_t i)
{
    return i < ProfilePoints.size() ? ProfileTimeTexts.at(i, ProfilePoints[i].Time) : std::string();
}

void ProfileSamplesChanged() { ++samplesVersion; }

uint64_t ProfileSamplesVersion() { return samplesVersion; }

void ResetProfileState()
{
    // The counter is raised, not set back to 0, so that a result kept under an earlier number
    // cannot pass for a current one.
    ProfileSamplesChanged();
    ProfileReady = false;
    PointsMinElevation = PointsMaxElevation = ProfileTotalDistance = 0;
    ProfileZoom = 1.0;
    ProfileOffset = ProfileXScale = 0;
    ProfileCursor = -1;
    for (double* v : {&RangeElevMin, &RangeElevMax, &RangeSpeedMin, &RangeSpeedMax, &RangeGradeMin, &RangeGradeMax,
             &RangeHRMin, &RangeHRMax, &RangeCadMin, &RangeCadMax, &RangePowerMin, &RangePowerMax, &RangeTempMin,
             &RangeTempMax, &RangePaceMin, &RangePaceMax, &ProfileSpeedMin, &ProfileSpeedMax, &ProfileGradeMin,
             &ProfileGradeMax, &ProfilePaceMin, &ProfilePaceMax})
        *v = 0;
    std::fill(std::begin(RangeMinima), std::end(RangeMinima), 0.0);
    std::fill(std::begin(RangeMaxima), std::end(RangeMaxima), 0.0);
}

} // namespace mapwright
