/*
 * Turns typed port text into numbers checked against the settings' declared ranges, without
 * storing them; storing a chosen receiver port is a separate step that sets number and device path
 * together.
 */
#include "app/shell/setting_ports.h"

#include <cmath>

#include "platform/forms/conversions.h"
#include "platform/serial/serial_port.h"

#include "app/shell/settings_vars.h"

namespace mapwright {

std::optional<int16_t> TypedGpsPort(const std::string& text)
{
    const SettingRange& ports = DeclaredRange(&GPSPort);
    const std::optional<double> number = forms::ParseUserNumber(text);
    // A fraction such as 2.5 is refused, not rounded, and the range of 1 to 32 is checked before
    // the narrowing to int16_t.
    if (!number || *number != std::floor(*number) || !ports.holds(*number))
        return std::nullopt;
    return static_cast<int16_t>(*number);
}

std::string GpsPortRefusedMessage()
{
    const SettingRange& ports = DeclaredRange(&GPSPort);
    // Cast to int because std::to_string would write a real bound as 1.000000.
    return "GPS Port must be a number " + std::to_string(static_cast<int>(ports.least)) + " to " +
        std::to_string(static_cast<int>(ports.most));
}

void ChooseGpsPort(int16_t port)
{
    if (port == GPSPort && !GPSPortDevice.empty())
        return;
    ChooseGpsPortAsListed(port);
}

void ChooseGpsPortAsListed(int16_t port)
{
    GPSPort = port;
    GPSPortDevice = serial::serialDevicePath(port);
}

std::optional<int32_t> TypedProxyPort(const std::string& text)
{
    const std::optional<double> number = forms::ParseUserNumber(text);
    if (!number)
        return std::nullopt;
    // Checked before it is made a port number, which a number far outside could not be.
    const SettingVariable& proxyPort = DeclaredSetting(&ProxyPort);
    // Rounding comes first, so 65535.4 passes as 65535, while 70000 gives way to the default 1080.
    return static_cast<int32_t>(CheckedSettingValue(std::nearbyint(*number), proxyPort.check, proxyPort.numberDefault));
}

} // namespace mapwright
