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

// A typed proxy port, read in the user's own syntax: nothing for text that is no number (the
// setting then stays as it was); the usual port for a number outside the range.
std::optional<int32_t> TypedProxyPort(const std::string& text);

} // namespace mapwright
