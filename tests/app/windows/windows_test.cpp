// The splash, About and crash-report windows as real widgets on the offscreen platform, with the
// main window's control recorded.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/user_input.h"

#include "app/analysis/frmGraph.h"
#include "app/export/frmExport.h"
#include "app/files/layer_list.h"
#include "app/logbook/frmCalendarEdit.h"
#include "app/logbook/log_entries.h"
#include "app/main/main_menus.h"
#include "app/photos/frmExifTool.h"
#include "app/photos/frmGeosnap.h"
#include "app/shell/frmSplash.h"
#include "app/shell/program_version.h"
#include "app/trackwin/goto_dialog.h"
#include "app/trackwin/snakes_dialog.h"
#include "app/trackwin/track_property_editor.h"
#include "app/trackwin/track_windows.h"
#include "app/windows/frm3d.h"
#include "app/windows/frmAbout.h"
#include "app/windows/frmCrashReport.h"

namespace {

using apptest::MainWindowTest;
using mapwright::frmAbout;
using mapwright::frmCrashReport;
using mapwright::frmMainForm;
using mapwright::frmSplash;

// Drives the program's dialogs the way a user does and checks what reaches the recorded control,
// the log book and the main window's menus. start(), boxes and dir are inherited. The keyboard
// tests go through their rows in one order: an opener returns the form, activate() gives it the
// keyboard, typeInto() fills a box, press() sends the key. press() aims at whichever window has
// the focus, so activate() has to come before it.
class ShellWindows : public MainWindowTest {
protected:
    static constexpr int kReturnTrackPropEvent = 8;
    // Serves as the layer's key as well as its path: the property request, the reported file and
    // the per-file window's lookup use this same text.
    static constexpr const char* kTrackFile = "/t/walk.gpx";

    // The log book's entry editor on its one entry, a walk.
    static forms::Form& logEntryEditor()
    {
        mapwright::LayerRecord walk;
        walk.Name = "walk";
        walk.Date = "07-04-2010";
        walk.Path = "/t/walk.gpx";
        walk.ActivityType = "Hiking";
        walk.Length = 5000;
        // Emptying the log first makes the walk entry 0, which the checks read as LogBook[0].
        // Without it a second row would append its walk behind the one an earlier row had renamed,
        // and would check the wrong entry.
        mapwright::ClearLogEntries();
        mapwright::CurrentLogEntry = mapwright::AppendLogEntry(walk);
        mapwright::OpenLogEntryEditor("Edit Log Entry", "");
        return *mapwright::frmCalendarEdit;
    }
    // Track 1 of the walk in the track property editor, as the control delivers it.
    static forms::Form& trackPropertyEditor()
    {
        // The request has to come before the event. None of the ten values raised below names the
        // file or the track, yet the editor's OK later sends kTrackFile as args[6] of
        // setTrackProps.
        mapwright::RequestTrackProperties(kTrackFile, 1);
        apptest::raise(kReturnTrackPropEvent,
            {apptest::bstr("Morning"), apptest::bstr("c"), apptest::bstr("d"), apptest::bstr("s"), apptest::bstr("u"),
                apptest::bstr("un"), com::Variant::fromR4(5), com::Variant::fromI2(120), com::Variant::fromI2(3),
                com::Variant::fromI4(0x00FF00)});
        return *mapwright::frmEditTrack;
    }
    // The window made the active one, as a click on it makes it.
    static void activate(forms::Form& dialog)
    {
        // ASSERT_TRUE can stand only in a function returning void, and on failure it leaves this
        // helper, not the test that called it.
        ASSERT_TRUE(dialog.Visible());
        dialog.window()->activateWindow();
        // Activation arrives through the event loop, so the wait is needed before focusWindow()
        // can be relied on to be this dialog.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));
    }
    // A click into the box, then the text typed over what it holds.
    static void typeInto(forms::Control& box, const std::string& text)
    {
        testinput::click(box.widget());
        // A combo box is passed as the control itself, other boxes as their widget, so each gets
        // its own overload of typeOver. The cast yields null for anything that is not a ComboBox.
        if (auto* list = dynamic_cast<forms::ComboBox*>(&box))
            apptest::typeOver(*list, text);
        else
            apptest::typeOver(box.widget(), text);
    }
    // A key as the window system sends it: to the window with the keyboard.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // focusWindow() is null while no window of the application has the focus, hence activate()
        // first. Sending to the window and not to a chosen widget leaves it to Qt to route the key
        // to the focused box, as for a real key press.
        QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
    }
};

