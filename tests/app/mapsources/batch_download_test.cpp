// The batch download window against the recording control: its check list from and back to the
// settings, the area buttons, a job started, followed and ended, the status lines, closing while a
// job runs; and the download-disabled notice.
#include <gtest/gtest.h>

#include "tests/app/support/list_rows.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/mapsources/batch_tileset_list.h"
#include "app/mapsources/frmDownload.h"
#include "app/mapsources/frmDownloadDisabled.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/control_call.h"

namespace batch_download_test {

using apptest::argumentsOfCalls;
using apptest::MainWindowTest;
using apptest::recordedCalls;
using mapwright::frmDownload;
using mapwright::frmMainForm;
using mapwright::MenuId;

// These tests drive the download window through the same entries the program uses: a menu action,
// an event raised by the control, or a button. They then compare the window's controls, the global
// settings and the calls the control recorded. Three of the control's event ids are named first; a
// raised event carries its arguments as variants. A job runs on scripted answers: the answer to
// startBoxDownload becomes the total, and each timer tick asks getBatchProgress for the count so
// far. Many tests clear the recorded calls just before the step they check, so the counts belong
// to that step alone.
constexpr int kRequestDLDialog = 10;
constexpr int kReturnBatchStatus = 40;
constexpr int kOpenDLDisableDialog = 47;
// Sets 17 to 31 without the retired ones, then six rows per server and the elevation row.
constexpr int kCurrentSetRows = 15;

// Event arguments of text, freed with the test.
class TextArgs {
public:
    // The strings belong to this object and are released here, so it has to outlive the raised
    // events that carry them.
    ~TextArgs()
    {
        for (com::BSTR text : held_)
            com::SysFreeString(text);
    }
    // Each call allocates a new string and keeps it in held_ before wrapping it, so one object can
    // supply the arguments of several events.
    com::Variant operator()(const std::string& value)
    {
        held_.push_back(com::SysAllocString(value));
        return com::Variant::fromBstr(held_.back());
    }

private:
    std::vector<com::BSTR> held_;
};

class BatchDownload : public MainWindowTest {
protected:
    frmMainForm* main = nullptr;
    void SetUp() override
    {
        MainWindowTest::SetUp();
        main = start();
        ASSERT_TRUE(main && main->IsLoaded());
    }
    // Only the button's look is set: the setting mapwright::Downloading is left alone, and a test
    // that needs both to agree sets it separately.
    void setDownloadToggle(bool pressed)
    {
        main->menus()
            .ToolbarSelectShow.Buttons(mapwright::kToggleDownloading)
            .Value(pressed ? forms::tbrPressed : forms::tbrUnpressed);
    }
};

TEST_F(BatchDownload, ListRowsFollowTheMasksAndReadBackTheTicks)
{
    mapwright::UseMSRMaps = false;
    // Bit n of the first mask stands for set n, so these are sets 17 and 20. They land on rows 1
    // and 4, because row 1 is set 17.
    mapwright::BatchTileSets = (1 << 17) | (1 << 20);
    // The second mask starts at set 26: set 30 is bit 4, and set 31 would be bit 5.
    mapwright::BatchTileSets2 = 1 << (30 - 26);
    mapwright::BatchWMS = 7;
    mapwright::BatchElevation = true;
    ASSERT_GE(mapwright::WmsServerCount, 1);
    // A server's own mask has one bit for each of its six rows, lowest bit first. Bits 0, 2 and 5
    // are set here, so its rows 1, 3 and 6 open ticked.
    mapwright::WmsServers[0].Download = 0b100101;
    forms::Form form("probe");
    forms::ListView list(&form, "list");
    list.Checkboxes(true);
    mapwright::FillBatchTilesetList(list);
    const int servers = mapwright::WmsServerCount;
    // The exact count matters because the later checks find rows by arithmetic: the server rows
    // start right after the fixed sets, and the elevation row is the last one.
    ASSERT_EQ(list.ListItems.Count(), kCurrentSetRows + 6 * servers + 1);
    EXPECT_EQ(list.ListItems(1).Text(), mapwright::TileSetNames[17]);
    EXPECT_TRUE(list.ListItems(1).Checked());
    EXPECT_FALSE(list.ListItems(2).Checked());
    EXPECT_TRUE(list.ListItems(4).Checked());
    EXPECT_TRUE(list.ListItems(14).Checked()); // set 30
    EXPECT_EQ(list.ListItems(kCurrentSetRows + 1).Text(), mapwright::WmsServers[0].DispName + " 0.003");
    EXPECT_TRUE(list.ListItems(kCurrentSetRows + 1).Checked());
    EXPECT_FALSE(list.ListItems(kCurrentSetRows + 2).Checked());
    EXPECT_TRUE(list.ListItems(kCurrentSetRows + 6).Checked());
    EXPECT_EQ(list.ListItems(list.ListItems.Count()).Text(), "Elevation (ALL)");

    // One tick is changed in each group of rows, so that reading back must both clear and set
    // bits: set 17 goes, set 31 comes, the first server gains its second row, and elevation goes.
    list.ListItems(1).Checked(false);
    list.ListItems(15).Checked(true); // set 31
    list.ListItems(kCurrentSetRows + 2).Checked(true);
    list.ListItems(list.ListItems.Count()).Checked(false);
    mapwright::ReadBatchTilesetList(list);
    EXPECT_EQ(mapwright::BatchTileSets, 1 << 20);
    // Set 30 was ticked from the start and keeps bit 4; the newly ticked set 31 adds bit 5.
    EXPECT_EQ(mapwright::BatchTileSets2, (1 << 4) | (1 << 5));
    // The 7 stored earlier does not survive the reading, although server rows are still ticked:
    // those ticks are kept in each server's Download mask.
    EXPECT_EQ(mapwright::BatchWMS, 0);
    EXPECT_FALSE(mapwright::BatchElevation);
    // 0b100101 with bit 1 added for the second row gives 0b100111; the three bits already set must
    // survive.
    EXPECT_EQ(mapwright::WmsServers[0].Download, 0b100111);
}

// A row names a tile set or a server's zoom step: it takes no new name in place.
TEST_F(BatchDownload, ATileSetRowTakesNoNewName)
{
    main->menus()[MenuId::mnuBatchDownload].action()->trigger();
    ASSERT_TRUE(frmDownload.loaded());
    // Editing a row in place needs keyboard focus, so the window has to be active first; otherwise
    // the name could stay the same merely because no key arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmDownload->window()));
    forms::ListView& list = frmDownload->tilesetLV;
    ASSERT_GT(list.ListItems.Count(), 0);
    const std::string name = list.ListItems(1).Text();
    apptest::tryRenamingRow(list, 1, "zz");
    EXPECT_EQ(list.ListItems(1).Text(), name);
}

TEST_F(BatchDownload, TigerAndUrbanRowsOpenUntickedAndTheAreaButtonsWaitForABox)
{
    mapwright::UseMSRMaps = true;
    // Bits 0 to 25 are all set here, and 0x3F sets bits 0 to 5 of the second mask, which are sets
    // 26 to 31. Any row found unticked was therefore left so by the window, not by the settings.
    mapwright::BatchTileSets = (1 << 26) - 1;
    mapwright::BatchTileSets2 = 0x3F;
    main->menus()[MenuId::mnuBatchDownload].action()->trigger();
    ASSERT_TRUE(frmDownload.loaded());
    forms::ListView& list = frmDownload->tilesetLV;
    int untickedNamed = 0;
    for (int row = 1; row <= list.ListItems.Count(); ++row) {
        const std::string text = list.ListItems(row).Text();
        const bool named = text.find("TIGER") != std::string::npos || text.find("Urban") != std::string::npos;
        if (named) {
            ++untickedNamed;
            EXPECT_FALSE(list.ListItems(row).Checked()) << text;
        }
    }
    // Without this check the loop would pass even if no row carried either name.
    EXPECT_GT(untickedNamed, 0);
    EXPECT_FALSE(frmDownload->OKButton.Enabled());
    EXPECT_FALSE(frmDownload->cmdSave.Enabled());
    EXPECT_FALSE(frmDownload->cmdClear.Enabled());
    // The event reaches the window that is already open and brings the area the three buttons were
    // waiting for.
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kRequestDLDialog, {}));
    EXPECT_TRUE(frmDownload->OKButton.Enabled());
    EXPECT_TRUE(frmDownload->cmdSave.Enabled());
    EXPECT_TRUE(frmDownload->cmdClear.Enabled());
    // The setting is a global that outlives the window, so it is put back to the value the list
    // test uses.
    mapwright::UseMSRMaps = false;
}

