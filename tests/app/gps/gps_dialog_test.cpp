// The GPS transfer window against the recording control: its lists and options, the end of a
// transfer (merge dialog, save dialog or neither), a save name that is already loaded, the
// receiver's configuration, the port list naming the devices plugged in now, and closing during a
// transfer.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

#include "tests/app/gps/plugged_ports.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/gps/frmDLtrack.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/frmLive.h"
#include "app/gps/gps_choices.h"
#include "app/gps/gps_shared.h"
#include "app/logbook/log_book.h"
#include "app/main/main_menus.h"
#include "app/shell/settings_vars.h"

namespace {

using apptest::callsTo;
using apptest::reportFile;
using mapwright::GPSDialog;
using mapwright::GPSDialogForm;

// Drives the real transfer window, merge dialog and live window while a recording control stands
// in for the GPS engine, so no receiver is needed. A typical test starts the main window, opens
// the transfer window, presses Begin, scripts a progress value and runs the window's timer
// handler, which deals with the transfer's end. Outcomes are read from the recorded engine calls,
// the message boxes and the save dialogs requested. Save dialog answers come from a queue that
// must be filled before the step that opens the dialog. Receiver type, port and similar settings
// are globals, so tests set those they depend on.
class GpsTransfer : public apptest::LoadedFiles {
protected:
    std::vector<std::string> names()
    {
        // Rows are read from 0, so a position in the result is also the row's ListIndex.
        std::vector<std::string> all;
        for (int i = 0; i < GPSDialog->LayerCombo.ListCount(); ++i)
            all.push_back(GPSDialog->LayerCombo.List(i));
        return all;
    }
    // The transfer's end as the window's poll sees it.
    void finishWith(int progress)
    {
        // The answer has to be scripted before the handler runs, since the handler asks for it.
        // 100 is a finished transfer and a negative value a failure code. Calling the handler
        // directly spares the test a wait for the timer.
        apptest::scriptAnswer("getXferProgress", progress);
        GPSDialog->Timer1_Timer();
    }
    static forms::FileAnswer saveAs(const std::string& path) { return forms::FileAnswer{{path}, 1}; }
    std::vector<std::string> prompts()
    {
        // Holds every box since the last boxes->clear(), so loops that check one case at a time
        // clear first.
        std::vector<std::string> all;
        for (const auto& asked : boxes->asked())
            all.push_back(asked.prompt);
        return all;
    }
};

TEST_F(GpsTransfer, TheMenuEntryListsANewFileThenTheLoadedFilesAndRebuildsThemWhenOpenAgain)
{
    mapwright::frmMainForm* main = start();
    EXPECT_TRUE(main->menus()[mapwright::MenuId::GPSxfer].Enabled());
    main->menus()[mapwright::MenuId::GPSxfer].action()->trigger();
    EXPECT_TRUE(GPSDialog->Visible());
    EXPECT_EQ(names(), (std::vector<std::string>{"-New File-"}));
    EXPECT_EQ(GPSDialog->Caption(), "GPS Communication");

    reportFile("/t/a.gpx");
    reportFile("/t/b.gpx");
    GPSDialog->WayPointOpt.Value(true);
    // The window is already open, so this call must rebuild its lists; a stale list would still
    // have its single row.
    mapwright::GPSxfer_Click();
    EXPECT_EQ(names(), (std::vector<std::string>{"-New File-", "a", "b"}));
    EXPECT_EQ(GPSDialog->LayerCombo.ListIndex(), 0);
    // hiddenfilenames runs parallel to the visible list: row 2 is "b" in one and its full path in
    // the other. Both must be filled and trimmed together.
    EXPECT_EQ(GPSDialog->hiddenfilenames.List(2), "/t/b.gpx");
}

TEST_F(GpsTransfer, UploadOptionsDropTheNewFileAndRefuseWithoutFiles)
{
    start();
    mapwright::GPSxfer_Click();
    // Assigning Value runs the option's handler as well. With nothing to upload, it shows the
    // message and falls back to the track download.
    GPSDialog->UTrackOpt.Value(true);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"Please load a file before trying to upload GPS data."}));
    EXPECT_TRUE(GPSDialog->TrackOpt.Value());
    EXPECT_EQ(names(), (std::vector<std::string>{"-New File-"}));

    reportFile("/t/a.gpx");
    reportFile("/t/b.gpx");
    mapwright::GPSxfer_Click();
    GPSDialog->UWayPointOpt.Value(true);
    // Without the new-file row each file moves up by one: "a" is row 0 here and row 1 for a
    // download. A row number therefore means nothing without the transfer direction.
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(GPSDialog->layerlabel.Caption(), "Select File to Upload:");
    // The first file is chosen at once, and the path label follows it.
    EXPECT_EQ(GPSDialog->pathlabel.Caption(), "Path: /t/a.gpx");
    GPSDialog->UTrackOpt.Value(true);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"})) << "between uploads the list stays";
    // Compared with the current GPSType because this test doesn't set one; only a Magellan unit
    // has this target disabled.
    EXPECT_TRUE(GPSDialog->savedOpt.Enabled() == (mapwright::GPSType != mapwright::kMagellan));
    // Going back to a download puts the new-file row in again and selects it.
    GPSDialog->WayPointOpt.Value(true);
    EXPECT_EQ(names(), (std::vector<std::string>{"-New File-", "a", "b"}));
    EXPECT_EQ(GPSDialog->LayerCombo.ListIndex(), 0);
}

