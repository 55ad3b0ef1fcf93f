// The maintenance panel against the recording control: the commands it sends and what it keeps.
#include <QImage>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/recording_control.h"
#include "tests/app/support/scripted_dialogs.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/user_input.h"

#include "app/gps/frmDLtrack.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"
#include "app/windows/frmDebug.h"

namespace {

using mapwright::frmDebug;

class MaintenancePanel : public apptest::WithScriptedDialogs<apptest::MainWindowTest> {
protected:
    // Layers outlives a test, so the record openWithOneFile put in its first place is emptied for
    // the next one. The panel goes first, while that record still stands.
    void TearDown() override
    {
        if (forms::IsFormLoaded(frmDebug))
            forms::Unload(*frmDebug);
        if (!mapwright::Layers.empty())
            mapwright::Layers[0] = {};
        WithScriptedDialogs::TearDown();
    }
    // Opens the panel on one file without loading any: the record is written straight into Layers,
    // and the path need not exist on disk. It must be in place before ShowDebugDialog, which the
    // tests expect to show it as the chosen file.
    void openWithOneFile()
    {
        mainWindow = start();
        mainWindow->Show();
        mapwright::LayerRecord walk;
        walk.Path = "/tracks/walk.gpx";
        walk.Name = "walk.gpx";
        if (mapwright::Layers.empty())
            mapwright::Layers.resize(1);
        mapwright::Layers[0] = walk;
        mapwright::LayerCount = 1;
        // Calls made while the program started are dropped here; those made by opening the panel
        // stay recorded until a test resets again.
        apptest::resetRecordingControl();
        mapwright::ShowDebugDialog();
        ASSERT_TRUE(frmDebug->Visible());
    }
    std::vector<apptest::RecordedCall> debugCalls() { return apptest::callsTo("cmdDebug"); }

    mapwright::frmMainForm* mainWindow = nullptr;
};

// Command(4) is clicked while the boxes are not yet filled, so the "12" in its first argument is
// the number the button sends, not the text typed into Text2. Command(5) sends 44 with an empty
// path, and there the typed 12 and 250 arrive as arguments 3 and 4.
TEST_F(MaintenancePanel, CommandsGoWithTheChosenFileOrTheirBoxes)
{
    openWithOneFile();
    EXPECT_EQ(frmDebug->pathlabel.Caption(), "Path: /tracks/walk.gpx");
    apptest::resetRecordingControl();
    frmDebug->Command(4).Click();
    frmDebug->Text2.Text("12");
    frmDebug->Text3.Text("250");
    frmDebug->Command(5).Click();
    const auto sent = debugCalls();
    // The count must hold before sent[0] and sent[1] are read.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(frmDebug->Command(4).Caption(), "Subtract 7 hours");
    EXPECT_EQ(sent[0].args[0], "12");
    EXPECT_EQ(sent[0].args[1], "/tracks/walk.gpx");
    EXPECT_EQ(sent[1].args[0], "44");
    EXPECT_EQ(sent[1].args[1], "");
    EXPECT_EQ(sent[1].args[3], "12");
    EXPECT_EQ(sent[1].args[4], "250");
}

TEST_F(MaintenancePanel, TheProgramIsChosenAsAFileAndKeptWithThePort)
{
    openWithOneFile();
    forms::FileAnswer answer;
    answer.files = {"/usr/bin/gpsbabel"};
    // The answer is queued before the click, because the scripted dialog takes it while Click()
    // runs.
    dialogs->files.push_back(answer);
    frmDebug->Command14.Click();
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_FALSE(dialogs->fileRequests[0].save);
    EXPECT_EQ(frmDebug->Text5.Text(), "/usr/bin/gpsbabel");
    frmDebug->Text4.Text("3");
    if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"))
        frmDebug->window()->grab().toImage().save(QString(keep) + "/maintenance.png");
    // The path and the port are compared after the panel is unloaded; the port typed as "3" must
    // by then be the number 3.
    forms::Unload(*frmDebug);
    EXPECT_EQ(mapwright::GPSBabelPath, "/usr/bin/gpsbabel");
    EXPECT_EQ(mapwright::GPSPort, 3);
}

// The panel belongs to no window: a program path typed into it and neither left nor closed is
// kept when the program ends (the settings file then holds it, as an INI reader sees it).
TEST_F(MaintenancePanel, TheTypedProgramIsKeptWhenTheProgramEndsWithThePanelOpen)
{
    openWithOneFile();
    // The mouse and key input that follows goes to a real widget, so the window has to be on the
    // screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmDebug->window()));
    testinput::click(frmDebug->Text5.widget());
    apptest::typeOver(frmDebug->Text5, "/opt/babel/gpsbabel");
    // Only the main window is unloaded, with the panel left open and the typed box never left.
    forms::Unload(*mainWindow);
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    EXPECT_EQ(saved.value("Settings/GPSBabelPath").toString().toStdString(), "/opt/babel/gpsbabel");
}

TEST_F(MaintenancePanel, LoadDlTracksShowsTheDownloadedTrackMergeDialog)
{
    openWithOneFile();
    ASSERT_TRUE(frmDebug->cmdDLTracks.Enabled());
    frmDebug->cmdDLTracks.Click();
    ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmDLtrack));
    EXPECT_TRUE(mapwright::frmDLtrack->Visible());
    // TearDown unloads the maintenance panel but not this dialog, so the test closes it itself.
    forms::Unload(*mapwright::frmDLtrack);
}

} // namespace
