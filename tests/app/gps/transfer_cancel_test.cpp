// A transfer the user cancels changes nothing: the unit sends 4 of the 12 records it announced
// and waits; the user presses Cancel or Escape in the transfer window. Tracks or waypoints, into
// a new file or into a loaded one: no message, no save dialog, no merge dialog, the loaded file
// as it was and not marked changed, and nothing downloaded left behind.
#include <QImage>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "tests/app/gps/gps_engine_fixture.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/gps/frmDLtrack.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/gps_choices.h"
#include "app/gps/receiver_jobs.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"

namespace apptest::gps::transfer_cancel_test {

using mapwright::GPSDialog;
using terrakit::testing::FakeGarminReceiver;

constexpr int64_t kMorning = 1'278'324'000; // 2010-07-05 10:00 UTC
constexpr int kAnnounced = 12;
constexpr int kSentBeforeCancel = 4;

// The file the user had loaded: one track of three points and two waypoints.
constexpr const char* kLoadedGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"40.01\" lon=\"-105.31\"><name>SPRING</name></wpt>\n"
    "<wpt lat=\"40.02\" lon=\"-105.32\"><name>SADDLE</name></wpt>\n"
    "<trk><name>min60</name><trkseg>\n"
    "<trkpt lat=\"40.0\" lon=\"-105.3\"><ele>1600</ele><time>2010-07-04T10:00:00Z</time></trkpt>\n"
    "<trkpt lat=\"40.001\" lon=\"-105.301\"><ele>1610</ele><time>2010-07-04T10:01:00Z</time></trkpt>\n"
    "<trkpt lat=\"40.002\" lon=\"-105.302\"><ele>1620</ele><time>2010-07-04T10:02:00Z</time></trkpt>\n"
    "</trkseg></trk>\n</gpx>\n";

enum class Data { Tracks, Waypoints };
enum class Target { NewFile, LoadedFile };
enum class Stop { CancelButton, EscapeKey };

struct Case {
    const char* what;
    Data data;
    Target target;
    Stop stop;
};

class TransferCancel : public GpsOnTheEngine {
protected:
    void SetUp() override
    {
        GpsOnTheEngine::SetUp();
        startOnGarminSerial(1);
    }
    void TearDown() override
    {
        released_ = true;
        GpsOnTheEngine::TearDown();
    }

