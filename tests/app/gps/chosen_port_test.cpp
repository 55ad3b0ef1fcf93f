// A port number stands for the n-th serial device found, so a USB serial adapter plugged in takes
// the numbers of the built-in ports listed after it. The user picks port 1 as the transfer window
// names it ("1 (.../ttyS0)", the unit there); then the adapter appears. Begin says that the
// devices changed and transfers with the device the user chose, on its new number. Live tracking
// starts on its box's port after the same check.
#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#include "terrakit/formats/nmea_sentence.h"

#include "tests/app/gps/gps_engine_fixture.h"
#include "tests/app/support/modal_answer.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/app/support/tab_click.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"
#include "tests/terrakit/devices/fake_magellan_unit.h"

#include "app/gps/frmGPSDialog.h"
#include "app/gps/frmLive.h"
#include "app/gps/gps_choices.h"
#include "app/main/main_menus.h"
#include "app/options/frmOptions.h"
#include "app/shell/settings_vars.h"

namespace apptest::gps::chosen_port_test {

using mapwright::GPSDialog;
using terrakit::testing::FakeGarminReceiver;
using terrakit::testing::FakeMagellanUnit;

// Row `row` of a port list picked from its drop-down as the user does it; the row's caption.
std::string pickFromDropDown(forms::ComboBox& ports, int row)
{
    auto* list = static_cast<QComboBox*>(ports.widget());
    EXPECT_TRUE(forms_test::pumpUntil([&] { return list->isVisible(); }));
    testinput::click(list, QPoint(list->width() - 6, list->height() / 2));
    EXPECT_TRUE(forms_test::pumpUntil([&] { return list->view()->isVisible(); }));
    QAbstractItemView* rows = list->view();
    const std::string caption = rows->model()->index(row, 0).data().toString().toStdString();
    QTest::keyClick(rows, Qt::Key_Home);
    for (int down = 0; down < row; ++down)
        QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_TRUE(forms_test::pumpUntil([&] { return !rows->isVisible(); }));
    return caption;
}

class ChosenPort : public GpsOnTheEngine {
protected:
    void SetUp() override
    {
        GpsOnTheEngine::SetUp();
        startOnGarminSerial(3);
        byId = dir.file("dev/serial/by-id");
        builtIn = dir.file("dev/ttyS0");
        std::filesystem::create_directories(byId);
        // The default list's order: adapters by id first, then the built-in ports.
        serial::setSerialPortPaths({byId + "/*", dir.file("dev/ttyS*")});
    }
    // The transfer window's configuration unfolded and port row `row` picked from its
    // drop-down, as the user does it.
    void pickPortRow(int row)
    {
        mapwright::GPSxfer_Click();
        mapwright::GPSDialogForm& dialog = *GPSDialog;
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));
        testinput::click(dialog.cmdShowConfig.widget());
        EXPECT_EQ(pickFromDropDown(dialog.PortCombo, row), std::to_string(row + 1) + " (" + builtIn + ")")
            << "the row names its device";
        EXPECT_EQ(dialog.PortCombo.Text(), std::to_string(row + 1));
        testinput::click(dialog.WayPointOpt.widget());
    }
    // A started unit on the built-in port, chosen as port 1 in the transfer window's list.
    void chooseBuiltInPortOf(FakeGarminReceiver& unit)
    {
        unit.start();
        std::filesystem::create_symlink(unit.path(), builtIn);
        pickPortRow(0);
        ASSERT_EQ(mapwright::GPSPortDevice, builtIn);
    }
    // A USB serial adapter plugged in, listed before the built-in ports, with a unit behind it
    // that sends one waypoint, SADDLE; the adapter's device.
    std::string plugInAdapterWithSaddle(FakeGarminReceiver& adapter)
    {
        adapter.answerProductQuery("Test Unit", {"A100", "D108"});
        adapter.expect(kCommand).send(kRecords, {1, 0});
        adapter.send(kWaypointRecord, newerWaypointRecord("SADDLE", 40.0125, -105.25));
        adapter.send(kTransferDone, {7, 0});
        adapter.start();
        const std::string plugged = byId + "/usb-Adapter-if00-port0";
        std::filesystem::create_symlink(adapter.path(), plugged);
        return plugged;
    }

    std::string byId, builtIn;
};