TEST_F(ShellWindows, TheVersionPrintsMinorAndRevisionTogether)
{
    EXPECT_EQ(mapwright::VersionText(5, 8, 0), "5.80");
    // A revision other than 0 shows that the last digit is the revision: 6, 1, 2 gives "6.12",
    // where a fixed trailing 0 would give "6.10".
    EXPECT_EQ(mapwright::VersionText(6, 1, 2), "6.12");
    EXPECT_EQ(mapwright::ProgramVersionText(), "5.80");
}

TEST_F(ShellWindows, TheSplashShowsItsVersionAndGoesAtTheEndOfTheLoad)
{
    frmSplash->Show();
    EXPECT_EQ(frmSplash->lblVersion.Caption(), "v5.80");
    EXPECT_EQ(frmSplash->Label1.Caption(), "Initializing...");
    // Control positions are in twips, the window's size in pixels. At 15 twips to a pixel, for
    // example, 26 pixels are 390 twips and 244 are 3660; the tolerance of 1 twip takes up
    // rounding.
    const double px = forms::Screen.TwipsPerPixelX();
    EXPECT_EQ(frmSplash->window()->size(), QSize(400, 300));
    EXPECT_NEAR(frmSplash->Label1.Left(), 26 * px, 1);
    EXPECT_NEAR(frmSplash->Label1.Top(), 244 * forms::Screen.TwipsPerPixelY(), 1);
    // Unloaded before the start, so that the check after it concerns the splash of the start
    // itself and not the one shown here.
    forms::Unload(*frmSplash);

    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    EXPECT_FALSE(forms::IsFormLoaded(frmSplash));

    // A start that ends early takes the splash window with it.
    apptest::resetRecordingControl();
    apptest::scriptAnswer("getVersion", 5.8);
    // The control still gives its version but answers initialize with -1, and the start then
    // leaves the main window unloaded.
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
        // A mask in the forms library's terms; the key click below translates it bit by bit into
        // Qt's modifiers, and 0 becomes no modifier at all.
        int shift;
        bool reveals;
    };
    for (const Row& row : std::vector<Row>{{"D alone", 0, false}, {"Shift+D", forms::vbShiftMask, true},
             {"Ctrl+D", forms::vbCtrlMask, true}, {"Alt+D", forms::vbAltMask, true}}) {
        SCOPED_TRACE(row.name);
        // Hidden again for each row: otherwise the menu revealed by Shift+D would still be visible
        // and the Ctrl+D and Alt+D rows would pass without doing anything.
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
        // Setting the button's Value to true acts as a click on it, which unloads the box, so the
        // next row reads the captions of a fresh one.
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
    // The first two rows are refused with a prompt, nothing is sent and the window stays open. A
    // bare "@" is accepted, so the address check asks for little more than that sign. In the last
    // row the control answers -1: the call was made, the user is told to send the log by email,
    // and the window closes all the same.
    const std::vector<Row> rows = {
        {"", 0, {"Please enter your email address for further correspondence"}, false, true},
        {"no address", 0, {"Please enter your email address for further correspondence"}, false, true},
        {"@", 0, {}, true, false},
        {"me@example.org", 0, {}, true, false},
        {"me@example.org", -1, {failed}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.email + std::string(" ") + std::to_string(row.controlAnswer));
        // Calls and message boxes are emptied for each row, since firstCall would otherwise find
        // the report an earlier row sent.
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
        // The call is null in the refused rows, as expected there, so its arguments are looked at
        // only under the test for null below.
        ASSERT_EQ(call != nullptr, row.sent);
        if (call) {
            EXPECT_EQ(call->args, (std::vector<std::string>{row.email, "it stopped\r\nwhile loading"}))
                << "a multi-line box gives its lines ended with CR LF";
        }
        EXPECT_EQ(forms::IsFormLoaded(frmCrashReport), row.staysOpen);
        // A refused report leaves the window open; closing it here gives the next row a new one.
        if (forms::IsFormLoaded(frmCrashReport))
            frmCrashReport->cmdClose.Value(true);
    }
    EXPECT_FALSE(forms::IsFormLoaded(frmCrashReport));
    // Every row set this caption to an access violation, so the initial text shows that nothing
    // outlived the closed window. The window read here is unloaded again afterwards.
    EXPECT_EQ(frmCrashReport->lblException.Caption(), "Unknown Exception") << "a fresh dialog";
    forms::Unload(*frmCrashReport);
}