// The transfer options clicked as a user clicks them, with eight files loaded: the four transfers
// form one group with exactly one chosen (a click on the chosen one keeps it), the three upload
// targets another, and Begin starts the transfer the user chose.
TEST_F(GpsTransfer, ClickedOptionsChooseExactlyOneTransferAndBeginStartsIt)
{
    start();
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
        reportFile(std::string("/t/") + name + ".gpx");
    mapwright::GPSType = mapwright::kGarminSerial;
    using Option = forms::OptionButton GPSDialogForm::*;
    const struct {
        const char* what;
        // Pointers to members name an option without a form, so the table can be built before the
        // window is opened.
        std::vector<Option> clicks;
        // The first argument of gpsComm: 0 and 1 download tracks and waypoints, 2 and 3 upload
        // them. Other tests here meet 5, the save after a download, and -1, the abort.
        const char* job;
        Option chosen;
        Option target; // the upload target chosen; nullptr: not looked at
    } cases[] = {
        {"the chosen download clicked again", {&GPSDialogForm::TrackOpt}, "0", &GPSDialogForm::TrackOpt,
            &GPSDialogForm::savedOpt},
        {"waypoints downloaded after an upload to the active log",
            {&GPSDialogForm::UTrackOpt, &GPSDialogForm::activeOpt, &GPSDialogForm::UWayPointOpt,
                &GPSDialogForm::WayPointOpt},
            "1", &GPSDialogForm::WayPointOpt, &GPSDialogForm::activeOpt},
        {"the chosen upload clicked again",
            {&GPSDialogForm::UTrackOpt, &GPSDialogForm::activeOpt, &GPSDialogForm::UTrackOpt}, "2",
            &GPSDialogForm::UTrackOpt, &GPSDialogForm::activeOpt},
        {"a route target chosen twice", {&GPSDialogForm::UTrackOpt, &GPSDialogForm::routeOpt, &GPSDialogForm::routeOpt},
            "2", &GPSDialogForm::UTrackOpt, &GPSDialogForm::routeOpt},
        {"waypoints uploaded", {&GPSDialogForm::UWayPointOpt, &GPSDialogForm::UWayPointOpt}, "3",
            &GPSDialogForm::UWayPointOpt, nullptr},
    };
    for (const auto& c : cases) {
        mapwright::GPSxfer_Click();
        GPSDialogForm& dialog = *GPSDialog;
        ASSERT_TRUE(dialog.Visible());
        boxes->clear();
        // Drops the calls made so far, so that the count below covers this case alone.
        apptest::resetRecordingControl();
        // Real mouse clicks on the widgets, because assigning Value would bypass the way a button
        // reacts to being clicked when it is already chosen.
        for (Option click : c.clicks)
            testinput::click((dialog.*click).widget());
        // The whole group is checked, so a second option left on fails as surely as the wrong one.
        for (Option option : {&GPSDialogForm::TrackOpt, &GPSDialogForm::WayPointOpt, &GPSDialogForm::UTrackOpt,
                 &GPSDialogForm::UWayPointOpt})
            EXPECT_EQ((dialog.*option).Value(), option == c.chosen) << c.what << ": " << (dialog.*option).Name();
        for (Option option : {&GPSDialogForm::savedOpt, &GPSDialogForm::activeOpt, &GPSDialogForm::routeOpt})
            if (c.target)
                EXPECT_EQ((dialog.*option).Value(), option == c.target) << c.what << ": " << (dialog.*option).Name();
        testinput::click(dialog.OKButton.widget());
        EXPECT_TRUE(prompts().empty()) << c.what;
        const auto begun = callsTo("gpsComm");
        ASSERT_EQ(begun.size(), 1u) << c.what;
        EXPECT_EQ(begun[0].args[0], c.job) << c.what;
        // `dialog` is a reference to the form, so the test must stop here if the form is gone.
        ASSERT_TRUE(forms::IsFormLoaded(GPSDialog)) << c.what;
        // The recorded transfer was never reported finished; Cancel ends it, so the next case
        // doesn't start with one under way.
        dialog.CancelButton_Click();
    }
}