TEST_F(BatchDownload, AJobIsStartedFollowedAndEndsFinished)
{
    // With the toggle released, starting the job has to switch downloading on itself, which is the
    // single setDownloading call expected below.
    setDownloadToggle(false);
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kRequestDLDialog, {}));
    // Opening the window may have made calls of its own; clearing them here makes the counts below
    // those of the OK button.
    apptest::resetRecordingControl();
    // The answer is the size of the job, and it becomes the number after the slash in the progress
    // line.
    apptest::scriptAnswer("startBoxDownload", 200);
    frmDownload->OKButton_Click();
    EXPECT_EQ(argumentsOfCalls("setDownloading").size(), 1u);
    // Every configured server is sent to the control once as part of starting the job.
    EXPECT_EQ(static_cast<int>(argumentsOfCalls("setCustomWMS").size()), mapwright::WmsServerCount);
    ASSERT_EQ(argumentsOfCalls("startBoxDownload").size(), 1u);
    EXPECT_TRUE(frmDownload->Timer1.Enabled());
    EXPECT_FALSE(frmDownload->OKButton.Enabled());

    // A negative answer is shown as 1, so -5 reads "1/200"; the other answers appear as they are.
    const std::vector<std::pair<double, std::string>> polls = {{15, "15/200"}, {-5, "1/200"}, {180, "180/200"}};
    for (const auto& [answer, shown] : polls) {
        apptest::scriptAnswer("getBatchProgress", answer);
        frmDownload->Timer1_Timer();
        EXPECT_EQ(frmDownload->lblprogress.Caption(), shown);
    }
    // The count drops from 180 back to 15, and the bar follows: 15 of 200 is 7.5 percent. Each
    // poll is shown on its own, without regard to the one before.
    apptest::scriptAnswer("getBatchProgress", 15);
    frmDownload->Timer1_Timer();
    EXPECT_FLOAT_EQ(frmDownload->ProgressBar1.Value(), 7.5f);
    // An answer past the total, 220 of 200, ends the job. The bar stops at 100 instead of 110, the
    // timer stops polling and OK can start another job.
    apptest::scriptAnswer("getBatchProgress", 220);
    frmDownload->Timer1_Timer();
    EXPECT_EQ(frmDownload->lblprogress.Caption(), "Finished");
    EXPECT_FLOAT_EQ(frmDownload->ProgressBar1.Value(), 100.0f);
    EXPECT_FALSE(frmDownload->Timer1.Enabled());
    EXPECT_TRUE(frmDownload->OKButton.Enabled());
}

