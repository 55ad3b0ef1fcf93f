// How the transfer window ends a transfer that did not go as planned, on the real engine: a
// download the unit cut short keeps every record that arrived and says once how many of how many
// that is; the note that a Garmin volume served in place of the unit shows before the save
// dialog; a device that is no serial port is named with the system's reason.
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "terrakit/devices/garmin_drive.h"

#include "tests/app/gps/gps_engine_fixture.h"
#include "tests/app/support/list_rows.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/support/user_input.h"
#include "tests/terrakit/devices/fake_magellan_unit.h"

#include "app/gps/frmDLtrack.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/gps_choices.h"
#include "app/main/main_menus.h"
#include "app/shell/settings_vars.h"

namespace apptest::gps::transfer_endings_test {

using mapwright::GPSDialog;
using terrakit::testing::FakeGarminReceiver;

constexpr int64_t kMorning = 1'278'324'000; // 2010-07-05 10:00 UTC

// Notes how many message boxes had been asked when the save dialog opened.
class SaveDialogWatch : public forms::ScriptedDialogs {
public:
    explicit SaveDialogWatch(const forms::ScriptedMsgBoxes& boxes) : boxes_(boxes) { }
    std::optional<forms::FileAnswer> chooseFile(const forms::FileRequest& request) override
    {
        boxesBeforeSave.push_back(boxes_.asked().size());
        return ScriptedDialogs::chooseFile(request);
    }
    std::vector<size_t> boxesBeforeSave;

private:
    const forms::ScriptedMsgBoxes& boxes_;
};

class TransferEndings : public GpsOnTheEngine {
protected:
    void SetUp() override
    {
        GpsOnTheEngine::SetUp();
        startOnGarminSerial(1);
    }
    void TearDown() override
    {
        garmin_.reset();
        magellan_.reset();
        GpsOnTheEngine::TearDown();
    }
    // The transfer window on the receiver kind of GPSType, as the user chose it, and the option
    // the user clicks.
    void transfer(forms::OptionButton& option)
    {
        mapwright::GPSxfer_Click();
        GPSDialog->GPSCombo.ListIndex(mapwright::GPSType);
        testinput::click(option.widget());
        ASSERT_TRUE(option.Value());
        begin();
    }
    // A unit of the receiver kind GPSType on port 1 that sends a whole download: a Garmin's two
    // waypoints SADDLE and CREEK, or one track of kTrackPoints points (a Garmin's named MORNING).
    void playDownload(bool tracks)
    {
        if (mapwright::GPSType == mapwright::kMagellan) {
            magellan_ = std::make_unique<terrakit::testing::FakeMagellanUnit>();
            for (int i = 0; i < kTrackPoints; ++i) {
                const std::string minutes = std::to_string(10 + i);
                magellan_->trackLog.push_back(
                    "$PMGNTRK,4001." + minutes + "0,N,10518.000,W,01650,M,0930" + minutes + ".00,A,,050710");
            }
            magellan_->start();
            serial::setSerialPortPaths({magellan_->path()});
            return;
        }
        garmin_ = std::make_unique<FakeGarminReceiver>();
        garmin_->answerProductQuery("Test Unit", {"A100", "D108", "A301", "D301"});
        if (tracks) {
            garmin_->expect(kCommand).send(kRecords, {kTrackPoints + 1, 0});
            garmin_->send(kTrackHeader, trackHeader("MORNING"));
            for (int i = 0; i < kTrackPoints; ++i)
                garmin_->send(kTrackPoint, trackPoint(40.0 + i * 0.001, -105.3, kMorning + i * 60, 1650, i == 0));
        } else {
            garmin_->expect(kCommand).send(kRecords, {2, 0});
            garmin_->send(kWaypointRecord, newerWaypointRecord("SADDLE", 40.0125, -105.25));
            garmin_->send(kWaypointRecord, newerWaypointRecord("CREEK", 40.02, -105.2625));
        }
        garmin_->send(kTransferDone, {static_cast<uint8_t>(tracks ? 6 : 7), 0});
        garmin_->start();
        serial::setSerialPortPaths({garmin_->path()});
    }
    void finishUnit()
    {
        if (garmin_)
            garmin_->finish();
        if (magellan_)
            magellan_->finish();
    }
    // The transfer window opened from the GPS menu, the option and Begin pressed with the mouse;
    // back when the transfer has ended (and a save it asked for has been asked).
    void transferByHand(bool tracks)
    {
        mapwright::GPSxfer_Click();
        mapwright::GPSDialogForm& dialog = *GPSDialog;
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));
        forms::OptionButton& option = tracks ? dialog.TrackOpt : dialog.WayPointOpt;
        testinput::click(option.widget());
        ASSERT_TRUE(option.Value());
        testinput::click(dialog.OKButton.widget());
        ASSERT_TRUE(forms_test::pumpUntil([] { return !mapwright::GPSTransferActive; }, kPatientMs));
    }
    enum class Save { TransferWindow, SaveSelected, SaveAll };
    // The download saved as the user asks for it: by the transfer window's own save dialog, or
    // by one of the merge dialog's buttons once it lists the track.
    void saveByHand(Save save)
    {
        if (save == Save::TransferWindow)
            return;
        mapwright::frmDLtrackForm& merge = *mapwright::frmDLtrack;
        ASSERT_TRUE(forms_test::pumpUntil([&] { return merge.dlTracks.ListItems.Count() == 1; }, kPatientMs))
            << "the merge dialog lists the track";
        if (save == Save::SaveSelected) {
            apptest::clickRow(merge.dlTracks, 1);
            testinput::click(merge.cmdSave.widget());
        } else {
            testinput::click(merge.cmdDone.widget());
        }
    }
    // What the saved file holds, as the case's download sent it.
    void expectTheDownloadIn(const std::string& saved, bool tracks)
    {
        const apptest::SavedGpx gpx = apptest::readSavedGpx(saved);
        if (tracks) {
            ASSERT_EQ(gpx.tracks.size(), 1u);
            EXPECT_EQ(gpx.tracks[0].points, kTrackPoints);
        } else {
            EXPECT_EQ(gpx.waypoints, (std::vector<std::string>{"SADDLE", "CREEK"}));
        }
    }
    // The transfer window and the merge dialog closed, for the next case to open them afresh.
    static void closeTheWindows()
    {
        if (forms::IsFormLoaded(mapwright::frmDLtrack))
            forms::Unload(*mapwright::frmDLtrack);
        if (GPSDialog.loaded())
            forms::Unload(*GPSDialog);
    }

    static constexpr int kTrackPoints = 6;
    std::unique_ptr<FakeGarminReceiver> garmin_;
    std::unique_ptr<terrakit::testing::FakeMagellanUnit> magellan_;
};