TEST_F(GpsTransfer, SendToGpsChoosesTheTopmostSelectedFileInUploadMode)
{
    mapwright::frmMainForm* main = start();
    for (const char* path : {"/t/a.gpx", "/t/b.gpx", "/t/c.gpx"})
        reportFile(path);
    // ListItems counts from 1, unlike the combo boxes. With items 2 and 3 selected the answer must
    // be "b": taking the first row would give "a", taking the last selected one "c".
    main->activeTracks.ListItems(1).Selected(false);
    main->activeTracks.ListItems(2).Selected(true);
    main->activeTracks.ListItems(3).Selected(true);
    mapwright::mnuRSendToGPS_Click();
    EXPECT_TRUE(GPSDialog->UTrackOpt.Value());
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    // Compares the path with the list item's key, since two files in different folders can share a
    // visible name.
    EXPECT_EQ(GPSDialog->hiddenfilenames.Text(), main->activeTracks.ListItems(2).Key());
}

TEST_F(GpsTransfer, AGarminTrackDownloadToANewFileOpensTheMergeDialogWithTheDrivesFolder)
{
    start();
    mapwright::GPSType = mapwright::kGarminSerial;
    mapwright::GPSxfer_Click();
    // This choice must reach the merge dialog, which is checked below through
    // savedgsAddNextUpdateLayerToLog.
    GPSDialog->addlogCheck.Value(forms::vbUnchecked);
    apptest::resetRecordingControl();
    GPSDialog->OKButton_Click();
    EXPECT_TRUE(mapwright::GPSTransferActive);
    const auto begun = callsTo("gpsComm");
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0].args[0], "0");
    EXPECT_EQ(begun[0].args[4], "") << "the download layer";
    // Has to be set before finishWith, because the dialog opened by the transfer's end takes its
    // folder from here.
    mapwright::RemovableDrivePath = "/media/u/GARMIN/Garmin";

    finishWith(100);
    EXPECT_FALSE(mapwright::GPSTransferActive);
    EXPECT_TRUE(GPSDialog->completelabel.Visible());
    EXPECT_TRUE(mapwright::frmDLtrack->Visible());
    EXPECT_FALSE(mapwright::frmDLtrack->savedgsAddNextUpdateLayerToLog);
    EXPECT_EQ(mapwright::frmDLtrack->pathText.Text(), "/media/u/GARMIN/Garmin");
    // The merge dialog asks the engine for the downloaded tracks once.
    EXPECT_EQ(callsTo("requestDLTracks").size(), 1u);
    EXPECT_TRUE(dialogs->fileRequests.empty()) << "no save dialog";
    EXPECT_TRUE(GPSDialog->OKButton.Enabled());
    // A global that outlives the test; left set, it would give later tests this folder.
    mapwright::RemovableDrivePath.clear();
}

