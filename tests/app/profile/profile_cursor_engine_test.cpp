// The figures the profile window shows beside its chart for files opened through the real engine:
// those of the end of the profile, of a track without elevations and of one with gaps in them.
// The files are GPSBabel's (fixtures/make_figure_fixtures.sh and
// tests/terrakit/model/data/make_elevation_gap_fixtures.sh).
#include <gtest/gtest.h>
#include <string>

#include "tests/app/profile/profile_fixture.h"

#include "app/profile/frmProfile.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace {

const std::string kFigureFixtures = std::string(MW_SOURCE_DIR) + "/tests/app/profile/fixtures/";
const std::string kGapLogs = std::string(MW_SOURCE_DIR) + "/tests/terrakit/model/data/";

class ProfileFigures : public apptest::ProfileOnTheEngine {
protected:
    void SetUp() override
    {
        ProfileOnTheEngine::SetUp();
        savedUnits_ = mapwright::Units;
    }
    void TearDown() override
    {
        mapwright::Units = savedUnits_;
        ProfileOnTheEngine::TearDown();
    }

private:
    int16_t savedUnits_ = 0;
};

// A ride that ends standing still reaches its last distance ten points before its end: the
// figures of the end of the profile are those of its last point on either axis, 19:05 in all and
// the last 50 s stopped.
TEST_F(ProfileFigures, TheEndOfARideThatEndsStandingShowsItsLastPoint)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheEngine());
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kFigureFixtures + "ride-ending-standing.fit"));
    mapwright::frmProfileForm& profile = *mapwright::frmProfile;
    ASSERT_EQ(mapwright::ProfilePointCount, 230);
    for (int16_t axis : {mapwright::kAxisDistance, mapwright::kAxisTime}) {
        SCOPED_TRACE(axis == mapwright::kAxisTime ? "time axis" : "distance axis");
        profile.XCombo.ListIndex(axis);
        ASSERT_EQ(mapwright::ProfileXAxis, axis);
        EXPECT_EQ(profile.etimelabel.Caption(), mapwright::FormatDuration(229 * 5));
        EXPECT_EQ(profile.stoplabel.Caption(), mapwright::FormatDuration(50));
        EXPECT_EQ(profile.movelabel.Caption(), mapwright::FormatDuration(219 * 5));
        EXPECT_EQ(profile.timelabel.Text(), mapwright::ProfileTimeText(229));
    }
}

// Without elevations a track has no climb, descent or grade to show, where a level track has 0;
// a track with gaps in its elevations shows the climb of the line across them.
TEST_F(ProfileFigures, TheClimbDescentAndGradeAreThoseTheTrackMeasured)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheEngine());
    mapwright::Units = 1; // the main window's start read the user's
    mapwright::frmProfileForm& profile = *mapwright::frmProfile;
    struct Row {
        std::string file, climb, descent, grade, elevation;
    };
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kGapLogs + "ride-altitude-interpolated.nmea.log"));
    const std::string measuredClimb = profile.climblabel.Caption(), measuredDescent = profile.deslabel.Caption(),
                      measuredGrade = profile.gradelabel.Caption(), measuredEnd = profile.elevlabel.Caption();
    const Row rows[] = {
        {kFigureFixtures + "walk-without-elevations.gpx", "No Data", "No Data", "No Data", "No Data"},
        {kFigureFixtures + "walk-level.gpx", "0 m ", "0 m ", "0.0 % ", "250 m "},
        {kGapLogs + "ride-altitude-gaps.nmea.log", measuredClimb, measuredDescent, measuredGrade, measuredEnd},
    };
    const double climb = mapwright::ProfilePoints[36].ClimbSoFar, descent = mapwright::ProfilePoints[36].DescentSoFar;
    EXPECT_GT(climb, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        ASSERT_NO_FATAL_FAILURE(openProfileOf(row.file));
        EXPECT_EQ(profile.climblabel.Caption(), row.climb);
        EXPECT_EQ(profile.deslabel.Caption(), row.descent);
        EXPECT_EQ(profile.gradelabel.Caption(), row.grade);
        EXPECT_EQ(profile.elevlabel.Caption(), row.elevation);
    }
    // The line's altitudes are kept to the millimetre.
    ASSERT_EQ(mapwright::ProfilePointCount, 37);
    EXPECT_NEAR(mapwright::ProfilePoints[36].ClimbSoFar, climb, 0.01);
    EXPECT_NEAR(mapwright::ProfilePoints[36].DescentSoFar, descent, 0.01);
}

// The figures beside the cross with the mouse at point k of the chart.
struct CursorFigures {
    std::string elevation, grade, climb, descent;
    double climbSoFar = 0;
};

CursorFigures figuresAtPoint(int32_t k)
{
    mapwright::frmProfileForm& profile = *mapwright::frmProfile;
    const double metres = (mapwright::ProfilePoints[static_cast<size_t>(k) - 1].Dist +
                              mapwright::ProfilePoints[static_cast<size_t>(k)].Dist) /
        2;
    profile.picProfile_MouseMove(0, 0, static_cast<float>(metres / mapwright::ProfileXScale), 10);
    return {profile.elevlabel.Caption(), profile.gradelabel.Caption(), profile.climblabel.Caption(),
        profile.deslabel.Caption(), mapwright::ProfilePoints[static_cast<size_t>(k)].ClimbSoFar};
}

// Inside a gap in its elevations the profile shows the elevation and grade of the line its chart
// draws across the gap, as the same ride with the gap filled along that line shows them, and its
// climb grows along the line rather than all at once at the next measured point. Before the first
// and after the last elevation it shows neither.
TEST_F(ProfileFigures, InsideAGapTheFiguresAreThoseOfTheLineAcrossIt)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheEngine());
    mapwright::Units = 1;
    // The fixes without an altitude (make_elevation_gap_fixtures.sh), and the one after each gap.
    const int32_t inGaps[] = {2, 3, 8, 9, 10, 16, 17, 22, 23, 24, 29, 30};
    std::vector<CursorFigures> filled, gaps;
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kGapLogs + "ride-altitude-interpolated.nmea.log"));
    for (int32_t k : inGaps)
        filled.push_back(figuresAtPoint(k));
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kGapLogs + "ride-altitude-gaps.nmea.log"));
    for (int32_t k : inGaps)
        gaps.push_back(figuresAtPoint(k));
    for (size_t i = 0; i < std::size(inGaps); ++i) {
        SCOPED_TRACE("point " + std::to_string(inGaps[i]));
        EXPECT_EQ(gaps[i].elevation, filled[i].elevation);
        EXPECT_EQ(gaps[i].grade, filled[i].grade);
        EXPECT_EQ(gaps[i].climb, filled[i].climb);
        EXPECT_EQ(gaps[i].descent, filled[i].descent);
        EXPECT_NEAR(gaps[i].climbSoFar, filled[i].climbSoFar, 0.01);
    }

    // The terraces' first two and last two points have no elevation.
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kGapLogs + "ride-terraces-gaps.gpx"));
    for (int32_t k : {1, mapwright::ProfilePointCount - 1}) {
        SCOPED_TRACE("point " + std::to_string(k));
        const CursorFigures end = figuresAtPoint(k);
        EXPECT_EQ(end.elevation, mapwright::kNoData);
        EXPECT_EQ(end.grade, mapwright::kNoData);
    }
    const CursorFigures measured = figuresAtPoint(10);
    EXPECT_EQ(measured.elevation, "300 m ");
    EXPECT_EQ(measured.grade, "0.0 % ");
}

} // namespace
