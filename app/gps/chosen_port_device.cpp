#include "app/gps/chosen_port_device.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/forms/list_controls.h"
#include "platform/forms/msgbox.h"
#include "platform/serial/serial_port.h"

#include "app/shell/setting_ports.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// The number a device stands behind now, within the ports the settings hold; nothing when the
// search list no longer finds it there.
std::optional<int16_t> portNumberOf(const std::string& device)
{
    const std::vector<std::string> devices = serial::listSerialDevices();
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i] == device)
            return TypedGpsPort(std::to_string(i + 1));
    return std::nullopt;
}

std::string portNamed(int port, const std::string& device)
{
    return "port " + std::to_string(port) + " (" + device + ")";
}

} // namespace

int PortOfChosenDevice(forms::ComboBox& ports, const std::string& prefix)
{
    const int16_t stored = GPSPort;
    const std::string chosen = GPSPortDevice;
    const std::string now = serial::serialDevicePath(stored);
    if (!chosen.empty() && now != chosen) {
        if (const std::optional<int16_t> moved = portNumberOf(chosen)) {
            forms::MsgBox("The serial devices changed since the GPS port was chosen: " + chosen + " is port " +
                    std::to_string(*moved) + " now, and port " + std::to_string(stored) + " stands for " +
                    (now.empty() ? std::string("no device") : now) + ".  The transfer uses " +
                    portNamed(*moved, chosen) + ".",
                forms::vbInformation);
            ChooseGpsPort(*moved);
            ports.Text(prefix + std::to_string(*moved));
            return *moved;
        }
    }
    // The number still stands for the device chosen with it; or that device is gone (a unit
    // plugged into another adapter) and the number's device now is the one there is; or the
    // choice was made before devices were kept beside it.
    if (!now.empty())
        ChooseGpsPortAsListed(stored);
    return stored;
}

} // namespace mapwright
