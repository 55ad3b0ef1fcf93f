#pragma once
// The serial ports of a test: a receiver on a pseudo-terminal behind the first numbers and none
// behind the others. And a window's port list against receivers plugged in and out: plugged in
// while the window is open, the list names the device when the user drops it down; unplugged
// while the window stands behind the main window, the list names none once the window is brought
// back from the GPS menu. The box shows the port alone throughout.
#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/forms.h"
#include "platform/serial/serial_port.h"

#include "tests/platform/forms/forms_fixture.h"
#include "tests/terrakit/devices/fake_pty.h"

namespace apptest {

// What the GPS windows say to a typed port outside the settings' range.
inline constexpr const char* kGpsPortRefused = "GPS Port must be a number 1 to 32";

// The serial search list while it lives: ports 1 to `withDevice` stand for receivers on
// pseudo-terminals of their own, the numbers after them for no device at all. The list found
// before is put back at the end.
class ReceiverPorts {
public:
    explicit ReceiverPorts(int withDevice) : saved_(serial::serialPortPaths())
    {
        std::vector<std::string> devices;
        for (int port = 1; port <= withDevice; ++port) {
            receivers_.push_back(std::make_unique<terrakit::testing::FakePtyEnd>());
            devices.push_back(receivers_.back()->path());
        }
        serial::setSerialPortPaths(devices);
    }
    ~ReceiverPorts() { serial::setSerialPortPaths(saved_); }
    ReceiverPorts(const ReceiverPorts&) = delete;
    ReceiverPorts& operator=(const ReceiverPorts&) = delete;

private:
    std::vector<std::unique_ptr<terrakit::testing::FakePtyEnd>> receivers_;
    std::vector<std::string> saved_;
};

struct PortListWindow {
    std::function<void()> open;           // from the GPS menu
    std::function<forms::Form&()> window; // the window the menu opened
    std::function<forms::ComboBox&()> ports;
    std::string firstPort; // the first row's name with no device plugged in
};

// Plugs a receiver into `folder` (made here), the serial search list's only place meanwhile.
inline void expectThePortListNamesTheDevicesPluggedInNow(
    const std::string& folder, forms::Form& main, const PortListWindow& w)
{
    const std::vector<std::string> savedPaths = serial::serialPortPaths();
    std::filesystem::create_directories(folder);
    serial::setSerialPortPaths({folder + "/*"});
    main.Show();
    w.open();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return w.window().window()->isActiveWindow(); }));
    EXPECT_EQ(w.ports().List(0), w.firstPort);

    terrakit::testing::FakePtyEnd receiver;
    const std::string device = folder + "/usb-Receiver-if00";
    std::filesystem::create_symlink(receiver.path(), device);
    auto* list = static_cast<QComboBox*>(w.ports().widget());
    // The drop-down's arrow at the list's right end.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() - 6, list->height() / 2));
    EXPECT_TRUE(forms_test::pumpUntil([&] { return list->view()->isVisible(); }));
    EXPECT_EQ(list->view()->model()->index(0, 0).data().toString().toStdString(), w.firstPort + " (" + device + ")");
    list->hidePopup();
    EXPECT_EQ(w.ports().Text(), w.firstPort);

    main.Show();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return main.window()->isActiveWindow(); }));
    std::filesystem::remove(device);
    w.open();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return w.window().window()->isActiveWindow(); }));
    EXPECT_EQ(w.ports().List(0), w.firstPort);
    EXPECT_EQ(w.ports().Text(), w.firstPort);
    forms::Unload(w.window());
    serial::setSerialPortPaths(savedPaths);
}

} // namespace apptest
