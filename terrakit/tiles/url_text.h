#pragma once
// The text of addresses sent in requests: host texts with their ports, paths and query values.
// Everything that reaches a request line passes through here, so no setting, name or server
// answer can add a header line or a query parameter of its own.
#include <cstdint>
#include <string>

namespace terrakit {

bool isControlByte(unsigned char c);
bool hasControlByte(const std::string& text);

// A value placed inside a query: everything but the unreserved characters is encoded.
std::string encodeQueryValue(const std::string& value);

// The path and query as sent after "GET /", percent-encoded; false for control bytes.
bool makeSafeUrlPath(const std::string& raw, std::string& out);

// Splits "host", "host:port", "[v6]" or "[v6]:port"; false for anything else.
bool splitHostText(const std::string& text, std::string& host, uint16_t& port, uint16_t defaultPort);

uint16_t defaultPortFor(bool tls);

// The host text of a Host header: the host, bracketed when it is an IPv6 address, with the port
// unless it is the scheme's own.
std::string hostTextOf(const std::string& host, uint16_t port, bool tls);

// "User-Agent: Mapwright Pro/5.800" and the line end: how the program names itself to servers.
std::string programUserAgentLine();

// An absolute http:// or https:// address taken apart.
struct HttpUrl {
    bool tls = false;
    std::string hostText; // as written: host and optional port
    std::string host;
    uint16_t port = 80;
    std::string path; // after the first "/", percent-encoded
};
// False for another scheme, an address without a host and a path, or unsafe text.
bool parseHttpUrl(const std::string& url, HttpUrl& out);

// The absolute address that reference (a redirect's Location) names when read from base (an
// absolute http:// or https:// address): reference itself when it is absolute, else resolved as
// a network-path ("//host/p"), absolute-path ("/p"), query ("?q") or relative path ("p", "../p")
// reference; the fragment is dropped. Empty for another scheme.
std::string resolveUrlReference(const std::string& base, const std::string& reference);

} // namespace terrakit