// Live tracking on an NMEA unit: the streamer behind each device sends a fix of its own latitude,
// so the latitude shown says which device the window opened.
class ChosenPortForLive : public ChosenPort {
protected:
    void SetUp() override
    {
        ChosenPort::SetUp();
        mapwright::CoordinateType = kDecimalDegrees;
        mapwright::GPSType = mapwright::kMagellan;
        mapwright::GPSBaud = mapwright::kBaud4800;
    }
    void TearDown() override
    {
        if (forms::IsFormLoaded(mapwright::frmLive))
            forms::Unload(*mapwright::frmLive);
        mapwright::CallControl("mergeFunc", {mapwright::I2Arg(5), mapwright::TextArg("")});
        mapwright::CoordinateType = 1;
        ChosenPort::TearDown();
    }
    static void streamLatitude(FakeMagellanUnit& unit, const std::string& degreesMinutes)
    {
        unit.write(
            terrakit::nmeaFramed("$GPGGA,093512.00," + degreesMinutes + ",N,10518.000,W,1,08,0.9,1650.0,M,0.0,M,,"));
        unit.start();
    }
    // The window opened from the GPS menu and port row `row` picked from its drop-down.
    void pickLivePortRow(int row)
    {
        mapwright::mnuTrack_Click();
        mapwright::frmLiveForm& live = *mapwright::frmLive;
        ASSERT_TRUE(QTest::qWaitForWindowActive(live.window()));
        EXPECT_EQ(pickFromDropDown(live.GPSPort, row), "COM" + std::to_string(row + 1) + " (" + builtIn + ")");
        EXPECT_EQ(live.GPSPort.Text(), "COM" + std::to_string(row + 1));
    }
    // Start pressed; the latitude the window shows once a fix came, then Stop pressed.
    std::string latitudeTracked()
    {
        mapwright::frmLiveForm& live = *mapwright::frmLive;
        testinput::click(live.StartStop.widget());
        EXPECT_TRUE(live.tracking());
        forms_test::pumpUntil([&] { return !live.northing.Text().empty(); }, kPatientMs);
        const std::string shown = live.northing.Text();
        if (live.tracking())
            testinput::click(live.StartStop.widget());
        return shown;
    }
    static constexpr int kDecimalDegrees = 4;
    static constexpr const char* kChosenUnitAt = "4001.000";
    static constexpr const char* kChosenUnitShows = "40.01667";
    static constexpr const char* kAdapterAt = "4101.000";
    static constexpr const char* kAdapterShows = "41.01667";
};

TEST_F(ChosenPort, TheTransferFollowsTheChosenDeviceToItsNewNumberAndSaysSo)
{
    FakeGarminReceiver unit;
    unit.answerProductQuery("Test Unit", {"A100", "D108"});
    unit.expect(kCommand).send(kRecords, {1, 0});
    unit.send(kWaypointRecord, newerWaypointRecord("SPRING", 40.0125, -105.25));
    unit.send(kTransferDone, {7, 0});
    unit.start();
    std::filesystem::create_symlink(unit.path(), builtIn);
    pickPortRow(0);
    EXPECT_EQ(mapwright::GPSPort, 1);
    EXPECT_EQ(mapwright::GPSPortDevice, builtIn) << "the device is kept with the number";

    FakeGarminReceiver adapter;
    adapter.start();
    const std::string plugged = byId + "/usb-Adapter-if00-port0";
    std::filesystem::create_symlink(adapter.path(), plugged);
    const std::string saved = dir.file("spring.gpx");
    dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
    testinput::click(GPSDialog->OKButton.widget());
    ASSERT_TRUE(loaded(saved));
    unit.finish();
    adapter.finish();

    EXPECT_EQ(prompts(),
        std::vector<std::string>{"The serial devices changed since the GPS port was chosen: " + builtIn +
            " is port 2 now, and port 1 stands for " + plugged + ".  The transfer uses port 2 (" + builtIn + ")."});
    EXPECT_EQ(apptest::readSavedGpx(saved).waypoints, std::vector<std::string>{"SPRING"});
    EXPECT_TRUE(adapter.received.empty()) << "the adapter was not spoken to";
    EXPECT_EQ(mapwright::GPSPort, 2);
    EXPECT_EQ(mapwright::GPSPortDevice, builtIn);
}

// The chosen device unplugged and another plugged in that takes the number: the device there is
// the one to speak to, without a question, and it is kept as the chosen one from then on.
TEST_F(ChosenPort, WhenTheChosenDeviceIsGoneTheNumbersDeviceNowIsUsedAndKept)
{
    {
        FakeGarminReceiver unplugged;
        ASSERT_NO_FATAL_FAILURE(chooseBuiltInPortOf(unplugged));
        std::filesystem::remove(builtIn);
    }
    FakeGarminReceiver adapter;
    const std::string plugged = plugInAdapterWithSaddle(adapter);
    const std::string saved = dir.file("saddle.gpx");
    dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
    testinput::click(GPSDialog->OKButton.widget());
    ASSERT_TRUE(loaded(saved));
    adapter.finish();
    EXPECT_EQ(prompts(), std::vector<std::string>{});
    EXPECT_EQ(apptest::readSavedGpx(saved).waypoints, std::vector<std::string>{"SADDLE"});
    EXPECT_EQ(mapwright::GPSPort, 1);
    EXPECT_EQ(mapwright::GPSPortDevice, plugged);
}