TEST_F(GpsTransfer, AMagellanTrackDownloadIsSavedOnlyWhenItWasMeantForANewFile)
{
    start();
    reportFile("/t/a.gpx");
    mapwright::GPSType = mapwright::kMagellan;
    mapwright::GPSxfer_Click();
    // Row 0 is the new file, so row 1 is a.gpx.
    GPSDialog->LayerCombo.ListIndex(1);
    GPSDialog->OKButton_Click();
    finishWith(100);
    EXPECT_TRUE(dialogs->fileRequests.empty()) << "the tracks are already in a.gpx";
    EXPECT_FALSE(forms::IsFormLoaded(mapwright::frmDLtrack));

    // The same window runs a second transfer, now meant for a new file.
    GPSDialog->LayerCombo.ListIndex(0);
    mapwright::LastDialogDir = "/t/downloads/";
    const std::string saved = dir.file("new.gpx");
    // Queued before the transfer ends, because the save dialog opens inside the poll handler.
    dialogs->files.push_back(saveAs(saved));
    apptest::resetRecordingControl();
    GPSDialog->OKButton_Click();
    finishWith(100);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].fileName, "Untitled.gpx");
    EXPECT_EQ(dialogs->fileRequests[0].initDir, "/t/downloads/");
    EXPECT_EQ(dialogs->fileRequests[0].title, "Save downloaded GPS data to...");
    const auto jobs = callsTo("gpsComm");
    // The download itself comes first, then job 5, which writes the file named in its fifth
    // argument.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].args[0], "5");
    EXPECT_EQ(jobs[1].args[4], saved);
    EXPECT_FALSE(forms::IsFormLoaded(GPSDialog)) << "the save closes the window";
}

TEST_F(GpsTransfer, ASaveNameAlreadyLoadedIsAskedAgainWithoutRunningTheTransferAgain)
{
    start();
    reportFile("/t/a.gpx");
    mapwright::GPSType = mapwright::kGarminSerial;
    mapwright::GPSxfer_Click();
    // Waypoints, because a Garmin track download to a new file would open the merge dialog instead
    // of the save dialog.
    GPSDialog->WayPointOpt.Value(true);
    GPSDialog->OKButton_Click();
    const std::string other = dir.file("b.gpx");
    // The first answer clashes with the loaded file and the second is free, so the dialog must
    // come up exactly twice.
    dialogs->files.push_back(saveAs("/t/a.gpx"));
    dialogs->files.push_back(saveAs(other));
    // Comes after Begin, so the download is no longer among the recorded calls and a second run of
    // it would show.
    apptest::resetRecordingControl();
    finishWith(100);

    EXPECT_EQ(prompts(), (std::vector<std::string>{"Error: /t/a.gpx is already loaded!"}));
    EXPECT_EQ(dialogs->fileRequests.size(), 2u);
    const auto jobs = callsTo("gpsComm");
    ASSERT_EQ(jobs.size(), 1u) << "only the save job";
    EXPECT_EQ(jobs[0].args[0], "5");
    EXPECT_EQ(jobs[0].args[4], other);
    EXPECT_FALSE(mapwright::GPSTransferActive);
    EXPECT_TRUE(mapwright::AddNextLayerToLog);
    // A global that outlives the test, so it is put back by hand.
    mapwright::AddNextLayerToLog = false;
}

TEST_F(GpsTransfer, TheMergeDialogsSaveAllMeetingALoadedNameKeepsItsTracksAndAsksAgain)
{
    start();
    reportFile("/t/a.gpx");
    mapwright::frmDLtrack->Show();
    mapwright::frmDLtrack->addTrackRow(0, "Mon Jul  5 10:00:00 2010", "1:00:00", 1000, 10, "Active Log", "2010-07-05");
    dialogs->files.push_back(saveAs("/t/a.gpx"));
    // An empty answer is a cancelled dialog. It ends the asking that the loaded name would
    // otherwise keep going.
    dialogs->files.push_back(std::nullopt);
    apptest::resetRecordingControl();
    mapwright::frmDLtrack->cmdDone_Click();
    EXPECT_EQ(dialogs->fileRequests.size(), 2u);
    EXPECT_TRUE(callsTo("gpsComm").empty());
    EXPECT_TRUE(callsTo("requestDLTracks").empty()) << "the download layer is kept";
    EXPECT_TRUE(mapwright::frmDLtrack->Visible());
    EXPECT_EQ(mapwright::frmDLtrack->dlTracks.ListItems.Count(), 1);
    // A save from the merge dialog must not bring up the transfer window as a side effect.
    EXPECT_FALSE(forms::IsFormLoaded(GPSDialog));
}

