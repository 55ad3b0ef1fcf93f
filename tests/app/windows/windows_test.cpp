// The splash, About and crash-report windows as real widgets on the offscreen platform, with the
// main window's control recorded.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/shell/frmSplash.h"
#include "app/shell/program_version.h"
#include "app/windows/frmAbout.h"
#include "app/windows/frmCrashReport.h"

namespace {

using apptest::MainWindowTest;
using mapwright::frmAbout;
using mapwright::frmCrashReport;
using mapwright::frmMainForm;
using mapwright::frmSplash;

class ShellWindows : public MainWindowTest { };

TEST_F(ShellWindows, TheVersionPrintsMinorAndRevisionTogether)
{
    EXPECT_EQ(mapwright::VersionText(5, 8, 0), "5.80");
    EXPECT_EQ(mapwright::VersionText(6, 1, 2), "6.12");
    EXPECT_EQ(mapwright::ProgramVersionText(), "5.80");
}

TEST_F(ShellWindows, TheSplashShowsItsVersionAndGoesAtTheEndOfTheLoad)
{
    frmSplash->Show();
    EXPECT_EQ(frmSplash->lblVersion.Caption(), "v5.80");
    EXPECT_EQ(frmSplash->Label1.Caption(), "Initializing...");
    const double px = forms::Screen.TwipsPerPixelX();
    EXPECT_EQ(frmSplash->window()->size(), QSize(400, 300));
    EXPECT_NEAR(frmSplash->Label1.Left(), 26 * px, 1);
    EXPECT_NEAR(frmSplash->Label1.Top(), 244 * forms::Screen.TwipsPerPixelY(), 1);
    forms::Unload(*frmSplash);

    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    EXPECT_FALSE(forms::IsFormLoaded(frmSplash));

    // A start that ends early takes the splash window with it.
    apptest::resetRecordingControl();
    apptest::scriptAnswer("getVersion", 5.8);
    apptest::scriptAnswer("initialize", -1);
    EXPECT_FALSE(start()->IsLoaded());
    EXPECT_FALSE(forms::IsFormLoaded(frmSplash));
}

TEST_F(ShellWindows, ShiftCtrlOrAltWithDRevealsTheDebugMenu)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    struct Row {
        const char* name;
        int shift;
        bool reveals;
    };
    for (const Row& row : std::vector<Row>{{"D alone", 0, false}, {"Shift+D", forms::vbShiftMask, true},
             {"Ctrl+D", forms::vbCtrlMask, true}, {"Alt+D", forms::vbAltMask, true}}) {
        SCOPED_TRACE(row.name);
        form->menus()[mapwright::MenuId::mnuDebug].Visible(false);
        EXPECT_EQ(frmAbout->lblVersion.Caption(), "Version 5.80");
        EXPECT_EQ(frmAbout->Caption(), "About Mapwright");
        frmAbout->Show(forms::vbModeless, form);
        QTest::keyClick(frmAbout->window(), Qt::Key_D,
            (row.shift & forms::vbShiftMask ? Qt::ShiftModifier : Qt::NoModifier) |
                (row.shift & forms::vbCtrlMask ? Qt::ControlModifier : Qt::NoModifier) |
                (row.shift & forms::vbAltMask ? Qt::AltModifier : Qt::NoModifier));
        EXPECT_EQ(form->menus()[mapwright::MenuId::mnuDebug].Visible(), row.reveals);
        EXPECT_EQ(frmAbout->Label1.Caption(),
            row.reveals ? "Debug Menu Activated - Find on main menu." : "Special thanks to the USGS and NASA-JPL");
        frmAbout->cmdOkay.Value(true);
        EXPECT_FALSE(forms::IsFormLoaded(frmAbout));
    }
}

TEST_F(ShellWindows, ACrashReportNeedsAnAddressAndGoesThroughTheControl)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    struct Row {
        const char* email;
        double controlAnswer;
        std::vector<std::string> prompts;
        bool sent;
        bool staysOpen;
    };
    const std::string failed =
        std::string("Error sending report, please email ") + mapwright::kBugReportAddress + " and attach Mapwright.log";
    const std::vector<Row> rows = {
        {"", 0, {"Please enter your email address for further correspondence"}, false, true},
        {"no address", 0, {"Please enter your email address for further correspondence"}, false, true},
        {"@", 0, {}, true, false},
        {"me@example.org", 0, {}, true, false},
        {"me@example.org", -1, {failed}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.email + std::string(" ") + std::to_string(row.controlAnswer));
        apptest::resetRecordingControl();
        apptest::scriptAnswer("sendCrashReport", row.controlAnswer);
        boxes->clear();
        frmCrashReport->lblException.Caption("Access violation, caught in m_addTrack");
        frmCrashReport->txtEmail.Text(row.email);
        frmCrashReport->txtComments.Text("it stopped\nwhile loading");
        frmCrashReport->cmdSend.Value(true);
        std::vector<std::string> prompts;
        for (const forms::MsgBoxRequest& request : boxes->asked())
            prompts.push_back(request.prompt);
        EXPECT_EQ(prompts, row.prompts);
        const apptest::RecordedCall* call = apptest::firstCall("sendCrashReport");
        ASSERT_EQ(call != nullptr, row.sent);
        if (call) {
            EXPECT_EQ(call->args, (std::vector<std::string>{row.email, "it stopped\r\nwhile loading"}))
                << "a multi-line box gives its lines ended with CR LF";
        }
        EXPECT_EQ(forms::IsFormLoaded(frmCrashReport), row.staysOpen);
        if (forms::IsFormLoaded(frmCrashReport))
            frmCrashReport->cmdClose.Value(true);
    }
    EXPECT_FALSE(forms::IsFormLoaded(frmCrashReport));
    EXPECT_EQ(frmCrashReport->lblException.Caption(), "Unknown Exception") << "a fresh dialog";
    forms::Unload(*frmCrashReport);
}

// The three windows drawn as the user sees them, saved for a look.
TEST_F(ShellWindows, TheWindowsDrawTheirPictures)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    const std::string out = std::getenv("MW_SCREENSHOT_DIR") ? std::getenv("MW_SCREENSHOT_DIR") : dir.path();
    frmSplash->Show();
    const QImage splash = frmSplash->window()->grab().toImage();
    EXPECT_EQ(splash.width(), 400);
    EXPECT_NE(splash.pixel(200, 20), splash.pixel(200, 280)) << "the picture's gradient";
    EXPECT_TRUE(splash.save(QString::fromStdString(out + "/splash.png")));
    forms::Unload(*frmSplash);

    frmAbout->Show(forms::vbModeless, form);
    EXPECT_TRUE(frmAbout->window()->grab().toImage().save(QString::fromStdString(out + "/about.png")));
    forms::Unload(*frmAbout);

    frmCrashReport->Show(forms::vbModeless, form);
    const QImage report = frmCrashReport->window()->grab().toImage();
    EXPECT_TRUE(report.save(QString::fromStdString(out + "/crash_report.png")));
    forms::Unload(*frmCrashReport);
}

} // namespace
