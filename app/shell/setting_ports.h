#pragma once
// The port numbers the settings hold: the serial port of a receiver and the TCP port of a proxy.
// Every window that takes a typed port and the settings' validation keep to the same ranges, so
// that no window stores a number the validation would then replace.
#include <cstdint>
#include <optional>
#include <string>

namespace mapwright {

// The serial ports a receiver may be set to (GPSPort).
inline constexpr int kFirstGpsPort = 1;
inline constexpr int kLastGpsPort = 32;
// A port number the user typed, read in the user's own syntax: a whole number within the range;
// nothing for anything else.
std::optional<int16_t> TypedGpsPort(const std::string& text);
// The message refusing a typed port.
std::string GpsPortRefusedMessage();

// The TCP ports a proxy may be set to (ProxyPort), and the port that stands in for any other.
inline constexpr int32_t kFirstProxyPort = 1;
inline constexpr int32_t kLastProxyPort = 65535;
inline constexpr int32_t kUsualProxyPort = 1080;
// A typed proxy port, read in the user's own syntax: nothing for text that is no number (the
// setting then stays as it was); the usual port for a number outside the range.
std::optional<int32_t> TypedProxyPort(const std::string& text);

} // namespace mapwright
