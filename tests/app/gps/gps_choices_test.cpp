// The GPS windows' shared choices: typed ports and baud rates in the user's own syntax, the
// compass words, the playback speed buttons and the race service's rows and pages.
#include "app/gps/gps_choices.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLocale>
#include <gtest/gtest.h>

#include "platform/forms/forms.h"
#include "platform/serial/serial_port.h"

#include "tests/platform/forms/forms_fixture.h"

#include "app/shell/settings_vars.h"

namespace {

using mapwright::CompassWord;
using mapwright::ParseBaudText;
using mapwright::ParsePortText;
using mapwright::PortCaption;

// Checks the GPS windows' text helpers, mostly with tables of inputs and the results they must
// give. The helpers read state shared by the whole process: the serial search list, Qt's default
// locale and RaceTrackingPage. A test that replaces the list or the page saves the old value first
// and puts it back at its end. Locale changes are undone by this fixture, so a test that sets a
// default locale has to be a TEST_F on it.
class UserLocale : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(saved_); }
    // A default-constructed QLocale is a copy of the current default, so building the fixture
    // takes the snapshot before the test body runs.
    QLocale saved_;
};

// Port n is the n-th device of the search list: the lists say which one, and what they show
// reads back as the number.
TEST(PortCaptions, EachNumberNamesTheDeviceItStandsFor)
{
    const std::vector<std::string> saved = serial::serialPortPaths();
    // Two devices for three numbers: ports 1 and 2 are entries 0 and 1 of the list, and 3 lies
    // past its end.
    serial::setSerialPortPaths({"/dev/ttyUSB7", "/dev/serial/by-id/usb-Prolific-if00"});
    EXPECT_EQ(PortCaption(1), "1 (/dev/ttyUSB7)");
    EXPECT_EQ(PortCaption(2, "COM"), "COM2 (/dev/serial/by-id/usb-Prolific-if00)");
    EXPECT_EQ(PortCaption(3), "3") << "a number past the devices found names none";
    // "COM2 (/dev/serial/by-id/usb-Prolific-if00)" must read back as 2, so the zeros in the path
    // must not count; "COM3" covers a caption without a device.
    for (int port = 1; port <= 3; ++port)
        EXPECT_EQ(ParsePortText(PortCaption(port, "COM")), port);
    serial::setSerialPortPaths(saved);
}

// A port that could not be opened: the hint at the receiver maker's USB drivers is for a unit on
// USB; a serial port is named with its device and why it is no serial port.
TEST(PortFailures, OnlyAUsbUnitIsToldOfUsbDrivers)
{
    const std::vector<std::string> saved = serial::serialPortPaths();
    // /dev/null can be opened but is no terminal, so terminal settings fail on it with the
    // system's "Inappropriate ioctl for device". That gives a steady reason without hardware.
    serial::setSerialPortPaths({"/dev/null"});
    const std::string usb = mapwright::TransferFailureMessage(mapwright::kPortNotOpened, mapwright::kUsbPort);
    EXPECT_NE(usb.find("USB drivers"), std::string::npos) << usb;
    EXPECT_NE(usb.find(mapwright::ReceiverUsbDriverPage), std::string::npos) << usb;
    // A transfer and live tracking must word the same failure on port 1 identically.
    for (const std::string& serialPort : {mapwright::TransferFailureMessage(mapwright::kPortNotOpened, 1),
             mapwright::LiveFailureMessage(mapwright::kPortNotOpened, 1)})
        EXPECT_EQ(serialPort,
            "Error initializing COM port 1 (/dev/null): Inappropriate ioctl for device.  Check that "
            "the GPS is on this port and that no other program is using it.");
    serial::setSerialPortPaths(saved);
}

class PortListForm : public forms::Form {
public:
    PortListForm() : Form("PortListForm") { }
    forms::ComboBox ports{this, "ports", -1, forms::vbComboDropdown};
};

// The box is as narrow as a number; its drop-down shows every device's path whole, and a choice
// leaves the number alone in the box.
TEST(PortCaptions, TheDropDownShowsEveryDeviceWholeAndTheBoxTheChosenNumber)
{
    forms_test::application();
    const std::vector<std::string> saved = serial::serialPortPaths();
    serial::setSerialPortPaths({"/dev/ttyUSB7", "/dev/serial/by-id/usb-Prolific-Technology-Inc-USB-Serial-if00"});
    auto* form = forms::NewForm<PortListForm>();
    form->Show();
    form->ports.Move(120, 120, 1000, 315);
    // Three rows for two devices, so the last row is a bare number.
    mapwright::FillPortList(form->ports, 3, "COM");
    // A chosen row brings its whole caption with it; this handler cuts the text down to the prefix
    // and number. It has to be set before ListIndex(1) below.
    form->ports.Click = [form] { mapwright::ShowChosenPortNumber(form->ports, "COM"); };
    auto* box = static_cast<QComboBox*>(form->ports.widget());
    box->showPopup();
    // The list's width means nothing until the popup is on screen, so the events are pumped first.
    ASSERT_TRUE(forms_test::pumpUntil([&] { return box->view()->isVisible(); }));
    QAbstractItemView* rows = box->view();
    // sizeHintForColumn is the width the row contents ask for; a narrower viewport would cut the
    // long path off.
    EXPECT_GE(rows->viewport()->width(), rows->sizeHintForColumn(0));
    if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"))
        rows->window()->grab().save(QString(keep) + "/port_list.png");
    box->hidePopup();
    // ListIndex counts from 0, so row 1 is port 2.
    form->ports.ListIndex(1);
    EXPECT_EQ(form->ports.Text(), "COM2");
    EXPECT_EQ(ParsePortText(form->ports.Text()), 2);
    forms::Unload(*form);
    // The unloaded form is deleted by the event loop, while Qt still stands.
    forms::DoEvents();
    serial::setSerialPortPaths(saved);
}

