// The figures the loaded-file list and the profile show for files on the real engine, read from
// the list's cells and the profile's fields: a figure the file does not give reads as missing
// whatever the file's format, a 0 it gives reads as 0, times that go backwards give no impossible
// total, and the profile of a ride with pauses holds every point and the list's times. The
// fixtures and the figures expected of them come from fixtures/figures/make_figure_fixtures.py,
// which works them out from the points alone.
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "tests/app/profile/profile_fixture.h"
#include "tests/support/temp_dir.h"

#include "app/profile/frmProfile.h"
#include "app/profile/profile_reception.h"
#include "app/shell/list_columns.h"
#include "app/text/text_style.h"

namespace {

using namespace mapwright;

const std::string kFigures = std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/figures/";

class FileFigures : public apptest::ProfileOnTheEngine {
protected:
    void SetUp() override
    {
        ProfileOnTheEngine::SetUp();
        savedUnits = Units;
        savedPace = UsePace;
    }
    void TearDown() override
    {
        Units = savedUnits;
        UsePace = savedPace;
        ProfileOnTheEngine::TearDown();
    }

    void startMetric()
    {
        ASSERT_NO_FATAL_FAILURE(startOnTheEngine());
        Units = 1;
        UsePace = false;
    }
    // A copy of the fixture opened as the user's file; its path.
    std::string open(const std::string& fixture)
    {
        const std::string file = dir.file(fixture);
        std::filesystem::copy_file(kFigures + fixture, file);
        EXPECT_EQ(CallControl("addTrack", {TextArg(file), I2Arg(-1), I2Arg(0)}), 0) << fixture;
        return file;
    }
    static std::string cellOf(const std::string& path, int columnId)
    {
        return MainWindow()->activeTracks.ListItems(path).SubItems(ListColumns[columnId].realpos - 1);
    }

    int16_t savedUnits = 0;
    bool savedPace = false;
};

TEST_F(FileFigures, WhatAFileDoesNotGiveReadsAsMissingWhateverItsFormat)
{
    ASSERT_NO_FATAL_FAILURE(startMetric());
    // Six points due north, 10 s and 22.2 m apart (8.0 km/h), without altitude; and the same
    // points without times either.
    const std::map<int, std::string> timed = {{colTotalTime, "0:00:50"}, {colMovingTime, "0:00:50"},
        {colStoppedTime, "0:00:00"}, {colClimb, "No Data"}, {colDescend, "No Data"}, {colUpDist, "No Data"},
        {colDownDist, "No Data"}, {colFlatDist, "No Data"}, {colUpTime, "No Data"}, {colDownTime, "No Data"},
        {colFlatTime, "No Data"}, {colUpGrade, "No Data"}, {colDownGrade, "No Data"}, {colAvgSpeed, "8.0 kph"},
        {colMaxSpeed, "8.0 kph"}};
    const std::map<int, std::string> untimed = {{colTotalTime, "No Time Data"}, {colMovingTime, "No Time Data"},
        {colStoppedTime, "No Time Data"}, {colPace, "No Time Data"}, {colClimb, "No Data"}, {colDescend, "No Data"},
        {colUpDist, "No Data"}, {colUpTime, "No Data"}, {colUpGrade, "No Data"}, {colAvgSpeed, "No Data"},
        {colMaxSpeed, "No Data"}};
    for (const char* format : {"gpx", "tcx", "fit", "log"}) {
        for (const auto& [name, expected] : {std::pair{"steps-timed.", timed}, std::pair{"steps-untimed.", untimed}}) {
            const std::string fixture = name + std::string(format);
            SCOPED_TRACE(fixture);
            const std::string path = open(fixture);
            for (const auto& [column, text] : expected)
                EXPECT_EQ(cellOf(path, column), text) << ListColumnCaption(column);
        }
    }
}

TEST_F(FileFigures, TimesThatGoBackGiveNoImpossibleTotalsAndTheLogSaysWhere)
{
    ASSERT_NO_FATAL_FAILURE(startMetric());
    // Times 10:00:00 to 10:00:50, then 00:00:00 to 00:00:20, then 10:01:30 to 10:01:50: the
    // file spans 10:01:50; its steps forward at 8.6 km/h make 1:30 of moving time, and the step
    // back counts none.
    const std::string path = open("midnight-reset.log");
    EXPECT_EQ(cellOf(path, colTotalTime), "10:01:50");
    EXPECT_EQ(cellOf(path, colMovingTime), "0:01:30");
    EXPECT_EQ(cellOf(path, colStoppedTime), "10:00:20");
    const std::string log = testing_support::readFile(dir.file("data") + "/Mapwright/Mapwright.log");
    EXPECT_NE(log.find("AddLayer: the times of '" + path + "' go backwards at point 7 of track 1\n"), std::string::npos)
        << log;
}

TEST_F(FileFigures, TheProfileOfARideWithPausesHoldsEveryPointAndTheListsTimes)
{
    ASSERT_NO_FATAL_FAILURE(startMetric());
    // Four stretches of 10, 10, 10 and 5 points 2 s apart, with pauses of 20, 15 and 13 s: the
    // ride spans 1:50, 1:02 of it moving.
    const std::string path = open("four-stretches.gpx");
    EXPECT_EQ(cellOf(path, colTotalTime), "0:01:50");
    EXPECT_EQ(cellOf(path, colStoppedTime), "0:00:48");
    ShowTrackProfile(path, 0, -1);
    ASSERT_TRUE(frmProfile->Visible());
    EXPECT_EQ(ProfilePointCount, 35);
    // With no cursor the fields show the end of the profile.
    EXPECT_EQ(frmProfile->etimelabel.Caption(), "1:50");
    EXPECT_EQ(frmProfile->movelabel.Caption(), "1:02");
    EXPECT_EQ(frmProfile->stoplabel.Caption(), "0:48");
}

TEST_F(FileFigures, ARideWhoseTimerStoppedAllBeforeItsLastStretchIsTwoTracksEachWithItsProfile)
{
    ASSERT_NO_FATAL_FAILURE(startMetric());
    // The same ride as a bike computer writes it: a start after the stop-all at the last pause
    // begins a second track. The file's figures span both; each track's profile holds its own
    // points: the first three stretches over 1:29, the last five points over 8 s.
    const std::string path = open("four-stretches.fit");
    EXPECT_EQ(cellOf(path, colTotalTime), "0:01:50");
    EXPECT_EQ(cellOf(path, colStoppedTime), "0:00:48");
    struct Row {
        int32_t track, points;
        const char* elapsed;
    };
    for (const Row& row : {Row{0, 30, "1:29"}, Row{1, 5, "0:08"}}) {
        SCOPED_TRACE(row.track);
        ShowTrackProfile(path, row.track, -1);
        EXPECT_EQ(ProfilePointCount, row.points);
        EXPECT_EQ(frmProfile->etimelabel.Caption(), row.elapsed);
    }
}

} // namespace
