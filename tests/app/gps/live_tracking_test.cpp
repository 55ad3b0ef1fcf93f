// The live tracking window against the recording control: a fix in its boxes, the receiver
// choices it opens with and stores, typed ports and rates, the port list naming the devices
// plugged in now, and the download layer at Stop. The ports 1 to 20 stand for receivers on
// pseudo-terminals, the numbers above them for no device.
#include <QLocale>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

#include "tests/app/gps/plugged_ports.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/typed_keys.h"

#include "app/gps/frmDLtrack.h"
#include "app/gps/frmLive.h"
#include "app/gps/gps_choices.h"
#include "app/main/main_menus.h"
#include "app/shell/settings_vars.h"

namespace {

using apptest::callsTo;
using mapwright::frmLive;

// The boundary the typed-port rows lean on: "20" still starts a job, while COM21 lies inside the
// accepted range 1 to 32 but has no device, so it gets a different message from COM99.
constexpr int kPortsWithDevice = 20;

// Each test gets its own instance, so the locale saved in the member below is the one in force
// before that test's body runs. The windows, the global settings and the serial search list are
// shared by the whole process, which is why TearDown puts back what the tests here change.
class LiveTracking : public apptest::LoadedFiles {
protected:
    void SetUp() override
    {
        LoadedFiles::SetUp();
        // Built here and not with the fixture object, so the search list is swapped only once the
        // base set-up is through. The constructor keeps the list it finds and puts it back when
        // destroyed.
        ports_.emplace(kPortsWithDevice);
    }
    void TearDown() override
    {
        // The default locale is process-wide and one test switches it to German; left so, later
        // tests would read typed numbers with a decimal comma.
        QLocale::setDefault(savedLocale_);
        mapwright::CoordinateType = 1;
        LoadedFiles::TearDown();
        // Last on purpose: the pseudo-terminals and the replaced search list outlive the base
        // class's tear-down, and resetting the optional restores the earlier list.
        ports_.reset();
    }
    // ReturnLive as the control fires it.
    void fix(double north, double east, int zone, float elev, float epe, float ve, float vn, float vu, int sats)
    {
        // The thirteen arguments go by position and by type. Only the ones with a parameter vary;
        // the 3, the two zeros after the error estimate and the empty text are fixed. East
        // velocity comes before north, as in the parameter list.
        apptest::raise(9,
            {com::Variant::fromR8(north), com::Variant::fromR8(east), com::Variant::fromI2(static_cast<int16_t>(zone)),
                com::Variant::fromR4(elev), com::Variant::fromI2(3), com::Variant::fromR4(epe), com::Variant::fromR4(0),
                com::Variant::fromR4(0), com::Variant::fromR4(ve), com::Variant::fromR4(vn), com::Variant::fromR4(vu),
                apptest::bstr(""), com::Variant::fromI2(static_cast<int16_t>(sats))});
    }
    QLocale savedLocale_;
    std::optional<apptest::ReceiverPorts> ports_;
};

// Four fixes in a row on one window, because several checks are about what a later fix leaves
// standing from an earlier one.
TEST_F(LiveTracking, AFixFillsTheBoxesAndTheSpecialValuesShowAsWords)
{
    mapwright::frmMainForm* main = start();
    // Set before the window opens, since the captions and the zone box depend on it: 0 gives
    // Northing with a zone, 1 gives Latitude without one.
    mapwright::CoordinateType = 0;
    main->menus()[mapwright::MenuId::mnuTrack].action()->trigger();
    EXPECT_EQ(frmLive->Caption(), "Real Time GPS Tracking");
    EXPECT_EQ(frmLive->ylabel.Caption(), "Northing");
    EXPECT_TRUE(frmLive->zone.Visible());
    // With all velocities zero there is no heading to work out, and the direction box is expected
    // to read North.
    fix(4429384.5, 482131.25, 13, 1650, 12, 0, 0, 0, 7);
    EXPECT_EQ(frmLive->northing.Text(), "4429384.5");
    EXPECT_EQ(frmLive->easting.Text(), "482131.25");
    EXPECT_EQ(frmLive->zone.Text(), "13");
    EXPECT_EQ(frmLive->sats.Text(), "7");
    EXPECT_EQ(frmLive->direction.Text(), "North");
    // Kept for comparison after the next fix; its wording is not pinned here, only that there is
    // one.
    const std::string firstError = frmLive->error.Text();
    EXPECT_FALSE(firstError.empty());

    // Two special values at once: an error estimate of 0 means none was given, and a satellite
    // count of -1 shows as N/A. The position is still good and must be updated.
    fix(4429390, 482140, 13, 1650, 0, 3, -3, 0, -1);
    EXPECT_EQ(frmLive->sats.Text(), "N/A");
    EXPECT_EQ(frmLive->northing.Text(), "4429390");
    EXPECT_EQ(frmLive->error.Text(), firstError) << "no estimate keeps the last one";
    EXPECT_EQ(frmLive->direction.Text(), "SouthEast");
    // 3 m/s east and 3 m/s south: 4.24 m/s.
    EXPECT_EQ(frmLive->speed.Text(), "9.5 mph");

    // An estimate of 1000 with no satellites replaces both coordinates by words, yet the direction
    // still follows the velocity: 0 east and -2 north is South.
    fix(4429390, 482140, 13, 1650, 1000, 0, -2, 0, 0);
    EXPECT_EQ(frmLive->northing.Text(), "No fix");
    EXPECT_EQ(frmLive->easting.Text(), "No fix");
    EXPECT_EQ(frmLive->error.Text(), "Huge");
    EXPECT_EQ(frmLive->direction.Text(), "South");

    // A position of -1, -1 in zone -1 reports failed readings instead of a fix. The last argument
    // is then the number of readings, 5, which belongs in the message and not in the satellite
    // box.
    fix(-1, -1, -1, 0, 0, 0, 0, 0, 5);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Unable to read from GPS for 5 readings, check connection.");
    EXPECT_EQ(frmLive->sats.Text(), "0") << "the boxes keep the last fix";
}

TEST_F(LiveTracking, LatitudeAndLongitudeLeaveTheZoneAlone)
{
    start();
    mapwright::CoordinateType = 1;
    mapwright::mnuTrack_Click();
    EXPECT_EQ(frmLive->ylabel.Caption(), "Latitude");
    EXPECT_FALSE(frmLive->zone.Visible());
    // A marker text: the zone box is hidden in this mode, and a fix that wrote -1 or an empty text
    // into it would show up here.
    frmLive->zone.Text("untouched");
    // The signs choose the letters: 40.0125 is north, -105.25 is west. Only the letters are looked
    // for, so the degree format may change without breaking this.
    fix(40.0125, -105.25, -1, 1650, 5, 1, 0, 0, 8);
    EXPECT_EQ(frmLive->zone.Text(), "untouched");
    EXPECT_NE(frmLive->northing.Text().find("N"), std::string::npos);
    EXPECT_NE(frmLive->easting.Text().find("W"), std::string::npos);
}

// One window is carried through five starts, so each step begins with the box contents the
// previous one left. StartStop_Click toggles, so every successful start is paired with a stop
// before the next try.
TEST_F(LiveTracking, StoredPortAndBaudAreShownAndTypedOnesReadInTheUsersSyntax)
{
    start();
    mapwright::GPSType = 1;
    mapwright::GPSPort = 20;
    mapwright::GPSBaud = 6;
    mapwright::mnuTrack_Click();
    EXPECT_EQ(frmLive->GPSCombo.Text(), "NMEA/Magellan");
    EXPECT_EQ(frmLive->GPSPort.Text(), "20");
    EXPECT_EQ(frmLive->BaudCombo.Text(), "115200");

    apptest::resetRecordingControl();
    frmLive->StartStop_Click();
    auto jobs = callsTo("gpsComm");
    ASSERT_EQ(jobs.size(), 1u);
    // The second argument is the port and the fourth the baud code, not the rate: 115200 goes out
    // as 6, and 19200 further down as 4.
    EXPECT_EQ(jobs[0].args, (std::vector<std::string>{"4", "20", "1", "6", "", "-1", "0", "0"}));
    EXPECT_TRUE(frmLive->tracking());
    frmLive->StartStop_Click();
    EXPECT_FALSE(frmLive->tracking());

    // In German the comma is the decimal sign, so "12,0" is port 12. Read as a digit separator it
    // would be 120, outside the range.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    frmLive->GPSPort.Text("12,0");
    frmLive->BaudCombo.Text("19200");
    apptest::resetRecordingControl();
    frmLive->StartStop_Click();
    jobs = callsTo("gpsComm");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].args[1], "12");
    EXPECT_EQ(jobs[0].args[3], "4");
    frmLive->StartStop_Click();

    frmLive->GPSPort.Text("serial");
    apptest::resetRecordingControl();
    boxes->clear();
    frmLive->StartStop_Click();
    EXPECT_TRUE(callsTo("gpsComm").empty()) << "no port 0 for a text";
    EXPECT_FALSE(frmLive->tracking());
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, apptest::kGpsPortRefused);

    // Rows count from 0, so index 3 is port 4. A good port is needed here so that the refusal can
    // come only from the baud text.
    frmLive->GPSPort.ListIndex(3);
    frmLive->BaudCombo.Text("fast");
    boxes->clear();
    frmLive->StartStop_Click();
    EXPECT_TRUE(callsTo("gpsComm").empty()) << "no baud code -1";
    ASSERT_EQ(boxes->asked().size(), 1u);

    frmLive->GPSPort.Text("serial");
    // Closing is what stores the choices, with both boxes now holding words. The earlier job at
    // 19200 did not store its rate either: the setting is still 6.
    forms::Unload(*frmLive);
    EXPECT_EQ(mapwright::GPSPort, 4) << "the port last picked stays; a text is not stored as port 0";
    EXPECT_EQ(mapwright::GPSBaud, 6) << "nor as baud code -1";
}