// A download saved under a name in a folder that does not exist (a card taken out, a folder
// mistyped) is not lost without a word: the name is refused where it is chosen, naming the
// missing folder, and asked again, and the download is saved under the name given next. The
// transfer window's save of waypoints and of a Magellan track, and the merge dialog's two saves
// of a Garmin track.
TEST_F(TransferEndings, ADownloadNamedInAFolderThatDoesNotExistIsAskedForAgain)
{
    struct Case {
        const char* what;
        int16_t kind;
        bool tracks;
        Save save;
    };
    const Case cases[] = {
        {"Garmin waypoints", mapwright::kGarminSerial, false, Save::TransferWindow},
        {"Magellan track", mapwright::kMagellan, true, Save::TransferWindow},
        {"Garmin track, Save Selected", mapwright::kGarminSerial, true, Save::SaveSelected},
        {"Garmin track, Save all tracks", mapwright::kGarminSerial, true, Save::SaveAll},
    };
    const std::string missing = dir.file("card-taken-out");
    const std::string refused = missing + "/download.gpx";
    int saves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->clear();
        dialogs->fileRequests.clear();
        mapwright::GPSType = c.kind;
        playDownload(c.tracks);
        const std::string saved = dir.file("download-" + std::to_string(++saves) + ".gpx");
        dialogs->files.push_back(forms::FileAnswer{{refused}, 1});
        dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
        transferByHand(c.tracks);
        saveByHand(c.save);
        ASSERT_TRUE(loaded(saved)) << "saved under the name given next";
        finishUnit();
        EXPECT_EQ(prompts(),
            std::vector<std::string>{"Cannot save \"download.gpx\": the folder \"" + missing + "\" does not exist."});
        ASSERT_EQ(dialogs->fileRequests.size(), 2u);
        EXPECT_EQ(dialogs->fileRequests[1].fileName, refused) << "the name offered again to be mended";
        EXPECT_EQ(mapwright::FindLayerIndex(refused), -1) << "nothing listed for a file that is not there";
        EXPECT_FALSE(std::filesystem::exists(missing));
        expectTheDownloadIn(saved, c.tracks);
        closeTheWindows();
    }
}

