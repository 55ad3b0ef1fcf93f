// The race-tracking replay window against the recording control: event and racer rows, the
// tracking page's link, the speed buttons, and what closing hands back.
#include <QUrl>
#include <gtest/gtest.h>

#include "platform/forms/shell.h"

#include "tests/app/support/loaded_files_fixture.h"

#include "app/gps/frmSPOT.h"
#include "app/main/main_menus.h"
#include "app/shell/settings_vars.h"

namespace {

using apptest::callsTo;
using mapwright::frmSPOT;

// Takes the place of the system's launcher, so a click on the link starts no browser and the
// address can be read back.
class OpenedPages : public forms::ShellLauncher {
public:
    bool openUrl(const QUrl& url) override
    {
        // Fully encoded, because the default text form may decode some escapes and hide whether
        // the prefix was encoded.
        pages.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        return true;
    }
    bool run(const std::vector<std::string>&, bool) override { return false; }
    std::vector<std::string> pages;
};

// The launcher hook and the tracking page address are global, so both are reset after each test.
// The address is saved when the fixture is constructed, before a test can change it.
class RaceReplay : public apptest::LoadedFiles {
protected:
    void SetUp() override
    {
        LoadedFiles::SetUp();
        forms::SetShellLauncher(launcher);
    }
    void TearDown() override
    {
        LoadedFiles::TearDown();
        forms::SetShellLauncher(nullptr);
        mapwright::RaceTrackingPage = savedPage_;
    }
    // Events 44 and 45 each carry one comma-separated text: an event for the left-hand choice of
    // race, or a rider of the loaded race.
    void eventRow(const std::string& row) { apptest::raise(44, {apptest::bstr(row)}); }
    void racerRow(const std::string& row) { apptest::raise(45, {apptest::bstr(row)}); }
    std::shared_ptr<OpenedPages> launcher = std::make_shared<OpenedPages>();
    std::string savedPage_ = mapwright::RaceTrackingPage;
};

TEST_F(RaceReplay, EventRowsAreListedOnceAndShortOnesSkipped)
{
    mapwright::frmMainForm* main = start();
    main->menus()[mapwright::MenuId::mnuSPOT].action()->trigger();
    EXPECT_EQ(frmSPOT->Caption(), "Pathmark SPOT Interface");
    const auto lists = callsTo("spotReplay");
    ASSERT_FALSE(lists.empty());
    // Opening the window asks for the event list by itself. Only the last call is checked, so
    // other calls may come before it.
    EXPECT_EQ(lists.back().args, (std::vector<std::string>{"0", "eventlist.csv"}));
    // Of these four rows two remain: "lonely" lacks the further fields, and the second tdr14
    // repeats a key already listed. The first row also shows that blanks after the commas are
    // trimmed.
    eventRow("tdr14, Tour Divide 2014, 2014-06-20");
    eventRow("lonely");
    eventRow("az300,AZT 300,2014-04-10");
    eventRow("tdr14,Again,2014-06-21");
    ASSERT_EQ(frmSPOT->eventListView.ListItems.Count(), 2);
    // Items count from 1. The first tdr14 row wins, so the name is not "Again".
    EXPECT_EQ(frmSPOT->eventListView.ListItems(1).Text(), "Tour Divide 2014");
    EXPECT_EQ(frmSPOT->eventListView.ListItems(1).SubItems(2), "tdr14");
    EXPECT_EQ(frmSPOT->eventListView.ListItems(2).Key(), "az300");
}

TEST_F(RaceReplay, TheTrackingPageLinkEncodesThePrefixAndOpensOnlyWebPages)
{
    start();
    mapwright::mnuSPOT_Click();
    mapwright::RaceTrackingPage = "https://race.example/spot/?event=";
    // The prefix holds characters that would split or cut off the query: & becomes %26, = becomes
    // %3D and # becomes %23.
    eventRow("a&b=c#d, Odd Race, 2014-06-20");
    frmSPOT->eventClicked(frmSPOT->eventListView.ListItems(1));
    EXPECT_TRUE(frmSPOT->weblink.Visible());
    EXPECT_EQ(frmSPOT->weblink.Caption(), "https://race.example/spot/?event=a%26b%3Dc%23d");
    frmSPOT->weblink_Click();
    EXPECT_EQ(launcher->pages, (std::vector<std::string>{"https://race.example/spot/?event=a%26b%3Dc%23d"}));

    mapwright::RaceTrackingPage = "file:///etc/passwd?";
    // Clicking the event again rebuilds the link from the changed page address; without it the old
    // web link would still be there to open.
    frmSPOT->eventClicked(frmSPOT->eventListView.ListItems(1));
    frmSPOT->weblink_Click();
    EXPECT_EQ(launcher->pages.size(), 1u) << "only http and https open";
}

TEST_F(RaceReplay, LoadingARaceListsItsRidersAndAppliesTheTicksAtDone)
{
    start();
    mapwright::mnuSPOT_Click();
    eventRow("tdr14, Tour Divide 2014, 2014-06-20");
    frmSPOT->eventClicked(frmSPOT->eventListView.ListItems(1));
    // Unticked before loading, and sent to the control only once the riders are complete, as the
    // third call below.
    frmSPOT->chkRouteCheck.Value(forms::vbUnchecked);
    apptest::resetRecordingControl();
    frmSPOT->cmd_RefreshEvent_Click();
    auto calls = callsTo("spotReplay");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"1", "tdr14"}));
    EXPECT_EQ(frmSPOT->eventLBL.Caption(), "Tour Divide 2014");
    EXPECT_FALSE(frmSPOT->PlayCmd.Enabled());
    racerRow("Ann Rider, 2014-06-25 10:00");
    racerRow("Bob Rider, 2014-06-25 11:00");
    // A name already listed adds no second row, so the count stays at 2.
    racerRow("Ann Rider, again");
    // Not a rider but the end of the list: it enables Play again and sends the two display
    // choices, in this order.
    racerRow("done");
    EXPECT_EQ(frmSPOT->racerListView.ListItems.Count(), 2);
    EXPECT_TRUE(frmSPOT->racerListView.ListItems(1).Checked());
    EXPECT_TRUE(frmSPOT->PlayCmd.Enabled());
    calls = callsTo("spotReplay");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"2", ""})) << "latest positions hidden";
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"5", ""})) << "checkpoints hidden";

    // A negative answer to the load clears the riders of the previous load and leaves one row with
    // the error text.
    apptest::scriptAnswer("spotReplay", -1);
    frmSPOT->cmd_RefreshEvent_Click();
    ASSERT_EQ(frmSPOT->racerListView.ListItems.Count(), 1);
    EXPECT_EQ(frmSPOT->racerListView.ListItems(1).Text(), "Error Loading SPOT data");
}