// What a user types into the port and baud boxes over the stored COM3 and the NMEA receiver's
// 4800: Start starts on the port and rate they name or a message says why not, and closing the
// window stores what they name, nothing for what names no port or rate. Read back from the
// settings file with an INI reader.
TEST_F(LiveTracking, TypedPortsAndRatesStartOrSayWhyAndAreStoredWhenTheyNameOne)
{
    start();
    // Port 21 is a valid number, so the refusal has to speak of the missing device and not of the
    // range.
    const std::string noDevice = "Error initializing COM port 21: there is no device on that port.  Check that the "
                                 "GPS is connected and turned on, and choose the port it is on.";
    // One typed pair and its outcome. An empty `started` means no job may reach the control; an
    // empty `message` means no message box at all.
    struct Row {
        const char* port;
        const char* baud;
        int startStatus; // getXferProgress right after the job is handed over
        std::optional<std::pair<std::string, std::string>> started; // the job's port and baud code
        std::string message;
        int storedPort, storedBaud;
    };
    // Port and rate are stored independently: COM2 at 1234 stores port 2 and keeps code 1, while
    // 33 at 9600 keeps port 3 and stores code 2. A port without a device, or one that fails to
    // open, is stored all the same.
    const Row rows[] = {
        {"COM1", "19200", 0, {{"1", "4"}}, "", 1, 4},
        {"20", "115200", 0, {{"20", "6"}}, "", 20, 6},
        {"COM2", "1234", 0, std::nullopt, mapwright::BaudRefusedMessage(), 2, 1},
        {"COM99", "4800", 0, std::nullopt, apptest::kGpsPortRefused, 3, 1},
        {"33", "9600", 0, std::nullopt, apptest::kGpsPortRefused, 3, 2},
        {"COM21", "4800", 0, std::nullopt, noDevice, 21, 1},
        {"COM5", "4800", -2, {{"5", "1"}},
            "Error initializing COM port 5 (" + serial::serialDevicePath(5) +
                "), check for other programs using port and that the device is connected and turned on.",
            5, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.port) + " at " + row.baud);
        // Set again for every row, because closing the window in the previous round overwrote
        // them.
        mapwright::GPSType = mapwright::kMagellan;
        mapwright::GPSPort = 3;
        mapwright::GPSBaud = mapwright::kBaud4800;
        mapwright::mnuTrack_Click();
        ASSERT_EQ(frmLive->GPSPort.Text(), "COM3");
        apptest::typeOver(frmLive->GPSPort, row.port);
        apptest::typeOver(frmLive->BaudCombo, row.baud);
        apptest::resetRecordingControl();
        // Scripted before the click, since Start asks for the progress as soon as it has handed
        // over the job.
        apptest::scriptAnswer("getXferProgress", row.startStatus);
        boxes->clear();
        QTest::mouseClick(frmLive->StartStop.widget(), Qt::LeftButton);

        const auto jobs = callsTo("gpsComm");
        if (row.started) {
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(jobs[0].args[1], row.started->first);
            EXPECT_EQ(jobs[0].args[3], row.started->second);
        } else {
            EXPECT_EQ(jobs.size(), 0u) << "started on port " << (jobs.empty() ? "" : jobs[0].args[1]);
        }
        std::vector<std::string> prompts;
        for (const auto& asked : boxes->asked())
            prompts.push_back(asked.prompt);
        // The whole list is compared, so a second message after the expected one fails too.
        EXPECT_EQ(prompts, row.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.message});
        // The COM5 row hands over a job but gets -2, so a job alone does not mean the window is
        // tracking.
        const bool tracks = row.started && row.startStatus >= 0;
        EXPECT_EQ(frmLive->tracking(), tracks);
        // The button toggles: clicked when not tracking, it would start a new job instead of
        // stopping one.
        if (tracks)
            QTest::mouseClick(frmLive->StartStop.widget(), Qt::LeftButton);

        forms::Unload(*frmLive);
        // Must follow the unload, which moves the boxes' values into the settings that are written
        // here.
        ASSERT_TRUE(mapwright::SaveSettings());
        QSettings ini(QString::fromStdString(iniPath), QSettings::IniFormat);
        EXPECT_EQ(ini.value("Settings/GPSPort").toInt(), row.storedPort);
        EXPECT_EQ(ini.value("Settings/GPSBaud").toInt(), row.storedBaud);
    }
}

