// The download-disabled notice against the recording control: every paragraph whole at the
// font it is shown in, whichever hints apply, none over another; and the windows it must not
// cover keep it away while downloading stays off.
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmDownloadDisabled.h"
#include "app/options/frmOptions.h"
#include "app/shell/control_call.h"
#include "app/windows/frmAbout.h"
#include "app/windows/frmCrashReport.h"

namespace download_disabled_test {

using apptest::MainWindowTest;
using mapwright::frmDownloadDisabled;

constexpr int kOpenDLDisableDialog = 47;

struct HintCase {
    const char* name;
    const char* shownTileSet; // the tile-set combo's text
    bool oldServerHint;
    bool quotaHint;
};

// "Local" is a custom WMS server (id 100 and up); a name the main window does not know reads
// as the old topographic set.
const HintCase kHintCases[] = {
    {"neither", "Local", false, false},
    {"old_server", "Retired Topo", true, false},
    {"both", "Open Aerial", true, true},
};

class DownloadDisabledNotice : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        mapwright::WmsServerRecord local;
        local.DispName = "Local";
        local.InternalNum = 200;
        mapwright::WmsServers.assign(1, local);
        mapwright::WmsServerCount = 1;
    }
    void TearDown() override
    {
        mapwright::WmsServers.clear();
        mapwright::WmsServerCount = 0;
        MainWindowTest::TearDown();
    }
    void showTileSet(const std::string& text)
    {
        main->cmbTileSet.Clear();
        main->cmbTileSet.AddItem(text);
        main->cmbTileSet.ListIndex(0);
        ASSERT_EQ(main->cmbTileSet.Text(), text);
    }
    void releaseToggle()
    {
        main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(forms::tbrUnpressed);
        mapwright::Downloading = false;
    }
    mapwright::frmMainForm* main = nullptr;
};

// The visible controls of the notice, in their places on its inner area.
std::vector<std::pair<std::string, QRect>> shownPlaces(forms::Form& form)
{
    std::vector<std::pair<std::string, QRect>> places;
    for (forms::Control* control : form.Controls())
        if (control->Visible())
            places.emplace_back(control->Name(), control->widget()->geometry());
    return places;
}

TEST_F(DownloadDisabledNotice, EveryParagraphIsWholeAndNoneCoversAnother)
{
    for (const HintCase& c : kHintCases) {
        SCOPED_TRACE(c.name);
        showTileSet(c.shownTileSet);
        releaseToggle();
        ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
        ASSERT_TRUE(frmDownloadDisabled.loaded());
        // The hints are chosen as the window comes to the front.
        ASSERT_TRUE(forms_test::pumpUntil([] { return forms::ActiveForm() == &*frmDownloadDisabled; }));
        EXPECT_EQ(frmDownloadDisabled->MSRlabel.Visible(), c.oldServerHint);
        EXPECT_EQ(frmDownloadDisabled->mapquestlabel.Visible(), c.quotaHint);
        // The retired server is described, not named after its owner.
        EXPECT_EQ(frmDownloadDisabled->MSRlabel.Caption(),
            "You are using one of the old public aerial photo and topographic (Terraserver) map tiles. That server "
            "has been deprecated and is no longer up. Access is read-only. Please try MyTopo or USTopo as a more "
            "reliable alternative.");

        const QRect inner = frmDownloadDisabled->window()->rect();
        for (forms::Control* control : frmDownloadDisabled->Controls()) {
            auto* label = dynamic_cast<forms::Label*>(control);
            if (!label || !label->Visible())
                continue;
            const auto* shown = static_cast<const QLabel*>(label->widget());
            const int needed = shown->wordWrap() ? shown->heightForWidth(shown->width()) : shown->sizeHint().height();
            EXPECT_LE(needed, shown->height()) << label->Name() << " cuts its text off";
            EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text().section(' ', 0, 0)), shown->width())
                << label->Name();
        }
        const auto places = shownPlaces(*frmDownloadDisabled);
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_TRUE(inner.contains(places[i].second)) << places[i].first << " outside the window";
            for (size_t j = i + 1; j < places.size(); ++j)
                EXPECT_FALSE(places[i].second.intersects(places[j].second))
                    << places[i].first << " over " << places[j].first;
        }
        forms::Unload(*frmDownloadDisabled);
    }
}

// Opened while another window keeps the focus, the notice is drawn before it is ever activated:
// the hints it shows are the ones the tile set calls for from the moment it is on the screen.
TEST_F(DownloadDisabledNotice, OpenedBehindAnotherWindowItShowsOnlyTheHintsTheSetCallsFor)
{
    QWidget other;
    other.setWindowTitle("another program's window");
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    for (const HintCase& c : kHintCases) {
        SCOPED_TRACE(c.name);
        showTileSet(c.shownTileSet);
        releaseToggle();
        ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
        ASSERT_TRUE(frmDownloadDisabled.loaded());
        ASSERT_TRUE(frmDownloadDisabled->Visible());
        EXPECT_NE(forms::ActiveForm(), &*frmDownloadDisabled) << "not activated yet";
        EXPECT_EQ(frmDownloadDisabled->MSRlabel.Visible(), c.oldServerHint);
        EXPECT_EQ(frmDownloadDisabled->mapquestlabel.Visible(), c.quotaHint);
        forms::Unload(*frmDownloadDisabled);
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }
}