// A download the engine then cannot write (the name's folder is a file; a full disk would do the
// same) stays with the user: listed under the name given and marked unsaved, the user told why,
// and Exit asks about it. The transfer window's save of waypoints, and the merge dialog's save of
// one track.
TEST_F(TransferEndings, ADownloadThatCannotBeWrittenStaysListedUnsavedAndSaysWhy)
{
    const std::string notAFolder = dir.file("notes.txt");
    testing_support::writeFile(notAFolder, "not a folder");
    struct Case {
        const char* what;
        bool tracks;
        Save save;
    };
    const Case cases[] = {
        {"waypoints", false, Save::TransferWindow},
        {"a track, Save Selected", true, Save::SaveSelected},
    };
    std::vector<std::string> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->clear();
        playDownload(c.tracks);
        const std::string unwritten = notAFolder + "/download-" + std::to_string(kept.size() + 1) + ".gpx";
        dialogs->files.push_back(forms::FileAnswer{{unwritten}, 1});
        transferByHand(c.tracks);
        saveByHand(c.save);
        ASSERT_TRUE(loaded(unwritten)) << "the download is kept in the list";
        ASSERT_TRUE(forms_test::pumpUntil([&] { return !boxes->asked().empty(); }, kPatientMs)) << "nothing said";
        finishUnit();
        EXPECT_EQ(prompts(), std::vector<std::string>{"Error writing to \"" + unwritten + "\": Not a directory"});
        EXPECT_TRUE(mapwright::Layers[static_cast<size_t>(mapwright::FindLayerIndex(unwritten))].Modified);
        EXPECT_EQ(testing_support::readFile(notAFolder), "not a folder");
        kept.push_back(unwritten);
        closeTheWindows();
    }

    boxes->clear();
    boxes->answer(forms::vbCancel);
    mapwright::MainWindow()->menus()[mapwright::MenuId::mnuExit].Click();
    EXPECT_EQ(prompts(), std::vector<std::string>{"Save changes to " + kept[0] + "?"});
    EXPECT_TRUE(mapwright::MainWindow()->IsLoaded());
}

// The unit announces 12 track records; it sends 5, or all 12, and the line drops before it says
// it is done. What arrived reaches the merge dialog and the saved file; the user is told once.
TEST_F(TransferEndings, ATrackDownloadCutShortKeepsEveryRecordThatArrived)
{
    struct Case {
        const char* what;
        int sent;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"5 of 12", 5, {"The GPS transfer ended early: 5 of 12 track records arrived."}},
        {"12 of 12", 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->clear();
        FakeGarminReceiver unit;
        unit.answerProductQuery("Test Unit", {"A301", "D301"});
        unit.expect(kCommand).send(kRecords, {12, 0});
        unit.send(kTrackHeader, trackHeader("MORNING"));
        for (int i = 1; i < c.sent; ++i)
            unit.send(kTrackPoint, trackPoint(40.0 + i * 0.001, -105.3, kMorning + i * 60, 1650, i == 1));
        unit.hangUp();
        unit.start();
        serial::setSerialPortPaths({unit.path()});
        transfer(GPSDialog->TrackOpt);
        ASSERT_TRUE(forms_test::pumpUntil([] { return mapwright::frmDLtrack->dlTracks.ListItems.Count() == 1; }))
            << "the merge dialog lists the track";
        unit.finish();
        EXPECT_EQ(prompts(), c.said);
        EXPECT_EQ(mapwright::frmDLtrack->dlTracks.ListItems(1).SubItems(3), std::to_string(c.sent - 1));

        const std::string saved = dir.file(std::string("cut-") + std::to_string(c.sent) + ".gpx");
        dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
        mapwright::frmDLtrack->cmdDone_Click();
        ASSERT_TRUE(loaded(saved));
        const apptest::SavedGpx gpx = apptest::readSavedGpx(saved);
        ASSERT_EQ(gpx.tracks.size(), 1u);
        EXPECT_EQ(gpx.tracks[0].points, c.sent - 1);
        EXPECT_EQ(gpx.trackNames[0], "MORNING");
        forms::Unload(*mapwright::frmDLtrack);
    }
}

TEST_F(TransferEndings, AWaypointDownloadCutShortIsSavedWithEveryWaypointThatArrived)
{
    FakeGarminReceiver unit;
    unit.answerProductQuery("Test Unit", {"A100", "D108"});
    unit.expect(kCommand).send(kRecords, {7, 0});
    for (const char* name : {"SADDLE", "CREEK", "PASS"})
        unit.send(kWaypointRecord, newerWaypointRecord(name, 40.0125, -105.25));
    unit.hangUp();
    unit.start();
    serial::setSerialPortPaths({unit.path()});
    const std::string saved = dir.file("three.gpx");
    dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
    transfer(GPSDialog->WayPointOpt);
    ASSERT_TRUE(loaded(saved));
    unit.finish();
    EXPECT_EQ(prompts(), std::vector<std::string>{"The GPS transfer ended early: 3 of 7 waypoints arrived."});
    EXPECT_EQ(apptest::readSavedGpx(saved).waypoints, (std::vector<std::string>{"SADDLE", "CREEK", "PASS"}));
}