// Both parsers return an empty optional for bad input, so a refusal can't be mistaken for a
// number. Ports run from 1 to 32: 0 and 33 are the first values refused on either side.
TEST_F(UserLocale, APortOrBaudRateIsANumberInTheUsersSyntaxOrNothing)
{
    struct Case {
        QLocale locale;
        std::string port;
        std::optional<int> number;
    };
    const QLocale german(QLocale::German, QLocale::Germany), english(QLocale::English, QLocale::UnitedStates);
    // The locale belongs to the row because the same text can go either way: "3,0" is 3 in German
    // and refused in US English. A "COM" prefix and a device in brackets are skipped, even with
    // brackets inside the path, but a device without a number gives nothing.
    const Case cases[] = {{english, "3", 3}, {english, "3.0", 3}, {german, "3,0", 3}, {english, "3,0", std::nullopt},
        {german, "3.5", std::nullopt}, {english, "COM12", 12}, {english, "20", 20}, {english, "0", std::nullopt},
        {english, "-1", std::nullopt}, {english, "USB", std::nullopt}, {english, "", std::nullopt},
        {english, "1e1", 10}, {english, "32", 32}, {english, "33", std::nullopt}, {english, "COM99", std::nullopt},
        {english, "2 (/dev/ttyUSB0)", 2}, {english, "COM3 (/dev/serial/by-id/usb-a (1))", 3},
        {english, "(/dev/ttyS0)", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.port);
        // The parsers take no locale argument; they follow the default one.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(ParsePortText(c.port), c.number);
    }
    QLocale::setDefault(german);
    // The result is a code, not the rate, and the codes don't rise with the rates: 19200 gives 4
    // and 38400 gives 3.
    EXPECT_EQ(ParseBaudText("4800"), 1);
    EXPECT_EQ(ParseBaudText("19200"), 4);
    EXPECT_EQ(ParseBaudText("38400,0"), 3);
    EXPECT_EQ(ParseBaudText("4.800"), std::nullopt) << "a group separator is no number";
    EXPECT_EQ(ParseBaudText("2400"), std::nullopt) << "a rate the receivers never use";
    EXPECT_EQ(ParseBaudText("fast"), std::nullopt);
}

TEST(GpsChoices, TheCompassWordOfTheDirectionOfTravel)
{
    struct Case {
        double ve, vn;
        const char* word;
    };
    // The first value is the speed east, the second the speed north. (3, -1) points about 18
    // degrees south of east, nearer to East than to SouthEast. Standing still, (0, 0), counts as
    // North.
    const Case cases[] = {{0, 0, "North"}, {3, -3, "SouthEast"}, {3, -1, "East"}, {0, -2, "South"}, {-1, 0, "West"},
        {1, 1, "NorthEast"}, {-1, 1, "NorthWest"}, {-1, -1, "SouthWest"}, {1, 0, "East"}, {0, 5, "North"}};
    for (const Case& c : cases)
        EXPECT_EQ(CompassWord(c.ve, c.vn), c.word) << c.ve << "," << c.vn;
}

TEST_F(UserLocale, TheSpeedButtonsDoubleHalveAndTurn)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char* from;
        const char* faster;
        const char* slower;
        const char* reversed;
    };
    // The speeds form one line, ... -4, -2, -1, 1, 2, 4 ..., with Faster stepping up and Slower
    // down. Between -1 and 1 the step changes the sign instead of halving, so 1 slows to -1. A
    // speed of 0 stays 0, and 3 halves to 1.5.
    const Case cases[] = {{"512", "1024", "256", "-512"}, {"1", "2", "-1", "-1"}, {"-1", "1", "-2", "1"},
        {"-2", "-1", "-4", "2"}, {"0", "0", "0", "0"}, {"3", "6", "1.5", "-3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(mapwright::FasterSpeed(c.from), c.faster);
        EXPECT_EQ(mapwright::SlowerSpeed(c.from), c.slower);
        EXPECT_EQ(mapwright::ReversedSpeed(c.from), c.reversed);
    }
    EXPECT_EQ(mapwright::FasterSpeed("fast"), std::nullopt);
    EXPECT_EQ(mapwright::ReversedSpeed(""), std::nullopt);
}

TEST(GpsChoices, RaceRowsAreTrimmedFieldsAndTheTrackingPageEncodesThePrefix)
{
    // Spaces go only at the ends of a field; those inside "Tour Divide 2014" stay.
    EXPECT_EQ(mapwright::SplitRaceRow(" tdr14 , Tour Divide 2014 ,2014-06-20 "),
        (std::vector<std::string>{"tdr14", "Tour Divide 2014", "2014-06-20"}));
    EXPECT_EQ(mapwright::SplitRaceRow("only"), (std::vector<std::string>{"only"}));
    const std::string saved = mapwright::RaceTrackingPage;
    mapwright::RaceTrackingPage = "https://race.example/spot/?event=";
    EXPECT_EQ(mapwright::TrackingPageAddress("tdr14"), "https://race.example/spot/?event=tdr14");
    // Unencoded, the "&" would begin another parameter and the "#" would cut the rest off the
    // query. Dots need no encoding and stay.
    EXPECT_EQ(mapwright::TrackingPageAddress("a b&c=d#e/../x"),
        "https://race.example/spot/?event=a%20b%26c%3Dd%23e%2F..%2Fx");
    mapwright::RaceTrackingPage = saved;
}

} // namespace