TEST_F(BatchDownload, StatusLinesAndTheProgressLineComeFromTheEvent)
{
    main->menus()[MenuId::mnuBatchDownload].action()->trigger();
    TextArgs text;
    // The second argument chooses where the text goes: 0 and -1 each add a line to the list, while
    // 1 writes to the separate progress text and leaves the list alone.
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kReturnBatchStatus, {text("first"), com::Variant::fromI4(0)}));
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kReturnBatchStatus, {text("second"), com::Variant::fromI4(-1)}));
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kReturnBatchStatus, {text("12 of 40"), com::Variant::fromI4(1)}));
    ASSERT_EQ(frmDownload->status.ListCount(), 2);
    EXPECT_EQ(frmDownload->status.List(1), "second");
    // The selection follows the newest line, which keeps it in view as the list grows.
    EXPECT_EQ(frmDownload->status.ListIndex(), 1);
    EXPECT_EQ(frmDownload->progressText.Text(), "12 of 40");
    // With true, the text overwrites the last line instead of adding one, so index 1 changes from
    // "second" to "replaced".
    frmDownload->addStatusText("replaced", true);
    EXPECT_EQ(frmDownload->status.List(1), "replaced");
}

TEST_F(BatchDownload, TheToggleComesBackOnTheSixtyFirstReleasedTick)
{
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kRequestDLDialog, {}));
    apptest::scriptAnswer("startBoxDownload", 100);
    frmDownload->OKButton_Click();
    // The toggle is released only after the start, because starting a job switches downloading on.
    // The ticks are then counted from a toggle that has just been released.
    setDownloadToggle(false);
    apptest::resetRecordingControl();
    // 5 of 100 keeps the job unfinished, so the timer goes on through all 61 ticks.
    apptest::scriptAnswer("getBatchProgress", 5);
    for (int tick = 0; tick < 60; ++tick)
        frmDownload->Timer1_Timer();
    // Sixty ticks pass without a call; the next one switches downloading on, adds the status line
    // and presses the toggle.
    EXPECT_TRUE(argumentsOfCalls("setDownloading").empty());
    frmDownload->Timer1_Timer();
    EXPECT_EQ(argumentsOfCalls("setDownloading").size(), 1u);
    EXPECT_EQ(frmDownload->status.List(frmDownload->status.ListCount() - 1), "Re-enabling downloading..");
    EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrPressed);
}