// A file on disk that is loaded is refused before the save dialog asks about replacing it.
TEST_F(GpsTransfer, ASaveOntoALoadedFileIsRefusedBeforeAnyQuestionAboutReplacingIt)
{
    start();
    const std::string loaded = dir.file("loaded.gpx");
    // The file is really written, since the question about replacing can only arise for a path
    // that exists.
    testing_support::writeFile(loaded, "<gpx/>");
    reportFile(loaded);
    const std::string refusal = "Error: " + loaded + " is already loaded!";
    const struct {
        const char* command;
        // Each command reaches the save dialog from a different window, yet all three must give
        // the same refusal.
        std::function<void()> run;
    } cases[] = {
        {"the transfer's save", [] { GPSDialog->doGPSfiledialog(); }},
        {"the merge dialog's save of one track",
            [] {
                mapwright::frmDLtrack->Show();
                mapwright::frmDLtrack->addTrackRow(
                    0, "Mon Jul  5 10:00:00 2010", "1:00:00", 1000, 10, "Active Log", "2010-07-05");
                // The command saves the selected track, so the row has to be selected first.
                mapwright::frmDLtrack->dlTracks.ListItems(1).Selected(true);
                mapwright::frmDLtrack->cmdSave_Click();
            }},
        {"live tracking's file", [] { mapwright::frmLive->chooseButton_Click(); }},
    };
    for (const auto& c : cases) {
        boxes->clear();
        dialogs->files.push_back(saveAs(loaded));
        // The refusal leads to a second dialog, and cancelling that one lets the command return.
        dialogs->files.push_back(std::nullopt);
        apptest::resetRecordingControl();
        c.run();
        EXPECT_EQ(prompts(), std::vector<std::string>{refusal}) << c.command;
        EXPECT_TRUE(callsTo("gpsComm").empty()) << c.command;
        // Drops any answer a command didn't use, so it can't be handed to the next one.
        dialogs->files.clear();
    }
    // The refused path must not end up as live tracking's file.
    EXPECT_NE(mapwright::frmLive->filename.Text(), loaded);
    forms::Unload(*mapwright::frmLive);
    forms::Unload(*mapwright::frmDLtrack);
}

TEST_F(GpsTransfer, FailuresShowTheirMessagesAndAnAbortShowsNone)
{
    start();
    struct Case {
        int code;
        std::string message;
    };
    // -100 is the abort. Its empty message stands for no box at all, not for a box without text.
    const Case cases[] = {
        {-3, "Error communicating to GPS, check connection, GPS type and baud rate. (See Options->Preferences)"},
        {-5, "GPS tracklog is empty.  Nothing to download."},
        {-100, ""},
    };
    mapwright::GPSxfer_Click();
    for (const Case& c : cases) {
        boxes->clear();
        GPSDialog->OKButton_Click();
        finishWith(c.code);
        EXPECT_EQ(prompts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        // The loop uses one window for all codes, which works only if each failure enables Begin
        // again, clears the active flag and stops the timer. A timer left running would report the
        // same failure again.
        EXPECT_TRUE(GPSDialog->OKButton.Enabled());
        EXPECT_FALSE(mapwright::GPSTransferActive);
        EXPECT_FALSE(GPSDialog->Timer1.Enabled());
    }
    // A Garmin unit on USB that could not be reached: the user is pointed to the USB drivers.
    boxes->clear();
    // The type list is in the order of the receiver constants, so a constant serves as its row. On
    // USB, code -2 must lead to the driver hint.
    GPSDialog->GPSCombo.ListIndex(mapwright::kGarminUsb);
    GPSDialog->OKButton_Click();
    finishWith(-2);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_NE(boxes->asked()[0].prompt.find("Get them here:  " + mapwright::ReceiverUsbDriverPage), std::string::npos);
}

TEST_F(GpsTransfer, ClosingAbortsOnlyARunningTransfer)
{
    start();
    mapwright::GPSxfer_Click();
    GPSDialog->OKButton_Click();
    // 40 is a transfer still under way, neither finished nor failed.
    apptest::scriptAnswer("getXferProgress", 40);
    // Begin's own job is dropped here, so the one call left can only come from closing the window.
    apptest::resetRecordingControl();
    forms::Unload(*GPSDialog);
    auto jobs = callsTo("gpsComm");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].args[0], "-1");
    EXPECT_FALSE(mapwright::GPSTransferActive);

    // The counterpart: once progress 100 has been handled, nothing is running, and closing must
    // send no abort.
    mapwright::GPSxfer_Click();
    GPSDialog->OKButton_Click();
    finishWith(100);
    apptest::resetRecordingControl();
    forms::Unload(*GPSDialog);
    EXPECT_TRUE(callsTo("gpsComm").empty());
}

