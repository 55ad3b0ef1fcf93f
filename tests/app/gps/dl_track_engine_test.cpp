// The downloaded-track merge dialog on the real engine, its tracks loaded from a receiver's folder
// and worked with the mouse: what a merge and a removal leave in the download layer, read back
// from the rows the engine lists.
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/gps/gps_engine_fixture.h"
#include "tests/app/support/list_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/gps/frmDLtrack.h"
#include "app/shell/settings_vars.h"

namespace apptest::gps {
namespace {

using mapwright::frmDLtrack;

// A GPX file of one track of `points` points, one a minute from 08:00 on day `day` of June 2024.
std::string oneTrackGpx(int day, int points)
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><trkseg>\n";
    for (int i = 0; i < points; ++i) {
        const std::string minute = (i < 10 ? "0" : "") + std::to_string(i);
        gpx += "<trkpt lat=\"40.0" + std::to_string(10 + i) + "\" lon=\"-105.2" + std::to_string(10 + day) +
            "\"><ele>1650</ele><time>2024-06-0" + std::to_string(day) + "T08:" + minute + ":00Z</time></trkpt>\n";
    }
    return gpx + "</trkseg></trk>\n</gpx>\n";
}

class DownloadedTracksOnTheEngine : public GpsOnTheEngine {
protected:
    // The window open on the tracks of a receiver's folder, loaded with "Load All Files": one
    // track a day from the 1st of June, of the point counts given, listed in that order.
    void openOnFolder(const std::vector<int>& pointCounts)
    {
        const std::string folder = dir.file("receiver");
        std::filesystem::create_directories(folder);
        for (size_t i = 0; i < pointCounts.size(); ++i)
            testing_support::writeFile(
                folder + "/day" + std::to_string(i + 1) + ".gpx", oneTrackGpx(static_cast<int>(i) + 1, pointCounts[i]));
        mapwright::RemovableDrivePath = folder;
        frmDLtrack->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmDLtrack->window()));
        dialogs->folders.push_back(folder);
        testinput::click(frmDLtrack->browse.widget());
        testinput::click(frmDLtrack->cmdLoad.widget());
        ASSERT_TRUE(forms_test::pumpUntil([] { return !frmDLtrack->loadingFolder(); }, kPatientMs))
            << "the folder load never ended";
        ASSERT_EQ(listed(), pointCounts);
    }
    void TearDown() override
    {
        if (forms::IsFormLoaded(frmDLtrack))
            forms::Unload(*frmDLtrack);
        mapwright::RemovableDrivePath.clear();
        GpsOnTheEngine::TearDown();
    }
    // The point counts of the tracks the engine lists, row by row.
    static std::vector<int> listed()
    {
        std::vector<int> counts;
        for (int i = 1; i <= frmDLtrack->dlTracks.ListItems.Count(); ++i)
            counts.push_back(std::stoi(frmDLtrack->dlTracks.ListItems(i).SubItems(3)));
        return counts;
    }
    static std::vector<int> selectedRows()
    {
        std::vector<int> rows;
        for (int i = 1; i <= frmDLtrack->dlTracks.ListItems.Count(); ++i)
            if (frmDLtrack->dlTracks.ListItems(i).Selected())
                rows.push_back(i);
        return rows;
    }
};

// Rows one and two merged (the merged track selected, as the merge leaves it), then row three
// alone chosen and "Remove Selected" pressed twice in quick succession (a double press is two
// clicks): only the chosen track goes. The merged track stays, and no row the user did not choose
// is left selected for the second click to take.
TEST_F(DownloadedTracksOnTheEngine, ARemovalAfterAMergeTakesOnlyTheTrackChosen)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(openOnFolder({2, 3, 4, 5}));
    clickRow(frmDLtrack->dlTracks, 1);
    clickRow(frmDLtrack->dlTracks, 2, Qt::ControlModifier);
    testinput::click(frmDLtrack->cmdMerge.widget());
    ASSERT_EQ(listed(), (std::vector<int>{5, 4, 5}));
    EXPECT_EQ(selectedRows(), std::vector<int>{1}) << "the merged track";

    clickRow(frmDLtrack->dlTracks, 3);
    ASSERT_EQ(selectedRows(), std::vector<int>{3});
    const std::string chosen = frmDLtrack->dlTracks.ListItems(3).Text();
    testinput::doublePress(frmDLtrack->cmdRemove.widget());
    EXPECT_EQ(listed(), (std::vector<int>{5, 4})) << "the merged track and the one not chosen stay";
    EXPECT_EQ(selectedRows(), std::vector<int>{}) << "no row the user did not choose";
    ASSERT_EQ(prompts().size(), 1u) << "the second click finds nothing chosen and asks nothing";
    EXPECT_NE(prompts()[0].find(chosen), std::string::npos) << prompts()[0];
}

// "Remove Selected" names the tracks chosen in a question before they go: No leaves every track
// and the choice as they were, Yes removes those named and no other. Read from the rows the engine
// lists afterwards.
TEST_F(DownloadedTracksOnTheEngine, RemoveSelectedNamesTheTracksChosenAndRemovesThemOnlyOnYes)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(openOnFolder({2, 3, 4, 5}));
    std::vector<std::string> starts;
    for (int i = 1; i <= 4; ++i)
        starts.push_back(frmDLtrack->dlTracks.ListItems(i).Text());
    clickRow(frmDLtrack->dlTracks, 2);
    clickRow(frmDLtrack->dlTracks, 4, Qt::ControlModifier);

    boxes->answer(forms::vbNo);
    testinput::click(frmDLtrack->cmdRemove.widget());
    EXPECT_EQ(listed(), (std::vector<int>{2, 3, 4, 5})) << "No removes nothing";
    EXPECT_EQ(selectedRows(), (std::vector<int>{2, 4}));
    ASSERT_EQ(boxes->asked().size(), 1u) << "nothing was asked before the tracks went";
    const forms::MsgBoxRequest question = boxes->asked()[0];
    EXPECT_EQ(question.buttons(), forms::vbYesNo);
    for (size_t i : {1u, 3u})
        EXPECT_NE(question.prompt.find(starts[i]), std::string::npos)
            << "names " << starts[i] << ": " << question.prompt;
    for (size_t i : {0u, 2u})
        EXPECT_EQ(question.prompt.find(starts[i]), std::string::npos)
            << "names " << starts[i] << ": " << question.prompt;

    boxes->answer(forms::vbYes);
    testinput::click(frmDLtrack->cmdRemove.widget());
    EXPECT_EQ(listed(), (std::vector<int>{2, 4}));
    EXPECT_EQ(boxes->asked().size(), 2u);
}

} // namespace
} // namespace apptest::gps