TEST_F(DownloadDisabledNotice, TheOptionsOrAboutWindowOpenKeepsTheNoticeAwayAndDownloadingOff)
{
    const std::vector<std::pair<std::string, forms::Form*>> covering = {{"options", &*mapwright::frmOptions},
        {"about", &*mapwright::frmAbout}, {"crash report", &*mapwright::frmCrashReport}};
    for (const auto& [name, window] : covering) {
        SCOPED_TRACE(name);
        releaseToggle();
        window->Show(forms::vbModeless, main);
        ASSERT_TRUE(window->Visible());
        ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
        forms_test::pumpFor(20);
        EXPECT_FALSE(frmDownloadDisabled.loaded());
        EXPECT_FALSE(mapwright::Downloading);
        EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrUnpressed);
        forms::Unload(*window);
    }
    // With them closed again the same event shows it.
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
    ASSERT_TRUE(frmDownloadDisabled.loaded());
    EXPECT_TRUE(frmDownloadDisabled->Visible());
}

TEST_F(DownloadDisabledNotice, DismissLeavesDownloadingOff)
{
    releaseToggle();
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
    ASSERT_TRUE(frmDownloadDisabled.loaded());
    apptest::resetRecordingControl();
    frmDownloadDisabled->cmdOK.Click();
    EXPECT_FALSE(frmDownloadDisabled.loaded());
    EXPECT_FALSE(mapwright::Downloading);
    EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrUnpressed);
    EXPECT_TRUE(apptest::callsTo("setDownloading").empty());
}

// Escape, as in the other dialogs, is the notice's "Dismiss": it closes and downloading stays off.
TEST_F(DownloadDisabledNotice, EscapeDismissesIt)
{
    releaseToggle();
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
    ASSERT_TRUE(frmDownloadDisabled.loaded());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmDownloadDisabled->window()));
    apptest::resetRecordingControl();
    frmDownloadDisabled->cmdenable.SetFocus();
    QTest::keyClick(frmDownloadDisabled->cmdenable.widget(), Qt::Key_Escape);
    EXPECT_FALSE(frmDownloadDisabled.loaded());
    EXPECT_FALSE(mapwright::Downloading);
    EXPECT_TRUE(apptest::callsTo("setDownloading").empty());
}

// Offline, every new file and every move of the map fails again: once dismissed, the notice
// keeps away for the session until the user switches downloading back on.
TEST_F(DownloadDisabledNotice, OnceDismissedItIsSaidAgainOnlyAfterTheUserSwitchesDownloadingOn)
{
    releaseToggle();
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
    ASSERT_TRUE(frmDownloadDisabled.loaded());
    frmDownloadDisabled->cmdOK.Click();
    ASSERT_FALSE(frmDownloadDisabled.loaded());
    for (int again = 0; again < 3; ++again) {
        ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
        forms_test::pumpFor(20);
        EXPECT_FALSE(frmDownloadDisabled.loaded()) << "said again after Dismiss, time " << again;
    }

    // The toolbar's toggle pressed by the user, exactly as a click.
    forms::Toolbar& bar = main->menus().ToolbarSelectShow;
    forms::ToolbarButton& toggle = bar.Buttons(mapwright::kToggleDownloading);
    toggle.Value(forms::tbrPressed);
    bar.ButtonClick(toggle);
    ASSERT_TRUE(mapwright::Downloading);
    releaseToggle();
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
    EXPECT_TRUE(frmDownloadDisabled.loaded()) << "downloading switched on and failing again is said again";

    // "Re-enable now" is no dismissal: the next failure is said too.
    frmDownloadDisabled->cmdenable.Click();
    ASSERT_FALSE(frmDownloadDisabled.loaded());
    releaseToggle();
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
    EXPECT_TRUE(frmDownloadDisabled.loaded());
    forms::Unload(*frmDownloadDisabled);
}

// Every server out of reach: the control switches downloading off while the files named on the
// command line load, before the load has sent the configuration. The load leaves it off, with the
// toggle released, so the notice cannot come back; the setting still holds for the next start.
class DisabledWhileStarting : public forms::MsgBoxService {
public:
    int Ask(const forms::MsgBoxRequest& request) override
    {
        if (request.prompt.find("Error reading file") != std::string::npos)
            raised = apptest::raiseRecordedControlEvent(kDisableInternet, {});
        return forms::vbOK;
    }
    static constexpr int kDisableInternet = 16;
    bool raised = false;
};

TEST_F(MainWindowTest, DownloadingSwitchedOffWhileTheStartsFilesLoadStaysOff)
{
    auto boxes = std::make_shared<DisabledWhileStarting>();
    forms::SetMsgBoxService(boxes);
    apptest::scriptAnswer("addTrack", mapwright::kAddTrackUnreadable);
    mapwright::startOptions().arguments = {dir.file("ride.gpx")};
    mapwright::frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    ASSERT_TRUE(boxes->raised);
    const auto switches = apptest::argumentsOfCalls("setDownloading");
    ASSERT_FALSE(switches.empty());
    EXPECT_EQ(switches.back(), std::vector<std::string>{"0"}) << "the last word the control had";
    EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrUnpressed);
    EXPECT_FALSE(main->menus()[mapwright::MenuId::mnuTogDownload].Checked());
    EXPECT_TRUE(mapwright::Downloading) << "the next start tries again";
    forms::SetMsgBoxService(this->boxes);
}

} // namespace download_disabled_test
