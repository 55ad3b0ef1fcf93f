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

// Tells the user the chosen device moved to another number, which the transfer uses.
void tellDeviceMoved(const ChosenDevicePort& where)
{
    forms::MsgBox("The serial devices changed since the GPS port was chosen: " + where.chosen + " is port " +
            std::to_string(*where.moved) + " now, and port " + std::to_string(where.stored) + " stands for " +
            (where.now.empty() ? std::string("no device") : where.now) + ".  The transfer uses " +
            portNamed(*where.moved, where.chosen) + ".",
        forms::vbInformation);
}

} // namespace

ChosenDevicePort FindChosenDevicePort()
{
    ChosenDevicePort where;
    where.stored = GPSPort;
    where.chosen = GPSPortDevice;
    where.now = serial::serialDevicePath(where.stored);
    if (!where.chosen.empty() && where.now != where.chosen)
        where.moved = portNumberOf(where.chosen);
    return where;
}

int FollowChosenDeviceToItsPort(forms::ComboBox& ports, const std::string& prefix)
{
    const ChosenDevicePort where = FindChosenDevicePort();
    if (where.moved) {
        tellDeviceMoved(where);
        ChooseGpsPort(*where.moved);
        ports.Text(prefix + std::to_string(*where.moved));
        return *where.moved;
    }
    // The number still stands for the device chosen with it; or that device is gone (a unit
    // plugged into another adapter) and the number's device now is the one there is; or the
    // choice was made before devices were kept beside it.
    if (!where.now.empty())
        ChooseGpsPortAsListed(where.stored);
    return where.stored;
}

} // namespace mapwright
