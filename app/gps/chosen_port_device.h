#pragma once
// Before a transfer on a serial port: the device the user chose the port with against the device
// its number stands for now. A USB serial adapter plugged in since takes the numbers of the
// devices listed after it, and a transfer on the stored number would then speak to the adapter.

#include <string>

namespace forms {
class ComboBox;
}

namespace mapwright {

// The port number the transfer is to use: the stored one while it still stands for the device
// chosen with it; the number the chosen device has now, after the user was told so (the number
// is stored and shown in `ports`, after `prefix` as the window's list names its ports). When the
// chosen device is gone, the stored number and the device it stands for now, which is kept as
// the chosen one from here on.
int PortOfChosenDevice(forms::ComboBox& ports, const std::string& prefix = {});

} // namespace mapwright
