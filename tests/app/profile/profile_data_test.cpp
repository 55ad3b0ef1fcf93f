// What the profile window derives from its samples: grades around a point, the profile's ranges
// with the speed limit, a flat or single-point profile, the ratios, and the axis settings kept in
// range.
#include "app/profile/profile_data.h"

#include <gtest/gtest.h>
#include <vector>

#include "app/profile/profile_state.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"

namespace {

using namespace mapwright;

// One profile point: metres of elevation, metres from the start (cumulative, not per step) and
// seconds.
struct Step {
    double ele, dist;
    int64_t time;
};

class ProfileData : public ::testing::Test {
protected:
    void SetUp() override { ResetSettingVariables(); }
    // The points, ranges and settings are globals that outlive a test, so a speed limit or axis
    // set here would otherwise reach the next one. The count is cleared together with the points
    // it describes.
    void TearDown() override
    {
        ProfilePoints.clear();
        ProfilePointCount = 0;
        ResetProfileState();
        ResetSettingVariables();
    }
    static void load(const std::vector<Step>& steps)
    {
        // One blank point is kept past the last real one and left out of the count, so an index
        // equal to ProfilePointCount still lies inside the vector.
        ProfilePoints.assign(steps.size() + 1, ProfilePoint{});
        for (size_t i = 0; i < steps.size(); ++i) {
            ProfilePoints[i].Ele = steps[i].ele;
            ProfilePoints[i].Dist = steps[i].dist;
            ProfilePoints[i].Time = steps[i].time;
        }
        ProfilePointCount = static_cast<int32_t>(steps.size());
    }
};

TEST_F(ProfileData, ASteepStepCountsButAddsNothingToTheMeanGrade)
{
    // 0.1, then 1.2, then 0.1.
    load({{0, 0, 0}, {10, 100, 0}, {130, 200, 0}, {140, 300, 0}});
    // The grade at a point averages the steps ending at the point before it, at it and after it.
    // The 1.2 step adds 0 to the sum but stays in the divisor: 0.2 / 3.
    EXPECT_DOUBLE_EQ(computeGrade(2), (0.1 + 0.1) / 3);
    EXPECT_DOUBLE_EQ(computeGrade(0), 0.1); // only the step ending at point 1
    // The last point has no step after it, so the divisor drops to 2.
    EXPECT_DOUBLE_EQ(computeGrade(3), (1.2 * 0 + 0.1) / 2);
}

TEST_F(ProfileData, TheSpeedLimitKeepsFastStepsOutOfTheMaximum)
{
    // 36,000 m/h, exactly at a limit of 36 km/h, then 18,000 m/h.
    load({{0, 0, 1000}, {0, 1000, 1100}, {0, 1500, 1200}});
    ProfileValidity valid;
    SpeedLimit = 36;
    ScanProfileRanges(valid);
    // Only the second step is left, 500 m in 100 s, so it sets both bounds: a step exactly at the
    // limit is dropped too.
    EXPECT_DOUBLE_EQ(ProfileSpeedMax, 18000);
    EXPECT_DOUBLE_EQ(ProfileSpeedMin, 18000);
    // A limit of -1 means no limit.
    SpeedLimit = -1;
    ScanProfileRanges(valid);
    EXPECT_DOUBLE_EQ(ProfileSpeedMax, 36000);
    EXPECT_TRUE(valid.timevalid);
}

TEST_F(ProfileData, AFlatProfileStillHasAGradeRangeAboveItsMinimum)
{
    for (double level : {0.0, -412.0, 1500.0}) {
        load({{level, 0, 0}, {level, 100, 0}, {level, 200, 0}});
        ProfileValidity valid;
        valid.elevvalid = true;
        ScanProfileRanges(valid);
        EXPECT_DOUBLE_EQ(ProfileGradeMin, 0);
        EXPECT_DOUBLE_EQ(ProfileGradeMax, 0.0001);
        EXPECT_TRUE(valid.elevvalid) << "the control's flag stands, also below sea level";
        // All times are 0 here, and the scan derives this flag from the times.
        EXPECT_FALSE(valid.timevalid);
        EXPECT_DOUBLE_EQ(ProfilePaceMax, 15);
    }
    // A constant non-zero grade: the range still runs upwards.
    load({{0, 0, 0}, {5, 100, 0}, {10, 200, 0}, {15, 300, 0}});
    ProfileValidity valid;
    ScanProfileRanges(valid);
    EXPECT_DOUBLE_EQ(ProfileGradeMin, 0.05);
    EXPECT_GT(ProfileGradeMax, ProfileGradeMin);
}

TEST_F(ProfileData, AProfileOfOnePointKeepsTheStartValues)
{
    load({{100, 0, 0}});
    ProfileValidity valid;
    ScanProfileRanges(valid);
    // A single point has no step to measure, so the minimum stays above the maximum.
    EXPECT_DOUBLE_EQ(ProfileSpeedMin, 10000000);
    EXPECT_DOUBLE_EQ(ProfileSpeedMax, 0);
    EXPECT_DOUBLE_EQ(ProfileGradeMin, 10000000);
    EXPECT_DOUBLE_EQ(ProfilePaceMax, 0.006);
    EXPECT_DOUBLE_EQ(RangeHRMin, 255);
    EXPECT_DOUBLE_EQ(RangeHRMax, 0);
}

TEST_F(ProfileData, RatiosPlaceValuesAndMissingReadings)
{
    load({{100, 0, 1000}, {150, 100, 1010}, {200, 200, 1020}});
    ProfilePoints[1].HeartRate = 0; // no reading
    ProfilePoints[2].HeartRate = 160;
    PointsMinElevation = RangeElevMin = 100;
    PointsMaxElevation = RangeElevMax = 200;
    RangeHRMin = 100;
    RangeHRMax = 180;
    ProfileValidity valid;
    valid.elevvalid = valid.hrvalid = true;
    // The index is passed by reference and can be changed by the call, so it is set again before
    // each one.
    int32_t at = 1;
    EXPECT_DOUBLE_EQ(getHeightRatio(at, kQuantityElevation, valid), 0.5);
    at = 1;
    EXPECT_DOUBLE_EQ(getHeightRatio(at, kQuantityHeartRate, valid), 1); // at the bottom
    at = 1;
    // (0 - 100) / (180 - 100): the colour ratio isn't clamped to 0..1.
    EXPECT_DOUBLE_EQ(getColorRatio(at, kQuantityHeartRate, valid), -1.25); // coloured by its magnitude
    at = 99;
    getHeightRatio(at, kQuantityElevation, valid);
    // The index past the end is pulled back to the point count, which is the blank point.
    EXPECT_EQ(at, 3);
    valid.elevvalid = false;
    at = 2;
    // Height ratios run downwards from the top, so 200 m would give 0; without valid elevations
    // the point goes to the bottom.
    EXPECT_DOUBLE_EQ(getHeightRatio(at, kQuantityElevation, valid), 1);
    // A quarter of the way from 100 m to 200 m; an index past the end gives the last point's
    // distance.
    EXPECT_DOUBLE_EQ(MetresAtPointIndex(1.25), 125);
    EXPECT_DOUBLE_EQ(MetresAtPointIndex(7), 200);
}

TEST_F(ProfileData, TheAxisSettingsAreKeptInRange)
{
    // An axis out of range falls back to 0, not to the nearest limit: x = 2 becomes 0, not 1.
    const struct {
        int16_t x, y, wantX, wantY;
    } cases[] = {{1, 6, 1, 6}, {2, 8, 0, 0}, {-1, -3, 0, 0}, {0, 7, 0, 7}};
    for (const auto& c : cases) {
        ProfileXAxis = c.x;
        ProfileYAxis = c.y;
        ValidateSettings();
        EXPECT_EQ(ProfileXAxis, c.wantX);
        EXPECT_EQ(ProfileYAxis, c.wantY);
    }
}

} // namespace
