/*
 * Picks HTTP message text apart without copying it: the header functions return views into the
 * caller's buffer, which must outlive them. httpHeaderValue and httpHeaderValues share one line
 * scanner, forEachHeaderValue, and differ in whether their callback stops at the first match or
 * goes on. Names and tokens compare through equalsNoCase, after trimmed has cleaned the values and
 * list items.
 */
#include "terrakit/core/http_text.h"

#include <openssl/evp.h>
#include <strings.h>
#include <vector>

namespace terrakit {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr size_t kStatusCodeDigits = 3;

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

int httpStatusCode(std::string_view response)
{
    // "HTTP/1.1 200 OK"
    if (response.substr(0, 7) != "HTTP/1." || response.size() < 9 + kStatusCodeDigits || response[8] != ' ')
        return -1;
    int status = 0;
    // The digits sit at offsets 9 to 11; for "200" status goes 2, 20, 200.
    for (size_t i = 9; i < 9 + kStatusCodeDigits; ++i) {
        if (response[i] < '0' || response[i] > '9')
            return -1;
        status = status * 10 + (response[i] - '0');
    }
    return status;
}

size_t httpHeadEnd(std::string_view message)
{
    size_t blank = message.find(kHeadEnd);
    return blank == std::string_view::npos ? blank : blank + kHeadEnd.size();
}

namespace {

// Calls visit(value) for every complete header line called name, in order, until it answers false.
template <typename Visit>
void forEachHeaderValue(std::string_view head, std::string_view name, Visit&& visit)
{
    // Cutting at end + 2 keeps the line break of the last header line, which the scan needs to
    // count that line as complete, and leaves the body out of the search.
    size_t end = head.find(kHeadEnd);
    if (end != std::string_view::npos)
        head = head.substr(0, end + 2);
    size_t lineStart = head.find('\n'); // past the request or status line
    while (lineStart != std::string_view::npos) {
        ++lineStart;
        // A line without its line feed may be cut off, so it ends the search instead of giving a
        // partial value.
        size_t lineEnd = head.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            return;
        std::string_view line = head.substr(lineStart, lineEnd - lineStart);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos && equalsNoCase(line.substr(0, colon), name) &&
            !visit(trimmed(line.substr(colon + 1))))
            return;
        lineStart = lineEnd;
    }
}

} // namespace

std::optional<std::string_view> httpHeaderValue(std::string_view head, std::string_view name)
{
    std::optional<std::string_view> found;
    forEachHeaderValue(head, name, [&](std::string_view value) {
        found = value;
        return false;
    });
    return found;
}

std::vector<std::string_view> httpHeaderValues(std::string_view head, std::string_view name)
{
    std::vector<std::string_view> values;
    forEachHeaderValue(head, name, [&](std::string_view value) {
        values.push_back(value);
        return true;
    });
    return values;
}

bool httpValueListsToken(std::string_view value, std::string_view token)
{
    while (!value.empty()) {
        size_t comma = value.find(',');
        // With no comma left, substr takes the rest, so the last item is compared too: "gzip,
        // Chunked" gives "gzip", then "Chunked", which matches "chunked".
        if (equalsNoCase(trimmed(value.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

std::string base64Encode(std::string_view bytes)
{
    // Each started group of 3 bytes becomes 4 characters, plus one for the NUL that
    // EVP_EncodeBlock appends: 5 bytes need 4 * 2 + 1 = 9, and the returned length is 8.
    std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
    int length = EVP_EncodeBlock(
        encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(length));
}

} // namespace terrakit
