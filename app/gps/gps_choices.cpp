/*
 * Turns what users type or pick in the GPS windows into port numbers and baud codes, and turns
 * ports, failure codes and velocities back into words. Port captions are built from the device a
 * number stands for at that moment, so an event filter names the rows of a list again just before
 * it drops down. The failure messages build on each other: a serial port that would not open is
 * first checked for a missing device, then for the system's reason. The race service's rows and
 * page addresses are handled here too.
 */
#include "app/gps/gps_choices.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "platform/forms/conversions.h"
#include "platform/forms/list_controls.h"
#include "platform/serial/serial_port.h"

#include "app/shell/setting_ports.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

// A whole number the user typed, in the user's own syntax.
std::optional<long> wholeNumber(const std::string& text)
{
    const std::optional<double> value = forms::ParseUserNumber(text);
    // Refuses fractions such as 9600.5. The limit of 1e9 keeps the cast within a 32-bit long and
    // also refuses infinity, which equals its own floor.
    if (!value || *value != std::floor(*value) || std::fabs(*value) > 1e9)
        return std::nullopt;
    return static_cast<long>(*value);
}

std::string trimmed(const std::string& text)
{
    // Strips spaces and tabs only, so a line ending stays. For "  3 " the first and last hits are
    // both at 2, which leaves one character.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

// Undoes what PortCaption writes: "COM3 (/dev/ttyUSB0)" loses the bracket, then the "COM", and "3"
// goes on to TypedGpsPort, which decides whether it is a valid port.
std::optional<int> ParsePortText(const std::string& text)
{
    std::string number = trimmed(text);
    // Asking for the last character is allowed here, because the search has already found
    // something and the text can't be empty.
    if (const size_t device = number.find(" ("); device != std::string::npos && number.back() == ')')
        number = trimmed(number.substr(0, device));
    // Needs more than three characters, so a bare "COM" isn't cut down to nothing. Only all
    // capitals or all small letters are recognised.
    if (number.size() > 3 && (number.compare(0, 3, "COM") == 0 || number.compare(0, 3, "com") == 0))
        number = number.substr(3);
    return TypedGpsPort(number);
}

// Looks the device up at each call, so the same number can give another caption once a receiver is
// plugged in or out.
std::string PortCaption(int port, const std::string& prefix)
{
    const std::string device = serial::serialDevicePath(port);
    return prefix + std::to_string(port) + (device.empty() ? "" : " (" + device + ")");
}

namespace {

// The drop-down as wide as its longest row.
void fitDropDownToRows(forms::ComboBox& list)
{
    auto* shown = static_cast<QComboBox*>(list.widget());
    QAbstractItemView* rows = shown->view();
    // Adds the scroll bar's width, since the bar would otherwise cover the end of the longest row.
    rows->setMinimumWidth(rows->sizeHintForColumn(0) + rows->verticalScrollBar()->sizeHint().width());
}

// Up and Down count only with Alt, as alone they move the choice without opening the list.
bool opensDropDown(const QEvent& event)
{
    if (event.type() == QEvent::MouseButtonPress)
        return true;
    if (event.type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(event);
    const bool alt = key.modifiers() & Qt::AltModifier;
    return key.key() == Qt::Key_F4 || (alt && (key.key() == Qt::Key_Down || key.key() == Qt::Key_Up));
}

// Sees the presses that open a port list's drop-down before the list does.
class PortListRefresher : public QObject {
public:
    // Keeps a reference to the list, so the list must outlive this object.
    PortListRefresher(forms::ComboBox& list, std::string prefix, QObject* parent)
        : QObject(parent), list_(list), prefix_(std::move(prefix))
    {
    }

protected:
    // Returns false for every event, so the press still reaches the list and opens it with the new
    // names.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (opensDropDown(*event))
            RefreshPortList(list_, prefix_);
        return false;
    }

private:
    forms::ComboBox& list_;
    std::string prefix_;
};

} // namespace

// Appends without clearing, so the list should be empty before. Port n then stands in row n - 1,
// which RefreshPortList counts on.
void FillPortList(forms::ComboBox& list, int count, const std::string& prefix)
{
    for (int port = 1; port <= count; ++port)
        list.AddItem(PortCaption(port, prefix));
    fitDropDownToRows(list);
}

void RefreshPortList(forms::ComboBox& list, const std::string& prefix)
{
    // Kept because naming the chosen row again can change the text in the box, which is put back
    // at the end.
    const std::string shown = list.Text();
    bool renamed = false;
    for (int row = 0; row < list.ListCount(); ++row) {
        const std::string caption = PortCaption(row + 1, prefix);
        if (list.List(row) == caption)
            continue;
        list.List(row, caption);
        renamed = true;
    }
    // With no device changed, the rows needn't be measured again.
    if (!renamed)
        return;
    fitDropDownToRows(list);
    if (list.Text() != shown)
        list.Text(shown);
}

void RefreshPortListOnDropDown(forms::ComboBox& list, const std::string& prefix)
{
    auto* shown = static_cast<QComboBox*>(list.widget());
    // The combo box is the parent, so Qt deletes the filter together with it.
    auto* refresher = new PortListRefresher(list, prefix, shown);
    shown->installEventFilter(refresher);
    // An editable box passes its typing to an inner line edit with events of its own, so the
    // filter has to watch that as well.
    if (QLineEdit* edit = shown->lineEdit())
        edit->installEventFilter(refresher);
}

// Cuts "2 (/dev/ttyUSB0)" down to "2". Text that is no port is left as typed.
void ShowChosenPortNumber(forms::ComboBox& list, const std::string& prefix)
{
    if (const std::optional<int> port = ParsePortText(list.Text()))
        list.Text(prefix + std::to_string(*port));
}

// The code is the position in kBaudRateTexts, not the order of size: 38400 gives 3 and 19200 gives
// 4.
std::optional<int> ParseBaudText(const std::string& text)
{
    const std::optional<long> rate = wholeNumber(text);
    if (!rate)
        return std::nullopt;
    for (size_t code = 0; code < kBaudRateTexts.size(); ++code)
        if (std::to_string(*rate) == kBaudRateTexts[code])
            return static_cast<int>(code);
    return std::nullopt;
}

std::string BaudRefusedMessage() { return "Baud Rate must be one of 1200, 4800, 9600, 19200, 38400, 57600 or 115200"; }

std::string NoDeviceMessage(int port)
{
    const std::string device = serial::serialDevicePath(port);
    std::error_code missing;
    // Passing an error code keeps exists from throwing. A path that can't be examined counts as
    // missing.
    if (!device.empty() && std::filesystem::exists(device, missing))
        return {};
    const std::string there = device.empty() ? "there is no device on that port" : "there is no device " + device;
    return "Error initializing COM port " + std::to_string(port) + ": " + there +
        ".  Check that the GPS is connected and turned on, and choose the port it is on.";
}

std::string PortOpenFailureMessage(int port)
{
    // Asked first, because the text below names a device and asks the system about it, which needs
    // a device to be there.
    if (std::string noDevice = NoDeviceMessage(port); !noDevice.empty())
        return noDevice;
    const std::string device = serial::serialDevicePath(port);
    const std::string named = "Error initializing COM port " + std::to_string(port) + " (" + device + ")";
    // The device may open now (the unit did not answer its opening): there is no reason to name.
    if (const int problem = serial::serialPortProblem(device); problem != 0)
        return named + ": " + std::strerror(problem) +
            ".  Check that the GPS is on this port and that no other program is using it.";
    return named + ", check for other programs using port and that the device is connected and turned on.";
}

std::string VolumeUsedNote(int port)
{
    const std::string unit = port == kUsbPort ? std::string("USB") : "port " + std::to_string(port);
    return "No Garmin unit on " + unit + ": a Garmin volume was used instead.";
}

std::string TransferFailureMessage(int code, int port)
{
    // Serial ports are dealt with here, so the case for an unopened port below is reached for USB
    // alone.
    if (code == kPortNotOpened && port != kUsbPort)
        return PortOpenFailureMessage(port);
    switch (code) {
    case kPortNotOpened:
        return "Error initializing COM/USB port, check for other programs using port and that the device is connected "
               "and turned on.  If you are using a Garmin USB unit you may not have the USB drivers installed.  Get "
               "them here:  " +
            ReceiverUsbDriverPage;
    case -3: return "Error communicating to GPS, check connection, GPS type and baud rate. (See Options->Preferences)";
    case -4: return "Error reading from GPS, check connection, GPS type and baud rate.  (See Options->Preferences)";
    case -5: return "GPS tracklog is empty.  Nothing to download.";
    // Progress values and other codes have no message, and the empty text tells the caller so.
    default: return {};
    }
}

std::string LiveFailureMessage(int code, int port)
{
    if (code == kPortNotOpened && port != kUsbPort)
        return PortOpenFailureMessage(port);
    switch (code) {
    case kPortNotOpened: return "Error initializing COM port, check for other programs using port.";
    case -3: return "Error writing to GPS, check connection, GPS type and baud rate. (See Options->Preferences)";
    case -4: return "Error reading from GPS, check connection, GPS type and baud rate.  (See Options->Preferences)";
    default: return {};
    }
}

// Measures the angle counter-clockwise from east and finds its sector of 45 degrees. East 1 and
// north 1 give pi / 4, which is two eighths, between one and three, so the word is NorthEast.
std::string CompassWord(double ve, double vn)
{
    constexpr double pi = std::numbers::pi;
    double h = 0;
    if (ve != 0) {
        // The arctangent covers only the eastern half. Adding pi turns westward travel round, and
        // adding 2 * pi brings the south-east into the range from 0 up.
        h = std::atan(vn / ve);
        if (ve < 0)
            h += pi;
        if (h < 0)
            h += 2 * pi;
    } else {
        // Division by zero is avoided for travel due north or south. Standing still falls in here
        // too and reads as North.
        h = vn < 0 ? 3 * pi / 2 : pi / 2;
    }
    const double eighth = pi / 8;
    // East lies across the zero angle, so it needs two tests joined by "or" and stands outside the
    // loop.
    if (h < eighth || h > 15 * eighth)
        return "East";
    static constexpr const char* kWords[] = {
        "NorthEast", "North", "NorthWest", "West", "SouthWest", "South", "SouthEast"};
    for (int i = 0; i < 7; ++i)
        if (h > (2 * i + 1) * eighth && h < (2 * i + 3) * eighth)
            return kWords[i];
    // Exactly on a boundary between two sectors.
    return {};
}

// Keeps empty fields, so positions hold: "a,,b" gives three fields. An empty row gives one empty
// field, and quotes have no special meaning.
std::vector<std::string> SplitRaceRow(const std::string& row)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = row.find(',', start);
        fields.push_back(trimmed(row.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return fields;
}

// Encodes the prefix so that it stays one piece of the address: "a b/c" becomes "a%20b%2Fc".
std::string TrackingPageAddress(const std::string& prefix)
{
    return RaceTrackingPage + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(prefix))).toStdString();
}

} // namespace mapwright
