// A port number stands for the n-th serial device found, so a USB serial adapter plugged in takes
// the numbers of the built-in ports listed after it. The user picks port 1 as the transfer window
// names it ("1 (.../ttyS0)", the unit there); then the adapter appears. Begin says that the
// devices changed and transfers with the device the user chose, on its new number.
#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/gps/gps_engine_fixture.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/support/temp_dir.h"

#include "app/gps/frmGPSDialog.h"
#include "app/gps/gps_choices.h"
#include "app/shell/settings_vars.h"

namespace apptest::gps::chosen_port_test {

using mapwright::GPSDialog;
using terrakit::testing::FakeGarminReceiver;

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
        QTest::mouseClick(dialog.cmdShowConfig.widget(), Qt::LeftButton);
        auto* list = static_cast<QComboBox*>(dialog.PortCombo.widget());
        ASSERT_TRUE(forms_test::pumpUntil([&] { return list->isVisible(); }));
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() - 6, list->height() / 2));
        ASSERT_TRUE(forms_test::pumpUntil([&] { return list->view()->isVisible(); }));
        QAbstractItemView* rows = list->view();
        EXPECT_EQ(rows->model()->index(row, 0).data().toString().toStdString(),
            std::to_string(row + 1) + " (" + builtIn + ")")
            << "the row names its device";
        QTest::keyClick(rows, Qt::Key_Home);
        for (int down = 0; down < row; ++down)
            QTest::keyClick(rows, Qt::Key_Down);
        QTest::keyClick(rows, Qt::Key_Return);
        ASSERT_TRUE(forms_test::pumpUntil([&] { return !rows->isVisible(); }));
        EXPECT_EQ(dialog.PortCombo.Text(), std::to_string(row + 1));
        QTest::mouseClick(dialog.WayPointOpt.widget(), Qt::LeftButton);
    }

    std::string byId, builtIn;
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
    QTest::mouseClick(GPSDialog->OKButton.widget(), Qt::LeftButton);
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
        unplugged.start();
        std::filesystem::create_symlink(unplugged.path(), builtIn);
        pickPortRow(0);
        ASSERT_EQ(mapwright::GPSPortDevice, builtIn);
        std::filesystem::remove(builtIn);
    }
    FakeGarminReceiver adapter;
    adapter.answerProductQuery("Test Unit", {"A100", "D108"});
    adapter.expect(kCommand).send(kRecords, {1, 0});
    adapter.send(kWaypointRecord, newerWaypointRecord("SADDLE", 40.0125, -105.25));
    adapter.send(kTransferDone, {7, 0});
    adapter.start();
    const std::string plugged = byId + "/usb-Adapter-if00-port0";
    std::filesystem::create_symlink(adapter.path(), plugged);
    const std::string saved = dir.file("saddle.gpx");
    dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
    QTest::mouseClick(GPSDialog->OKButton.widget(), Qt::LeftButton);
    ASSERT_TRUE(loaded(saved));
    adapter.finish();
    EXPECT_EQ(prompts(), std::vector<std::string>{});
    EXPECT_EQ(apptest::readSavedGpx(saved).waypoints, std::vector<std::string>{"SADDLE"});
    EXPECT_EQ(mapwright::GPSPort, 1);
    EXPECT_EQ(mapwright::GPSPortDevice, plugged);
}

} // namespace apptest::gps::chosen_port_test