TEST_F(RaceReplay, ClosingEndsTheReplayAndKeepsTheChoices)
{
    start();
    // Both are set before opening because the window takes its boxes from them. Starting from
    // ticked makes the zeros after closing a real change.
    mapwright::ToggleSpeed = 1;
    mapwright::PlaybackZoom = 1;
    mapwright::mnuSPOT_Click();
    EXPECT_EQ(frmSPOT->hud(0).Value(), forms::vbChecked);
    frmSPOT->hud(0).Value(forms::vbUnchecked);
    frmSPOT->zoombox.Value(forms::vbUnchecked);
    frmSPOT->PlayCmd_Click();
    EXPECT_EQ(frmSPOT->PlayCmd.Caption(), "Pause Playback");
    frmSPOT->PlayCmd_Click();
    EXPECT_EQ(frmSPOT->PlayCmd.Caption(), "Resume Playback");
    // Drops the calls made by opening and playing, so the list below is exactly what closing
    // sends, in order.
    apptest::resetRecordingControl();
    forms::Unload(*frmSPOT);
    EXPECT_EQ(mapwright::ToggleSpeed, 0);
    EXPECT_EQ(mapwright::PlaybackZoom, 0);
    EXPECT_EQ(mapwright::PlaybackMethod, 1);
    const auto calls = apptest::calledMembers();
    EXPECT_EQ(calls, (std::vector<std::string>{"setAutoFollow", "doMultiPlay", "spotReplay"}));
    // The first argument -1 is the request that ends the replay.
    EXPECT_EQ(callsTo("spotReplay")[0].args[0], "-1");
}

} // namespace