// Escape, pressed wherever the keys are in the window, is "Cancel": a running transfer is
// aborted and the window closes.
TEST_F(GpsTransfer, EscapeActsAsCancel)
{
    start();
    mapwright::GPSxfer_Click();
    GPSDialogForm& dialog = *GPSDialog;
    // Keyboard focus needs an active window, so the test waits for that before moving the focus
    // and pressing the key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));
    dialog.OKButton_Click();
    apptest::scriptAnswer("getXferProgress", 40);
    apptest::resetRecordingControl();
    // A combo box handles some keys itself; with its list closed it must let Escape through to the
    // window.
    dialog.LayerCombo.SetFocus();
    QTest::keyClick(dialog.LayerCombo.widget(), Qt::Key_Escape);
    // Asked through GPSDialog, since `dialog` refers to a form that is gone once it has closed.
    EXPECT_FALSE(GPSDialog.loaded());
    const auto jobs = callsTo("gpsComm");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].args[0], "-1");
    EXPECT_FALSE(mapwright::GPSTransferActive);
}

TEST_F(GpsTransfer, ThePortListNamesTheDevicesPluggedInNow)
{
    // A serial type is needed: for a USB unit the port box is disabled and shows just "USB".
    mapwright::GPSType = mapwright::kMagellan;
    mapwright::GPSPort = 1;
    // The shared check gets functions instead of objects, so the form and its port box are looked
    // up when they are needed, after the window has been opened.
    apptest::expectThePortListNamesTheDevicesPluggedInNow(dir.file("serial-by-id"), *start(),
        {[] { mapwright::GPSxfer_Click(); }, []() -> forms::Form& { return *GPSDialog; },
            []() -> forms::ComboBox& { return GPSDialog->PortCombo; }, "1"});
}