// The same Stop is tried twice, with the merge dialog open and then closed; only the second may
// send requestDLTracks.
TEST_F(LiveTracking, StoppingLeavesTheDownloadLayerWhileTheMergeDialogShowsIt)
{
    start();
    mapwright::mnuTrack_Click();
    // This kind cannot be recorded from the window: choosing it clears the record box and disables
    // it.
    frmLive->GPSCombo.Text("Garmin Astro (tracks)");
    EXPECT_EQ(frmLive->recordcheck.Value(), forms::vbUnchecked);
    EXPECT_FALSE(frmLive->recordcheck.Enabled());
    frmLive->StartStop_Click();
    EXPECT_TRUE(frmLive->astroProgress.Visible());
    mapwright::frmDLtrack->Show();
    apptest::resetRecordingControl();
    frmLive->StartStop_Click();
    EXPECT_TRUE(callsTo("requestDLTracks").empty());

    forms::Unload(*mapwright::frmDLtrack);
    frmLive->StartStop_Click();
    // Placed between Start and Stop so that the single call counted below can come only from Stop.
    apptest::resetRecordingControl();
    frmLive->StartStop_Click();
    const auto discards = callsTo("requestDLTracks");
    ASSERT_EQ(discards.size(), 1u);
    EXPECT_EQ(discards[0].args[0], "6");
}

