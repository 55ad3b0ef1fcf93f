#pragma once
// The Server box of a custom WMS server as the map requests read it: "https://" for a secure
// server, then a host name or a bracketed IPv6 address, then ":port" for a port other than the
// scheme's. Anything else (another scheme, a path, letters in the port) leaves the engine no server
// to ask, and its tiles would wait for ever.
#include <string>
#include <string_view>

namespace mapwright {

// Why the map requests cannot use the text, for the user; empty when they can.
std::string WmsServerTextRefusal(std::string_view text);

} // namespace mapwright