// Escape closes each dialog as its Cancel, Okay, OK or Exit button does, wherever the focus is in
// it: the editors keep nothing of what was typed, and the go-to dialog and the export go nowhere
// and write nothing.
TEST_F(ShellWindows, EscapeClosesEachDialogAsItsClosingButtonDoes)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    // Each row's open returns the form it opened, which lets one loop handle windows of different
    // classes. An empty work or check means the row tests only that Escape closes the window.
    const struct {
        const char* window;
        std::function<forms::Form&()> open;
        // Where the user works before the key, if anywhere.
        std::function<void()> work;
        // What the window left behind must show that nothing was kept.
        std::function<void()> check;
    } rows[] = {
        {"the log book's entry editor", []() -> forms::Form& { return logEntryEditor(); },
            [] { typeInto(mapwright::frmCalendarEdit->Text1, "renamed"); },
            [] { EXPECT_EQ(mapwright::LogBook[0].Name, "walk"); }},
        {"the track property editor", []() -> forms::Form& { return trackPropertyEditor(); },
            [] { typeInto(mapwright::frmEditTrack->Text1, "Edited"); },
            [] { EXPECT_TRUE(apptest::callsTo("setTrackProps").empty()) << "nothing was previewed to put back"; }},
        {"the About box",
            [form]() -> forms::Form& {
                frmAbout->Show(forms::vbModeless, form);
                return *frmAbout;
            },
            [] {}, [] {}},
        {"the ExifTool notice",
            [form]() -> forms::Form& {
                mapwright::frmExifTool->Show(forms::vbModeless, form);
                return *mapwright::frmExifTool;
            },
            [] {}, [] {}},
        {"the 3-D options",
            [form]() -> forms::Form& {
                // From this row on the windows are opened by their items on the main menu, so the
                // menu's handler is exercised as well.
                form->menus()[mapwright::MenuId::mnu3D].Click();
                return *mapwright::frm3d;
            },
            [] {}, [] {}},
        {"the go-to dialog",
            [form]() -> forms::Form& {
                form->menus()[mapwright::MenuId::mnuGo].Click();
                return *mapwright::frmGoto;
            },
            [] { typeInto(mapwright::frmGoto->txtY, "40.5"); },
            [] { EXPECT_TRUE(apptest::callsTo("setMapPos").empty()) << "the map stays where it was"; }},
        {"the active-contour dialog",
            [form]() -> forms::Form& {
                form->menus()[mapwright::MenuId::tmpsnakes].Click();
                return *mapwright::frmSnakes;
            },
            [] {}, [] {}},
        {"the view export",
            [form]() -> forms::Form& {
                form->menus()[mapwright::MenuId::mnuExport].Click();
                return *mapwright::frmExport;
            },
            [] { typeInto(mapwright::frmExport->boxWidth, "640"); },
            [] {
                // The loop also passes when exportView was not called at all; only a call whose
                // first argument names a file fails.
                for (const apptest::RecordedCall& call : apptest::callsTo("exportView"))
                    EXPECT_EQ(call.args[0], "") << "only the cancel of an export under way, which names no file";
            }},
        {"the network window",
            [form]() -> forms::Form& {
                form->menus()[mapwright::MenuId::MakeNetwork].Click();
                return *mapwright::frmGraph;
            },
            [] {}, [] {}},
        {"the photo placement",
            [form]() -> forms::Form& {
                apptest::reportFile(kTrackFile);
                form->menus()[mapwright::MenuId::mnuGeosnap].Click();
                return *mapwright::frmGeosnap;
            },
            [] {}, [] {}},
        {"the per-file window",
            [form]() -> forms::Form& {
                apptest::reportFile(kTrackFile);
                // The menu item takes its file from the selected layer, so the key is set before
                // the click.
                mapwright::SelectedLayerKey = kTrackFile;
                form->menus()[mapwright::MenuId::mnuPropertiesSingle].Click();
                // If the lookup gave a negative index, the cast would turn it into a huge one and
                // at() would throw, failing the test instead of reading outside the list.
                return *mapwright::TrackWindows.at(static_cast<size_t>(mapwright::FindTrackWindow(kTrackFile)))
                            .window.get();
            },
            [] {}, [] {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.window);
        // The reset comes before the window opens, so the checks for absent calls cover everything
        // from the opening to the key.
        apptest::resetRecordingControl();
        // This pointer turns false once the form is gone, so it can be tested after the key, when
        // a plain reference might dangle.
        const forms::FormPtr<forms::Form> dialog(&row.open());
        activate(*dialog.get());
        row.work();
        press(Qt::Key_Escape);
        EXPECT_FALSE(dialog);
        row.check();
        // Reached only when Escape failed to close the window; unloading it keeps that failure
        // from spilling into the next rows.
        if (dialog)
            forms::Unload(*dialog.get());
    }
}