TEST_F(GpsTransfer, TheTypedPortIsReadInTheUsersSyntaxAndTextIsRefused)
{
    start();
    mapwright::GPSType = mapwright::kMagellan;
    mapwright::GPSPort = 3;
    mapwright::GPSxfer_Click();
    GPSDialogForm& dialog = *GPSDialog;
    EXPECT_EQ(dialog.PortCombo.Text(), "3");
    EXPECT_TRUE(dialog.BaudCombo.Enabled());
    struct Case {
        std::string typed;
        int16_t stored;
        bool refused;
    };
    // The order of the rows matters. "COM7" stores 7, and each refused text after it must leave
    // that 7 in place. Spaces around a number are allowed, a fraction is not.
    const Case cases[] = {{"12", 12, false}, {" 20 ", 20, false}, {"32", 32, false}, {"COM7", 7, false},
        {"abc", 7, true}, {"", 7, true}, {"2.5", 7, true}, {"0", 7, true}, {"33", 7, true}, {"99", 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes->clear();
        dialog.PortCombo.Text(c.typed);
        // Stores the settings directly, so the port check is tested without starting a transfer.
        dialog.storeGPSConfig();
        EXPECT_EQ(mapwright::GPSPort, c.stored);
        EXPECT_EQ(
            prompts(), c.refused ? std::vector<std::string>{apptest::kGpsPortRefused} : std::vector<std::string>{});
    }
    // Choosing USB replaces the port text and disables the box, sets 9600 baud and clears
    // followCheck, but must leave the stored port alone.
    dialog.GPSCombo.ListIndex(mapwright::kGarminUsb);
    EXPECT_EQ(dialog.PortCombo.Text(), "USB");
    EXPECT_FALSE(dialog.PortCombo.Enabled());
    EXPECT_EQ(dialog.BaudCombo.Text(), "9600");
    EXPECT_EQ(dialog.followCheck.Value(), forms::vbUnchecked);
    EXPECT_EQ(mapwright::GPSType, mapwright::kGarminUsb);
    dialog.GPSCombo.ListIndex(mapwright::kGarminSerial);
    // The 7 comes back from GPSPort, which shows that "USB" was never stored over it.
    EXPECT_EQ(dialog.PortCombo.Text(), "7");
    EXPECT_EQ(dialog.followCheck.Value(), forms::vbChecked);
}

// The port typed key by key, then Begin: the transfer starts on the port typed, or the message
// refuses it and nothing starts. A port that could not be opened is named, and said to have no
// device when nothing is behind its number; one with a device is named with its device. Ports 1
// and 2 stand for a receiver; what is stored is read from the settings file with an INI reader.
TEST_F(GpsTransfer, TypedPortsStartOrAreRefusedAndAPortWithoutADeviceIsNamed)
{
    start();
    apptest::ReceiverPorts ports(2);
    // Builds the message expected for a valid number with nothing behind it, as with ports 3 and
    // 32.
    const auto noDevice = [](int port) {
        return "Error initializing COM port " + std::to_string(port) +
            ": there is no device on that port.  Check that the GPS is connected and turned on, and choose the port "
            "it is on.";
    };
    struct Row {
        std::string typed;
        // Empty when Begin must refuse the text and start no job.
        std::optional<std::string> started; // the job's port
        std::string refusal;                // the message Begin shows
        std::string failure;                // the message when the port cannot be opened
        int stored;
    };
    // Covers the three outcomes: 1 has a device, 3 and 32 are valid numbers without one, and 99
    // and "COM" are no ports at all. The refused rows expect 5, the value set before each row.
    const Row rows[] = {
        {"1", "1", "",
            "Error initializing COM port 1 (" + serial::serialDevicePath(1) +
                "), check for other programs using port and that the device is connected and turned on.",
            1},
        {"3", "3", "", noDevice(3), 3},
        {"32", "32", "", noDevice(32), 32},
        {"99", std::nullopt, apptest::kGpsPortRefused, "", 5},
        {"COM", std::nullopt, apptest::kGpsPortRefused, "", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        mapwright::GPSType = mapwright::kMagellan;
        // No row types 5, so finding it in the file afterwards proves that the typed text was not
        // stored.
        mapwright::GPSPort = 5;
        mapwright::GPSxfer_Click();
        GPSDialogForm& dialog = *GPSDialog;
        testinput::click(dialog.cmdShowConfig.widget());
        apptest::typeOver(dialog.PortCombo, row.typed);
        // Cleared after the typing, so only what Begin does is counted.
        apptest::resetRecordingControl();
        boxes->clear();
        testinput::click(dialog.OKButton.widget());
        const auto jobs = callsTo("gpsComm");
        if (row.started) {
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(jobs[0].args[1], *row.started);
            EXPECT_TRUE(prompts().empty());
            // -2 reports that the port could not be opened, the same code that leads to the driver
            // hint on USB.
            finishWith(-2);
            EXPECT_EQ(prompts(), std::vector<std::string>{row.failure});
        } else {
            EXPECT_EQ(jobs.size(), 0u) << "started on port " << (jobs.empty() ? "" : jobs[0].args[1]);
            EXPECT_EQ(prompts(), std::vector<std::string>{row.refusal});
        }
        // Both a failed start and a refusal must leave Begin ready for another try.
        EXPECT_TRUE(dialog.OKButton.Enabled());
        forms::Unload(dialog);
        ASSERT_TRUE(mapwright::SaveSettings());
        // A separate reader on the file shows what was written to disk, not what the globals still
        // hold.
        QSettings ini(QString::fromStdString(iniPath), QSettings::IniFormat);
        EXPECT_EQ(ini.value("Settings/GPSPort").toInt(), row.stored);
    }
}

} // namespace

namespace {

// Escape on an open drop-down list closes the list; only the next Escape is the window's Cancel
// (which would end a transfer under way).
TEST_F(GpsTransfer, EscapeOnAnOpenListClosesTheListOnly)
{
    start();
    mapwright::GPSxfer_Click();
    GPSDialogForm& dialog = *GPSDialog;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.window()));
    auto* list = static_cast<QComboBox*>(dialog.LayerCombo.widget());
    // A real click, so the list opens as it does for a user and takes the keyboard.
    testinput::click(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->view()->isVisible(); }));
    // Sent to whichever widget has the focus: with the list open that is where a user's key would
    // go, while a key sent straight to the window would miss the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The list must be gone before the second key is sent, or that Escape might still go to the
    // list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->view()->isVisible(); }));
    EXPECT_TRUE(GPSDialog.loaded() && dialog.Visible()) << "the window stays open";
    // The same key again, now with the list closed, so it has to reach the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(GPSDialog.loaded()) << "the second Escape is the window's Cancel";
}

} // namespace
