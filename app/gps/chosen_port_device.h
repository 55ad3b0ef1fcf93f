#pragma once
// Before a transfer on a serial port: the device the user chose the port with against the device
// its number stands for now. A USB serial adapter plugged in since takes the numbers of the
// devices listed after it, and a transfer on the stored number would then speak to the adapter.

#include <cstdint>
#include <optional>
#include <string>

namespace forms {
class ComboBox;
}

namespace mapwright {

// Where the device the GPS port was chosen with stands now.
struct ChosenDevicePort {
    int16_t stored = 0;           // the number the settings hold
    std::string chosen;           // the device chosen with it; empty for a choice made before devices were kept
    std::string now;              // the device the stored number stands for now; empty for none
    std::optional<int16_t> moved; // the number the chosen device has now, when it is another
};

// Looks the chosen device up among the serial devices: shows nothing and stores nothing.
ChosenDevicePort FindChosenDevicePort();

// The port number the transfer is to use, with the settings brought in line: the stored one while
// it still stands for the device chosen with it; when the chosen device moved, its number now,
// after the user was told so (the number is stored and shown in `ports`, after `prefix` as the
// window's list names its ports). When the chosen device is gone, the stored number, and the
// device it stands for now is kept as the chosen one from here on.
int FollowChosenDeviceToItsPort(forms::ComboBox& ports, const std::string& prefix = {});

} // namespace mapwright