TEST_F(LiveTracking, ThePollStopsOnAFailureWithItsMessage)
{
    start();
    mapwright::mnuTrack_Click();
    frmLive->StartStop_Click();
    // A progress that is not negative lets the poll go on to ask for one position. The timer's
    // handler is called directly, so nothing waits for real time.
    apptest::scriptAnswer("getXferProgress", 50);
    apptest::resetRecordingControl();
    frmLive->Timer1_Timer();
    EXPECT_EQ(callsTo("requestLivePos").size(), 1u);
    apptest::scriptAnswer("getXferProgress", -2);
    frmLive->Timer1_Timer();
    EXPECT_FALSE(frmLive->tracking());
    EXPECT_EQ(frmLive->StartStop.Caption(), "Start Tracking");
    EXPECT_TRUE(frmLive->recordcheck.Enabled()) << "stopped as Stop leaves the window";
    ASSERT_EQ(boxes->asked().size(), 1u);
    // The same text as a failure right at Start gives, built from the stored port so that it holds
    // whatever the default is.
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Error initializing COM port " + std::to_string(mapwright::GPSPort) + " (" +
            serial::serialDevicePath(mapwright::GPSPort) +
            "), check for other programs using port and that the device is connected and turned on.");
}

// A receiver plugged in while the window is open: the port list names it when the user drops it
// down; unplugged while the window stands behind the main window, the list names none once the
// window is brought back from the GPS menu. The box shows the port's number alone throughout.
TEST_F(LiveTracking, ThePortListNamesTheDevicesPluggedInNow)
{
    // Port 1 makes the box open on the first row, the one the helper watches.
    mapwright::GPSType = 1;
    mapwright::GPSPort = 1;
    // The helper replaces the search list by this folder alone, so the twenty pseudo-terminals do
    // not count here. The window and its list are passed as functions because they are looked up
    // again at each use, after the menu has opened the window.
    apptest::expectThePortListNamesTheDevicesPluggedInNow(dir.file("serial-by-id"), *start(),
        {[] { mapwright::mnuTrack_Click(); }, []() -> forms::Form& { return *frmLive; },
            []() -> forms::ComboBox& { return frmLive->GPSPort; }, "COM1"});
}

} // namespace