// Enter in the two editors is their OK, from a single-line box or the log book's editable list of
// activities; in a multi-line box it is a line break of the text, and the editor stays open.
TEST_F(ShellWindows, EnterInTheEditorsIsTheirOK)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    using mapwright::frmCalendarEdit;
    using mapwright::frmEditTrack;
    const struct {
        const char* where;
        std::function<forms::Form&()> open;
        std::function<void()> work;
        // Chooses the key as well as its modifier: with KeypadModifier the row presses the
        // keypad's Enter, otherwise the main Return key, which Qt reports as a different key.
        Qt::KeyboardModifiers keypad;
        bool closes;
        std::function<void()> check;
    } rows[] = {
        {"the entry's name", []() -> forms::Form& { return logEntryEditor(); },
            [] { typeInto(frmCalendarEdit->Text1, "renamed"); }, Qt::NoModifier, true,
            [] { EXPECT_EQ(mapwright::LogBook[0].Name, "renamed"); }},
        {"the entry's activity", []() -> forms::Form& { return logEntryEditor(); },
            [] { typeInto(frmCalendarEdit->typecmb, "Skating"); }, Qt::KeypadModifier, true,
            [] { EXPECT_EQ(mapwright::LogBook[0].ActivityType, "Skating"); }},
        {"the track's name", []() -> forms::Form& { return trackPropertyEditor(); },
            [] { typeInto(frmEditTrack->Text1, "Edited"); }, Qt::KeypadModifier, true,
            [] {
                const auto sent = apptest::callsTo("setTrackProps");
                // Exactly one call: OK sends the properties once, and the typing before it sends
                // none. The assertion also guards the indexing of sent[0] below.
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0].args[0], "Edited");
                EXPECT_EQ(sent[0].args[6], kTrackFile);
            }},
        {"the track's comment", []() -> forms::Form& { return trackPropertyEditor(); },
            [] { typeInto(frmEditTrack->Text2, "first line"); }, Qt::NoModifier, false,
            [] {
                // The key has added its line break to the box, read back as CR LF, and nothing
                // went to the control.
                EXPECT_EQ(frmEditTrack->Text2.Text(), "first line\r\n");
                EXPECT_TRUE(apptest::callsTo("setTrackProps").empty());
            }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.where);
        apptest::resetRecordingControl();
        const forms::FormPtr<forms::Form> dialog(&row.open());
        activate(*dialog.get());
        row.work();
        press(row.keypad == Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return, row.keypad);
        EXPECT_EQ(static_cast<bool>(dialog), !row.closes);
        // The check runs before the unload because the comment's row reads Text2 from the editor
        // that is still open.
        row.check();
        if (dialog)
            forms::Unload(*dialog.get());
    }
}

// The three windows drawn as the user sees them, saved for a look.
TEST_F(ShellWindows, TheWindowsDrawTheirPictures)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    // The pictures go to the folder the environment variable names, or else to the test's own
    // folder.
    const std::string out = std::getenv("MW_SCREENSHOT_DIR") ? std::getenv("MW_SCREENSHOT_DIR") : dir.path();
    frmSplash->Show();
    // grab() renders the widget itself into a picture, so no real screen is needed on the
    // offscreen platform.
    const QImage splash = frmSplash->window()->grab().toImage();
    EXPECT_EQ(splash.width(), 400);
    // Compares two points of the same column, near the top and near the bottom of the 300-pixel
    // height; a picture missing or drawn in one flat colour would give equal pixels.
    EXPECT_NE(splash.pixel(200, 20), splash.pixel(200, 280)) << "the picture's gradient";
    EXPECT_TRUE(splash.save(QString::fromStdString(out + "/splash.png")));
    forms::Unload(*frmSplash);

    frmAbout->Show(forms::vbModeless, form);
    EXPECT_TRUE(frmAbout->window()->grab().toImage().save(QString::fromStdString(out + "/about.png")));
    forms::Unload(*frmAbout);

    frmCrashReport->Show(forms::vbModeless, form);
    // For this window and the About box only the saving is checked; how they look is left to
    // whoever opens the files.
    const QImage report = frmCrashReport->window()->grab().toImage();
    EXPECT_TRUE(report.save(QString::fromStdString(out + "/crash_report.png")));
    forms::Unload(*frmCrashReport);
}

} // namespace
