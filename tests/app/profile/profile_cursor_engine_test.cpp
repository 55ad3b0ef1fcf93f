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
        EXPECT_EQ(profile.timelabel.Text(), mapwright::ProfilePoints[229].TimeText.str());
    }
}

// Without elevations a track has no climb, descent or grade to show, where a level track has 0;
// a track with gaps in its elevations shows the climb of the elevations it has.
TEST_F(ProfileFigures, TheClimbDescentAndGradeAreThoseTheTrackMeasured)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheEngine());
    mapwright::Units = 1; // the main window's start read the user's
    mapwright::frmProfileForm& profile = *mapwright::frmProfile;
    struct Row {
        std::string file, climb, descent, grade, elevation;
    };
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kGapLogs + "ride-altitude-measured.nmea.log"));
    const std::string measuredClimb = profile.climblabel.Caption(), measuredDescent = profile.deslabel.Caption(),
                      measuredGrade = profile.gradelabel.Caption(), measuredEnd = profile.elevlabel.Caption();
    const Row rows[] = {
        {kFigureFixtures + "walk-without-elevations.gpx", "No Data", "No Data", "No Data", "No Data"},
        {kFigureFixtures + "walk-level.gpx", "0 m ", "0 m ", "0.0 % ", "250 m "},
        {kGapLogs + "ride-altitude-gaps.nmea.log", measuredClimb, measuredDescent, measuredGrade, measuredEnd},
    };
    const double climb = mapwright::ProfilePoints[29].ClimbSoFar, descent = mapwright::ProfilePoints[29].DescentSoFar;
    EXPECT_GT(climb, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        ASSERT_NO_FATAL_FAILURE(openProfileOf(row.file));
        EXPECT_EQ(profile.climblabel.Caption(), row.climb);
        EXPECT_EQ(profile.deslabel.Caption(), row.descent);
        EXPECT_EQ(profile.gradelabel.Caption(), row.grade);
        EXPECT_EQ(profile.elevlabel.Caption(), row.elevation);
    }
    ASSERT_EQ(mapwright::ProfilePointCount, 37);
    EXPECT_NEAR(mapwright::ProfilePoints[36].ClimbSoFar, climb, 1e-9);
    EXPECT_NEAR(mapwright::ProfilePoints[36].DescentSoFar, descent, 1e-9);
}

} // namespace
