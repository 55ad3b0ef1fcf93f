#pragma once
// The boxes of a custom WMS server as the map requests read them. The Server box: "https://" for a
// secure server, then a host name or a bracketed IPv6 address, then ":port" for a port other than
// the scheme's. Anything else (another scheme, a path, letters in the port) leaves the engine no
// server to ask, and its tiles would wait for ever. The Request box: one line of a web address.
#include <string>
#include <string_view>

namespace mapwright {

// Why the map requests cannot use the text, for the user; empty when they can.
std::string WmsServerTextRefusal(std::string_view text);

// The request as the one line it is: line breaks pasted into the box are dropped, the lines
// joined (the settings file keeps a value on one line, and no request holds a break).
std::string WmsRequestLine(std::string_view text);

} // namespace mapwright