    // A unit that announces 12 records, sends 4 and then waits until the test lets it go on
    // (it then only acknowledges what it is sent). Its track records are two tracks begun, so
    // that one is finished and one under way when the user stops.
    void playSlowUnit(FakeGarminReceiver& unit, Data data)
    {
        unit.answerProductQuery("Test Unit", {"A100", "D108", "A301", "D301"});
        unit.expect(kCommand).send(kRecords, {kAnnounced, 0});
        if (data == Data::Tracks) {
            unit.send(kTrackHeader, trackHeader("MORNING"));
            unit.send(kTrackPoint, trackPoint(40.1, -105.3, kMorning, 1650, true));
            unit.send(kTrackPoint, trackPoint(40.101, -105.3, kMorning + 60, 1655, false));
            unit.send(kTrackHeader, trackHeader("NOON"));
        } else {
            for (const char* name : {"WP00", "WP01", "WP02", "WP03"})
                unit.send(kWaypointRecord, newerWaypointRecord(name, 40.2, -105.2));
        }
        holdThenStart(unit);
    }
    // The unit, its records queued, then waits until the test lets it go on (it then only
    // acknowledges what it is sent); started on port 1.
    void holdThenStart(FakeGarminReceiver& unit)
    {
        unit.then([this] {
            waiting_ = true;
            // Bounded: a test that fails early still ends.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatientMs);
            while (!released_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        unit.start();
        serial::setSerialPortPaths({unit.path()});
    }

    static int jobProgress() { return static_cast<int>(mapwright::CallControl("getXferProgress")); }

    std::atomic<bool> waiting_{false};
    std::atomic<bool> released_{false};
};

TEST_F(TransferCancel, ACancelledDownloadChangesNothingAndSaysNothing)
{
    const std::string loadedPath = dir.file("min60.gpx");
    testing_support::writeFile(loadedPath, kLoadedGpx);
    ASSERT_EQ(
        mapwright::CallControl("addTrack", {mapwright::TextArg(loadedPath), mapwright::I2Arg(0), mapwright::I2Arg(0)}),
        0);
    ASSERT_TRUE(loaded(loadedPath));
    const apptest::SavedGpx before = apptest::readSavedGpx(loadedPath);
    ASSERT_EQ(before.tracks.size(), 1u);
    ASSERT_EQ(before.waypoints.size(), 2u);

    const Case cases[] = {
        {"waypoints into a new file, Cancel", Data::Waypoints, Target::NewFile, Stop::CancelButton},
        {"waypoints into the loaded file, Escape", Data::Waypoints, Target::LoadedFile, Stop::EscapeKey},
        {"tracks into a new file, Escape", Data::Tracks, Target::NewFile, Stop::EscapeKey},
        {"tracks into the loaded file, Cancel", Data::Tracks, Target::LoadedFile, Stop::CancelButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->clear();
        dialogs->fileRequests.clear();
        waiting_ = false;
        released_ = false;
        FakeGarminReceiver unit;
        playSlowUnit(unit, c.data);

        mapwright::GPSxfer_Click();
        mapwright::GPSDialogForm& dialog = *GPSDialog;
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));
        forms::OptionButton& option = c.data == Data::Tracks ? dialog.TrackOpt : dialog.WayPointOpt;
        testinput::click(option.widget());
        ASSERT_TRUE(option.Value());
        if (c.target == Target::LoadedFile) {
            dialog.LayerCombo.SetFocus();
            // "-New File-" first, then the loaded file.
            QTest::keyClick(dialog.LayerCombo.widget(), Qt::Key_Down);
            ASSERT_EQ(dialog.hiddenfilenames.Text(), loadedPath);
        }
        testinput::click(dialog.OKButton.widget());
        ASSERT_TRUE(forms_test::pumpUntil([this] { return waiting_.load(); }, kPatientMs))
            << "the unit sent 4 of its 12 records";
        if (c.stop == Stop::CancelButton) {
            testinput::click(dialog.CancelButton.widget());
        } else {
            dialog.LayerCombo.SetFocus();
            QTest::keyClick(dialog.LayerCombo.widget(), Qt::Key_Escape);
        }
        EXPECT_FALSE(GPSDialog.loaded()) << "the window closed";
        ASSERT_TRUE(forms_test::pumpUntil(
            [] {
                const int p = jobProgress();
                return p < 0 || p >= mapwright::kTransferDone;
            },
            kPatientMs));
        EXPECT_LT(jobProgress(), 0) << "the job ended as stopped, not as done";
        released_ = true;
        unit.finish();

        EXPECT_EQ(prompts(), std::vector<std::string>{}) << "a cancel is no failure: nothing is said";
        EXPECT_TRUE(dialogs->fileRequests.empty()) << "no save dialog";
        EXPECT_FALSE(forms::IsFormLoaded(mapwright::frmDLtrack)) << "no merge dialog";
        EXPECT_EQ(mapwright::LayerCount, 1) << "nothing new loaded";

        const int index = mapwright::FindLayerIndex(loadedPath);
        ASSERT_GE(index, 0);
        EXPECT_FALSE(mapwright::Layers[static_cast<size_t>(index)].Modified);
        // Written by the program as it holds the file now.
        ASSERT_EQ(mapwright::SaveLayer(loadedPath, ""), 0);
        const apptest::SavedGpx now = apptest::readSavedGpx(loadedPath);
        EXPECT_EQ(now.tracks, before.tracks);
        EXPECT_EQ(now.trackNames, before.trackNames);
        EXPECT_EQ(now.waypoints, before.waypoints);

        // What the engine holds of the download, as the merge dialog would list it: nothing.
        mapwright::SendDownloadedTracksCommand(mapwright::DownloadedTracks::List);
        if (forms::IsFormLoaded(mapwright::frmDLtrack)) {
            EXPECT_EQ(mapwright::frmDLtrack->dlTracks.ListItems.Count(), 0);
            forms::Unload(*mapwright::frmDLtrack);
        }
    }
}

namespace {

// The pixels of the map in the colour a download's points are drawn in (the first of the
// colour table, red), blended as the map draws them over its light ground.
int pixelsOfTheDownload(const QImage& frame)
{
    constexpr int kLeastRed = 150, kMostGreenOrBlue = 90;
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() >= kLeastRed && c.green() <= kMostGreenOrBlue && c.blue() <= kMostGreenOrBlue)
                ++count;
        }
    return count;
}

} // namespace

// The points of a track download under way are drawn on the map as they arrive (the map follows
// them); Cancel takes them off the map at once, not at whatever next draws it.
TEST_F(TransferCancel, ACancelledTrackDownloadLeavesNoPointOfItOnTheMap)
{
    constexpr int kPointsBeforeCancel = 8;
    constexpr int kFewestDrawnPixels = 100;
    constexpr float kStreetZoom = 5;
    mapwright::CallControl("SetZoom", {mapwright::R4Arg(kStreetZoom)});
    const QImage& map = mapwright::MainWindow()->GPS.Frame();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return !map.isNull(); }));
    ASSERT_EQ(pixelsOfTheDownload(map), 0);
    FakeGarminReceiver unit;
    unit.answerProductQuery("Test Unit", {"A100", "D108", "A301", "D301"});
    unit.expect(kCommand).send(kRecords, {kAnnounced, 0});
    unit.send(kTrackHeader, trackHeader("MORNING"));
    for (int i = 0; i < kPointsBeforeCancel; ++i)
        unit.send(kTrackPoint, trackPoint(40.1 + i * 0.002, -105.3 + i * 0.002, kMorning + i * 60, 1650, i == 0));
    holdThenStart(unit);

    mapwright::GPSxfer_Click();
    mapwright::GPSDialogForm& dialog = *GPSDialog;
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));
    testinput::click(dialog.TrackOpt.widget());
    testinput::click(dialog.OKButton.widget());
    ASSERT_TRUE(forms_test::pumpUntil([this] { return waiting_.load(); }, kPatientMs)) << "the unit sent its points";
    const bool drawn =
        forms_test::pumpUntil([&] { return pixelsOfTheDownload(map) >= kFewestDrawnPixels; }, kPatientMs);
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    map.save(QString::fromStdString((keep ? keep : dir.path()) + "/download_under_way.png"));
    ASSERT_TRUE(drawn) << "the points that arrived are drawn: " << pixelsOfTheDownload(map) << " pixels";

    // Read as the click returns: whatever else comes to draw the map later (a note's timer, the
    // user's next move) does not count.
    testinput::click(dialog.CancelButton.widget());
    map.save(QString::fromStdString((keep ? keep : dir.path()) + "/download_cancelled.png"));
    EXPECT_EQ(pixelsOfTheDownload(map), 0) << "pixels of the download left on the map";
    released_ = true;
    unit.finish();
    EXPECT_EQ(prompts(), std::vector<std::string>{});
}

} // namespace apptest::gps::transfer_cancel_test
