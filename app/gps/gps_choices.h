#pragma once
// What the GPS windows share: the receiver kinds (the shell's, app/shell/receiver_kinds.h) and
// baud rates in the control's order, the user's typed port and baud read in the user's own number
// syntax, the transfer failures' messages, the web addresses of the race-tracking service, and the
// playback speed buttons' steps (the text room's, which the replay window uses).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/receiver_kinds.h"
#include "app/text/playback_speed.h"

namespace forms {
class ComboBox;
}

namespace mapwright {

// The baud rates in the order of the control's baud codes (38400 stands before 19200).
inline constexpr std::array<const char*, 7> kBaudRateTexts = {
    "1200", "4800", "9600", "38400", "19200", "57600", "115200"};
inline constexpr int kBaud4800 = 1;
inline constexpr int kBaud9600 = 2;

// The GPS jobs of gpsComm.
enum GpsJobKind : int {
    kJobAbort = -1,
    kJobDownloadTracks = 0,
    kJobDownloadWaypoints = 1,
    kJobUploadTracks = 2,
    kJobUploadWaypoints = 3,
    kJobLive = 4,
    kJobSave = 5,
};
// The progress of a finished job, and of one whose port or USB unit could not be opened.
inline constexpr int kTransferDone = 100;
inline constexpr int kPortNotOpened = -2;
// The port a job is given for a Garmin unit on USB.
inline constexpr int kUsbPort = 0;

// A typed port: a whole number in the user's syntax within the settings' range of ports ("3",
// "12"), or "COM3" as the port list shows it, either followed by the device in brackets as
// PortCaption writes it; nothing for anything else.
std::optional<int> ParsePortText(const std::string& text);
// A port number as the port lists show it: the prefix and the number, and the device the
// number stands for now (the n-th device of the search list) in brackets when there is one:
// "2 (/dev/ttyUSB0)".
std::string PortCaption(int port, const std::string& prefix = {});
// Fills a port list with the ports 1 to count as PortCaption names them, its drop-down as wide as
// its longest row. The box itself shows the chosen number alone (ShowChosenPortNumber): it is
// too narrow for a device's path.
void FillPortList(forms::ComboBox& list, int count, const std::string& prefix = {});
void ShowChosenPortNumber(forms::ComboBox& list, const std::string& prefix = {});
// Names the rows of a port list filled by FillPortList again by the devices their numbers stand
// for now (a receiver plugged in or out since); the box keeps its text.
void RefreshPortList(forms::ComboBox& list, const std::string& prefix = {});
// Refreshes a port list each time the user drops it down (a click on it, F4, Alt+Down or Alt+Up).
void RefreshPortListOnDropDown(forms::ComboBox& list, const std::string& prefix = {});
// A typed baud rate: the code of a rate the control knows, read in the user's syntax; nothing
// for anything else.
std::optional<int> ParseBaudText(const std::string& text);
// The message refusing a typed baud rate.
std::string BaudRefusedMessage();

// The message for a serial port whose number stands for no device, or for a device that is not
// there; empty when the device is there.
std::string NoDeviceMessage(int port);
// The message for a serial port that could not be opened: NoDeviceMessage when nothing is there,
// else the port, its device and the system's reason ("Inappropriate ioctl for device" for one
// that is no serial port).
std::string PortOpenFailureMessage(int port);
// What a transfer window says when a Garmin volume served in place of the unit on a port (or on
// USB, kUsbPort).
std::string VolumeUsedNote(int port);
// The message of a transfer's failure code on a port (kUsbPort for USB), empty when it shows
// none. A serial port that could not be opened is named with its device and the reason
// (PortOpenFailureMessage); the hint at the USB drivers is for a Garmin unit on USB alone.
std::string TransferFailureMessage(int code, int port);
// The live tracking's failure messages, likewise.
std::string LiveFailureMessage(int code, int port);

// The compass word of the direction of travel (velocity east and north, metres per second).
std::string CompassWord(double ve, double vn);

// A row of the race-tracking service: its fields, split at "," and trimmed.
std::vector<std::string> SplitRaceRow(const std::string& row);
// The event's tracking page: the page's address with the event prefix percent-encoded.
std::string TrackingPageAddress(const std::string& prefix);

} // namespace mapwright
