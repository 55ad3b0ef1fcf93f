// The GIS layers window against the recording control: the hidden load at start, the rows a first
// start shows and stores again, ticking and unticking, a cancelled download and a local file
// chosen for a row already shown.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmLayer.h"

namespace gis_layers_test {

using mapwright::frmLayer;

// Shown in the path box of a row that has no file; the first test expects the same text in
// LayerPaths after the unload.
const char* const kNoFile = "Not present, use Download";

// Every test begins after a full program start in which each addTrack call answered -1, so rows 0,
// 1 and 3 are already ticked.
class GisLayers : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The default files are not there on a first start.
        apptest::scriptAnswer("addTrack", -1);
        // The answer has to be scripted before this call, because the ticked rows are opened while
        // the program starts.
        main = start();
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
        // main.
        ASSERT_TRUE(main && main->IsLoaded());
    }
    std::string defaultPath(const std::string& name) const { return mapwright::DefaultTrackDirectory + "/GIS/" + name; }
    mapwright::frmMainForm* main = nullptr;
};

TEST_F(GisLayers, AFirstStartOpensTheTickedRowsQuietlyAndStoresThemAgain)
{
    ASSERT_TRUE(frmLayer.loaded()) << "loaded at start";
    EXPECT_FALSE(frmLayer->Visible());
    EXPECT_TRUE(boxes->asked().empty()) << "no message for a file missing at start";
    const std::vector<std::vector<std::string>> opened = apptest::argumentsOfCalls("addTrack");
    // Fatal, since the loop below indexes three recorded calls.
    ASSERT_EQ(opened.size(), 3u);
    const char* const ticked[] = {"states.gpx", "city-small.gpx", "continents.gpx"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(opened[i][0], defaultPath(ticked[i]));
        EXPECT_EQ(opened[i][1], "0") << "no repaint per file";
        EXPECT_NE(opened[i][2], "0") << "opened as a reference layer";
    }
    // A null file marks a row with nothing to show: its box is disabled and its path reads
    // kNoFile. The other rows stay ticked although their open answered -1.
    struct Row {
        int row;
        bool ticked;
        const char* file;
    } rows[] = {{0, true, "states.gpx"}, {1, true, "city-small.gpx"}, {2, false, nullptr}, {3, true, "continents.gpx"},
        {4, false, nullptr}, {5, false, nullptr}, {6, false, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(frmLayer->layercheck(row.row).Value(), row.ticked ? forms::vbChecked : forms::vbUnchecked);
        EXPECT_EQ(frmLayer->layercheck(row.row).Enabled(), row.file != nullptr);
        EXPECT_EQ(frmLayer->pathbox(row.row).Text(), row.file ? defaultPath(row.file) : std::string(kNoFile));
    }
    EXPECT_EQ(frmLayer->layercheck(5).Caption(), "All US Roads (30 Mb)");

    main->menus()[mapwright::MenuId::mnuLayers].action()->trigger();
    EXPECT_TRUE(frmLayer->Visible());
    forms::Unload(*frmLayer);
    // One bit per ticked row, row 0 lowest: rows 0, 1 and 3 give 1 + 2 + 8 = 11.
    EXPECT_EQ(mapwright::ShowLayerBits, 11);
    for (const Row& row : rows)
        EXPECT_EQ(mapwright::LayerPaths[row.row], row.file ? defaultPath(row.file) : std::string(kNoFile));
}

TEST_F(GisLayers, TickingAfterTheLoadSaysWhatCannotBeReadAndUntickingHides)
{
    // Drops the three opens recorded during the start, so the counts below cover only this test's
    // ticks.
    apptest::resetRecordingControl();
    apptest::scriptAnswer("addTrack", -1);
    frmLayer->layercheck(0).Value(forms::vbUnchecked);
    ASSERT_EQ(apptest::argumentsOfCalls("toggleTrack").size(), 1u);
    EXPECT_EQ(apptest::argumentsOfCalls("toggleTrack")[0][0], defaultPath("states.gpx"));
    EXPECT_EQ(apptest::argumentsOfCalls("forcepaint").size(), 1u);

    frmLayer->layercheck(0).Value(forms::vbChecked);
    // The same -1 brought no message during the start; once the window is loaded, a tick reports
    // it.
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Error reading file: " + defaultPath("states.gpx") + "\r\nMake sure the file exists, or use Download button.");
    EXPECT_EQ(frmLayer->layercheck(0).Value(), forms::vbChecked) << "the box stays ticked";
    ASSERT_EQ(apptest::argumentsOfCalls("addTrack").size(), 1u);
    EXPECT_NE(apptest::argumentsOfCalls("addTrack")[0][1], "0") << "repainted once the load is over";
}

TEST_F(GisLayers, ACancelledDownloadSaysNothingAndLeavesTheRowUnticked)
{
    apptest::resetRecordingControl();
    apptest::scriptAnswer("downloadFromMW", -5);
    frmLayer->download(0).Click();
    EXPECT_TRUE(boxes->asked().empty());
    const std::vector<std::vector<std::string>> downloads = apptest::argumentsOfCalls("downloadFromMW");
    ASSERT_EQ(downloads.size(), 1u);
    // The name asked of the server is relative, while the target is the full path the row already
    // shows.
    EXPECT_EQ(downloads[0][0], "GIS/states.gpx");
    EXPECT_EQ(downloads[0][1], defaultPath("states.gpx"));
    // The row was ticked after the start, so it is the download that cleared it; its path stays.
    EXPECT_EQ(frmLayer->layercheck(0).Value(), forms::vbUnchecked);
    EXPECT_EQ(frmLayer->pathbox(0).Text(), defaultPath("states.gpx"));
    EXPECT_FALSE(frmLayer->progressbar.Visible());
    // Checks every row, not just row 0, so that no button is left disabled or with another caption
    // after the cancel.
    for (int i = 0; i < mapwright::kGisLayerRows; ++i) {
        EXPECT_EQ(frmLayer->download(i).Caption(), "Download");
        EXPECT_TRUE(frmLayer->download(i).Enabled());
    }
}

TEST_F(GisLayers, ALocalFileForAShownRowReplacesItsOverlay)
{
    // Shared with the dialog service, so the test can still read fileRequests after the click.
    auto dialogs = std::make_shared<forms::ScriptedDialogs>();
    forms::SetDialogService(dialogs);
    const std::string chosen = dir.file("my-borders.gpx");
    dialogs->files.push_back(forms::FileAnswer{{chosen}});
    apptest::resetRecordingControl();
    apptest::scriptAnswer("addTrack", 0);
    frmLayer->findbutton(1).Click();
    // Taken out before the assertions, because a failing ASSERT leaves the test at once and would
    // keep the scripted dialogs installed.
    forms::SetDialogService(nullptr);

    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    ASSERT_EQ(apptest::argumentsOfCalls("toggleTrack").size(), 1u);
    EXPECT_EQ(apptest::argumentsOfCalls("toggleTrack")[0][0], defaultPath("city-small.gpx"))
        << "the old overlay is hidden";
    ASSERT_EQ(apptest::argumentsOfCalls("addTrack").size(), 1u);
    EXPECT_EQ(apptest::argumentsOfCalls("addTrack")[0][0], chosen);
    EXPECT_EQ(frmLayer->pathbox(1).Text(), chosen);
    // Stored as soon as the file is chosen, with no unload needed.
    EXPECT_EQ(mapwright::LayerPaths[1], chosen);

    // A row without a file becomes a ticked row of the chosen file.
    dialogs = std::make_shared<forms::ScriptedDialogs>();
    forms::SetDialogService(dialogs);
    dialogs->files.push_back(forms::FileAnswer{{chosen}});
    frmLayer->findbutton(4).Click();
    // An empty answer stands for the user cancelling the file dialog; it is queued after row 4 has
    // used up the chosen file.
    dialogs->files.push_back(std::nullopt);
    frmLayer->findbutton(6).Click();
    forms::SetDialogService(nullptr);
    // Row 4 had no file at the start, so its box was disabled until now.
    EXPECT_TRUE(frmLayer->layercheck(4).Enabled());
    EXPECT_EQ(frmLayer->layercheck(4).Value(), forms::vbChecked);
    EXPECT_EQ(frmLayer->pathbox(6).Text(), kNoFile) << "a cancelled choice changes nothing";
    EXPECT_FALSE(frmLayer->layercheck(6).Enabled());
}

} // namespace gis_layers_test