// A Magellan unit announces no count: it sends until its END. Its cable is pulled after 10 of its
// 20 track points or waypoints; the 10 are saved, and the user is told once.
TEST_F(TransferEndings, AMagellanDownloadCutShortIsSavedWithEveryRecordThatArrived)
{
    mapwright::GPSType = mapwright::kMagellan;
    mapwright::GPSBaud = mapwright::kBaud9600;
    constexpr int kHeld = 20, kArrived = 10;
    struct Case {
        const char* what;
        bool tracks;
        const char* said;
    };
    const Case cases[] = {
        {"track points", true, "The GPS transfer ended early: 10 track points arrived."},
        {"waypoints", false, "The GPS transfer ended early: 10 waypoints arrived."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->clear();
        terrakit::testing::FakeMagellanUnit unit;
        std::vector<std::string>& held = c.tracks ? unit.trackLog : unit.waypoints;
        for (int i = 0; i < kHeld; ++i) {
            const std::string minutes = std::to_string(10 + i);
            held.push_back(c.tracks
                    ? "$PMGNTRK,4001." + minutes + "0,N,10518.000,W,01650,M,0930" + minutes + ".00,A,,050710"
                    : "$PMGNWPL,4001." + minutes + "0,N,10518.000,W,01650,M,MARK" + minutes + ",,a");
        }
        unit.hangUpBefore = kArrived;
        unit.start();
        serial::setSerialPortPaths({unit.path()});
        const std::string saved = dir.file(std::string("magellan-") + (c.tracks ? "track" : "marks") + ".gpx");
        dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
        transfer(c.tracks ? GPSDialog->TrackOpt : GPSDialog->WayPointOpt);
        ASSERT_TRUE(loaded(saved));
        unit.finish();
        EXPECT_EQ(prompts(), std::vector<std::string>{c.said});
        const apptest::SavedGpx gpx = apptest::readSavedGpx(saved);
        if (c.tracks) {
            ASSERT_EQ(gpx.tracks.size(), 1u);
            EXPECT_EQ(gpx.tracks[0].points, kArrived);
        } else {
            ASSERT_EQ(gpx.waypoints.size(), static_cast<size_t>(kArrived));
            EXPECT_EQ(gpx.waypoints.front(), "MARK10");
            EXPECT_EQ(gpx.waypoints.back(), "MARK19");
        }
    }
}

// No unit on the port, a Garmin volume mounted: its waypoints are downloaded, and the user reads
// that the volume served before the save dialog, after which the window closes.
TEST_F(TransferEndings, TheVolumeNoteShowsBeforeTheSaveDialog)
{
    const std::string media = dir.file("media");
    std::filesystem::create_directories(media + "/EDGE/Garmin/GPX");
    testing_support::writeFile(media + "/EDGE/Garmin/GPX/marks.gpx",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<wpt lat=\"40.0\" lon=\"-105.3\"><name>SADDLE</name></wpt>\n"
        "</gpx>\n");
    terrakit::setRemovableMountRoots({media});
    serial::setSerialPortPaths({dir.file("no-receiver")});
    auto watch = std::make_shared<SaveDialogWatch>(*boxes);
    forms::SetDialogService(watch);
    const std::string saved = dir.file("from-volume.gpx");
    watch->files.push_back(forms::FileAnswer{{saved}, 1});
    transfer(GPSDialog->WayPointOpt);
    terrakit::setRemovableMountRoots({});
    ASSERT_TRUE(loaded(saved));
    const std::string note = "No Garmin unit on port 1: a Garmin volume was used instead.";
    EXPECT_EQ(prompts(), std::vector<std::string>{note});
    EXPECT_EQ(watch->boxesBeforeSave, std::vector<size_t>{1}) << "the note came before the save dialog";
    EXPECT_EQ(apptest::readSavedGpx(saved).waypoints, std::vector<std::string>{"SADDLE"});
}

// A device that is there but no serial port: the message names the port, the device and why it
// could not be opened, for a Garmin unit and a Magellan alike, and says nothing of USB drivers.
TEST_F(TransferEndings, ADeviceThatIsNoSerialPortIsNamedWithTheReason)
{
    const std::string noPort = "/dev/null";
    std::filesystem::create_directories(dir.file("no-media"));
    terrakit::setRemovableMountRoots({dir.file("no-media")});
    serial::setSerialPortPaths({noPort});
    for (int kind : {mapwright::kGarminSerial, mapwright::kMagellan}) {
        SCOPED_TRACE(kind);
        boxes->clear();
        mapwright::GPSType = static_cast<int16_t>(kind);
        transfer(GPSDialog->WayPointOpt);
        EXPECT_EQ(prompts(),
            std::vector<std::string>{
                "Error initializing COM port 1 (/dev/null): Inappropriate ioctl for device.  Check "
                "that the GPS is on this port and that no other program is using it."});
        forms::Unload(*GPSDialog);
    }
    terrakit::setRemovableMountRoots({});
}

} // namespace apptest::gps::transfer_endings_test
