#pragma once
// The port numbers the settings hold, as a user types them: the serial port of a receiver
// (GPSPort) and the TCP port of a proxy (ProxyPort). Their ranges are the settings' declared ones,
// so that no window stores a number the settings' validation would then replace.
#include <cstdint>
#include <optional>
#include <string>

namespace mapwright {

// A port number the user typed, read in the user's own syntax: a whole number within the range;
// nothing for anything else.
std::optional<int16_t> TypedGpsPort(const std::string& text);
// The message refusing a typed port.
std::string GpsPortRefusedMessage();

// The receiver's serial port as the user chose it. A number stands for the n-th device of the
// serial search list, and a device plugged in later may take the number over: the device the
// number stands for when it is chosen is kept beside it (GPSPortDevice), for the transfer window
// to notice (app/gps/chosen_port_device.h). The same number chosen again keeps the device it was
// chosen with, unless none was kept yet.
void ChooseGpsPort(int16_t port);
// The user picked the port from a list whose row named its device: that device is the one chosen.
void ChooseGpsPortAsListed(int16_t port);

// A typed proxy port, read in the user's own syntax: nothing for text that is no number (the
// setting then stays as it was); the usual port for a number outside the range.
std::optional<int32_t> TypedProxyPort(const std::string& text);

} // namespace mapwright