// Options > Preferences from the main window's menu, worked from inside its own loop as the user
// does: the GPS page turned to, port row `row` picked from its list when one is given, and OK
// pressed.
void okInOptions(std::optional<int> row)
{
    constexpr int kGpsPage = 5;
    apptest::ModalAnswer<QWidget> answer([row](QWidget&) {
        mapwright::frmOptionsForm& options = *mapwright::frmOptions;
        apptest::clickTab(options.tbsOptions, kGpsPage);
        if (row) {
            EXPECT_EQ(pickFromDropDown(options.PortCombo, *row), std::to_string(*row + 1)) << "a bare number";
        }
        testinput::click(options.cmdOK.widget());
    });
    mapwright::MainWindow()->menus()[mapwright::MenuId::mnuPreferences].action()->trigger();
    EXPECT_TRUE(answer.answered());
    EXPECT_FALSE(forms::IsFormLoaded(mapwright::frmOptions));
}

// Options lists the ports as bare numbers: the user who picks "1" there after an adapter has taken
// that number chooses the device the number stands for now, and the transfer speaks to it without
// a word. OK with the port left as loaded keeps the device the port was chosen with.
TEST_F(ChosenPort, APortPickedInOptionsTakesTheDeviceItsNumberStandsForNow)
{
    FakeGarminReceiver unit;
    ASSERT_NO_FATAL_FAILURE(chooseBuiltInPortOf(unit));
    forms::Unload(*GPSDialog);

    FakeGarminReceiver adapter;
    const std::string plugged = plugInAdapterWithSaddle(adapter);
    okInOptions(std::nullopt);
    EXPECT_EQ(mapwright::GPSPortDevice, builtIn) << "a port left as loaded keeps its device";
    okInOptions(0);
    EXPECT_EQ(mapwright::GPSPort, 1);
    EXPECT_EQ(mapwright::GPSPortDevice, plugged) << "the device port 1 stands for now";

    const std::string saved = dir.file("saddle.gpx");
    dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
    mapwright::GPSxfer_Click();
    ASSERT_TRUE(QTest::qWaitForWindowActive(GPSDialog->window()));
    testinput::click(GPSDialog->WayPointOpt.widget());
    testinput::click(GPSDialog->OKButton.widget());
    ASSERT_TRUE(loaded(saved));
    adapter.finish();
    unit.finish();
    EXPECT_EQ(prompts(), std::vector<std::string>{});
    EXPECT_EQ(apptest::readSavedGpx(saved).waypoints, std::vector<std::string>{"SADDLE"});
    EXPECT_TRUE(unit.received.empty()) << "the unit the number stood for before was not spoken to";
}

TEST_F(ChosenPortForLive, TrackingFollowsTheChosenDeviceToItsNewNumberAndSaysSo)
{
    FakeMagellanUnit unit;
    streamLatitude(unit, kChosenUnitAt);
    std::filesystem::create_symlink(unit.path(), builtIn);
    pickLivePortRow(0);

    FakeMagellanUnit adapter;
    streamLatitude(adapter, kAdapterAt);
    const std::string plugged = byId + "/usb-Adapter-if00-port0";
    std::filesystem::create_symlink(adapter.path(), plugged);
    EXPECT_EQ(latitudeTracked(), kChosenUnitShows) << "tracked the device the user chose";

    EXPECT_EQ(prompts(),
        std::vector<std::string>{"The serial devices changed since the GPS port was chosen: " + builtIn +
            " is port 2 now, and port 1 stands for " + plugged + ".  The transfer uses port 2 (" + builtIn + ")."});
    EXPECT_EQ(mapwright::frmLive->GPSPort.Text(), "COM2");
    EXPECT_EQ(mapwright::GPSPort, 2);
    EXPECT_EQ(mapwright::GPSPortDevice, builtIn);
}

// The chosen device unplugged and another plugged in that takes the number: the device there is
// tracked without a question and kept as the chosen one; with none there at all, the window says
// that nothing is on the port.
TEST_F(ChosenPortForLive, WhenTheChosenDeviceIsGoneTheNumbersDeviceNowIsTrackedAndKept)
{
    {
        FakeMagellanUnit unplugged;
        std::filesystem::create_symlink(unplugged.path(), builtIn);
        pickLivePortRow(0);
        std::filesystem::remove(builtIn);
    }
    testinput::click(mapwright::frmLive->StartStop.widget());
    EXPECT_FALSE(mapwright::frmLive->tracking());
    EXPECT_EQ(prompts(),
        std::vector<std::string>{"Error initializing COM port 1: there is no device on that port.  Check that the "
                                 "GPS is connected and turned on, and choose the port it is on."});
    boxes->clear();

    FakeMagellanUnit adapter;
    streamLatitude(adapter, kAdapterAt);
    const std::string plugged = byId + "/usb-Adapter-if00-port0";
    std::filesystem::create_symlink(adapter.path(), plugged);
    EXPECT_EQ(latitudeTracked(), kAdapterShows);
    EXPECT_EQ(prompts(), std::vector<std::string>{});
    EXPECT_EQ(mapwright::frmLive->GPSPort.Text(), "COM1");
    EXPECT_EQ(mapwright::GPSPort, 1);
    EXPECT_EQ(mapwright::GPSPortDevice, plugged);
}

} // namespace apptest::gps::chosen_port_test
