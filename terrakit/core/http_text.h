#pragma once
// Reading and writing the text of HTTP/1.1 messages: status lines, header fields (whose names
// compare without regard to case), and Base64 for Basic authorization.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terrakit {

// Whether text holds part anywhere; binary-safe.
inline bool containsText(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The status code of a response that starts "HTTP/1.x nnn"; -1 for anything else.
int httpStatusCode(std::string_view response);

// The value of the first header field called name in a message head (request or response), with
// the spaces around it removed; none when the head has no complete line for it. head may run on
// past the blank line: the search stops there.
std::optional<std::string_view> httpHeaderValue(std::string_view head, std::string_view name);

// The values of every header field called name, in order, as httpHeaderValue gives each.
std::vector<std::string_view> httpHeaderValues(std::string_view head, std::string_view name);

// Offset just past the blank line that ends the head; npos while the head is incomplete.
size_t httpHeadEnd(std::string_view message);

// Whether a comma-separated header value lists token (e.g. "chunked", "close"), any case.
bool httpValueListsToken(std::string_view value, std::string_view token);

// Base64 (RFC 4648) without line breaks.
std::string base64Encode(std::string_view bytes);

} // namespace terrakit
