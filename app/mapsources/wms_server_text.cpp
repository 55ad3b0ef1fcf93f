/*
 * Checks the server text from left to right: an optional scheme is cut off, the host is measured,
 * and whatever follows must be a colon and a port. Each step either returns a message for the user
 * or leaves the remainder to the next. Only the form of the text is judged; no name is looked up.
 */
#include "app/mapsources/wms_server_text.h"

#include <algorithm>

namespace mapwright {
namespace {

constexpr std::string_view kSecureScheme = "https://";
constexpr long kFirstPort = 1;
constexpr long kLastPort = 65535;
// Keeps the number within reach of std::stol: five digits give at most 99999.
constexpr size_t kMostPortDigits = 5;

const char* const kAddressRefusal =
    "Server must be a host name or address, with https:// before it for a secure server and :port after it for "
    "another port.  The path and its parameters go in the request.";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHostNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '.' || c == '_';
}

bool isAddressCharacter(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// The length of the host at the start of text, a name or "[v6]"; 0 when there is none.
size_t hostLength(std::string_view text)
{
    if (text.starts_with('[')) {
        const size_t close = text.find(']');
        // A close at 1 is the empty pair "[]".
        if (close == std::string_view::npos || close == 1)
            return 0;
        const std::string_view address = text.substr(1, close - 1);
        // For "[::1]:80" close is 4, so the length is 5 and ":80" remains.
        return std::all_of(address.begin(), address.end(), isAddressCharacter) ? close + 1 : 0;
    }
    return static_cast<size_t>(std::find_if_not(text.begin(), text.end(), isHostNameCharacter) - text.begin());
}

std::string portRefusal()
{
    return "Server port must be a number " + std::to_string(kFirstPort) + " to " + std::to_string(kLastPort) + ".";
}

// Why the digits after the host's colon are no port; empty when they are one.
std::string portDigitsRefusal(std::string_view digits)
{
    if (digits.empty() || digits.size() > kMostPortDigits)
        return portRefusal();
    const long value = std::stol(std::string(digits));
    return value >= kFirstPort && value <= kLastPort ? std::string() : portRefusal();
}

} // namespace

std::string WmsRequestLine(std::string_view text)
{
    std::string line(text);
    std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
    return line;
}

std::string WmsServerTextRefusal(std::string_view text)
{
    if (text.starts_with(kSecureScheme))
        text.remove_prefix(kSecureScheme.size());
    const size_t host = hostLength(text);
    if (host == 0)
        return kAddressRefusal;
    std::string_view rest = text.substr(host);
    if (rest.empty())
        return {};
    if (!rest.starts_with(':'))
        return kAddressRefusal;
    rest.remove_prefix(1);
    // Letters after the colon get the address message, while "host:" and "host:70000" pass on to
    // the port message.
    if (!std::all_of(rest.begin(), rest.end(), isDigit))
        return kAddressRefusal;
    return portDigitsRefusal(rest);
}

} // namespace mapwright