TEST_F(BatchDownload, ClosingDuringAJobAsksAndNoKeepsItWhileCancelDoesNot)
{
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kRequestDLDialog, {}));
    apptest::scriptAnswer("startBoxDownload", 100);
    frmDownload->OKButton_Click();
    forms::ListView& list = frmDownload->tilesetLV;
    // Only the first row, set 17, stays ticked, which gives the saved mask one known value.
    for (int row = 1; row <= list.ListItems.Count(); ++row)
        list.ListItems(row).Checked(row == 1);
    // The setting is cleared so that the 1 << 17 checked later can only have come from the ticks
    // read while closing.
    mapwright::BatchTileSets = 0;
    apptest::resetRecordingControl();
    // The answer is queued before the close, because the question is asked and answered within
    // that call.
    boxes->answer(forms::vbNo);
    frmDownload->window()->close();
    ASSERT_TRUE(frmDownload.loaded());
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Batch downloading is in progress, are you sure you want to exit?");
    // Refusing the close must leave the job alone: nothing is sent to the control to stop it.
    EXPECT_TRUE(argumentsOfCalls("startBoxDownload").empty());
    EXPECT_TRUE(argumentsOfCalls("mergeFunc").empty()) << "the box stays with the dialog";
    EXPECT_EQ(mapwright::BatchTileSets, 1 << 17); // the ticks are kept though the close was refused

    frmDownload->CancelButton.Click();
    EXPECT_FALSE(frmDownload.loaded());
    // The count is still the one question from the refused close, so Cancel asked nothing.
    EXPECT_EQ(boxes->asked().size(), 1u);
    ASSERT_EQ(argumentsOfCalls("startBoxDownload").size(), 1u);
    // The call that starts a job also ends one: four times -1 in place of an area tells the
    // control to stop.
    EXPECT_EQ(argumentsOfCalls("startBoxDownload")[0], (std::vector<std::string>{"-1", "-1", "-1", "-1"}));
    // The box drawn for the download leaves the map with the dialog.
    ASSERT_EQ(argumentsOfCalls("mergeFunc").size(), 1u);
    EXPECT_EQ(argumentsOfCalls("mergeFunc")[0], (std::vector<std::string>{"2", ""}));
}

// Space ticks or unticks the tile set chosen in the list, as a click on its box does: what is
// fetched can be chosen from the keyboard, and closing the window keeps it.
TEST_F(BatchDownload, SpaceTicksAndUnticksTheChosenTileSet)
{
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kRequestDLDialog, {}));
    // The clicks and keys below are sent to the list as real input, so the window must be on the
    // screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmDownload->window()));
    forms::ListView& list = frmDownload->tilesetLV;
    for (int row = 1; row <= list.ListItems.Count(); ++row)
        list.ListItems(row).Checked(false);
    apptest::clickRow(list, 1);
    QTest::keyClick(list.view(), Qt::Key_Space);
    // Row 2 gets the key twice and ends unticked, while row 1 keeps its tick, so the key acts on
    // the chosen row alone.
    apptest::clickRow(list, 2);
    QTest::keyClick(list.view(), Qt::Key_Space);
    QTest::keyClick(list.view(), Qt::Key_Space);
    EXPECT_TRUE(list.ListItems(1).Checked());
    EXPECT_FALSE(list.ListItems(2).Checked());
    mapwright::BatchTileSets = 0;
    // No job is running, so the close goes through at once and stores the ticks on the way out.
    frmDownload->window()->close();
    ASSERT_FALSE(frmDownload.loaded());
    EXPECT_EQ(mapwright::BatchTileSets, 1 << 17);
}

TEST_F(BatchDownload, TheFailureNoticeOpensOnTheEventAndReenablesDownloading)
{
    setDownloadToggle(false);
    // The setting and the button are switched off together, the state in which the notice is due.
    mapwright::Downloading = false;
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
    ASSERT_TRUE(mapwright::frmDownloadDisabled.loaded());
    EXPECT_TRUE(mapwright::frmDownloadDisabled->Visible());
    // The calls are cleared once the notice is up, so the single setDownloading below comes from
    // its button.
    apptest::resetRecordingControl();
    mapwright::frmDownloadDisabled->cmdenable.Click();
    EXPECT_FALSE(mapwright::frmDownloadDisabled.loaded());
    EXPECT_TRUE(mapwright::Downloading);
    ASSERT_EQ(argumentsOfCalls("setDownloading").size(), 1u);
    EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrPressed);
}

} // namespace batch_download_test
