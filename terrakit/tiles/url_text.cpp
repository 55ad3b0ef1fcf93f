#include "terrakit/tiles/url_text.h"

#include <string_view>
#include <vector>

#include "platform/port/numbers.h"

#include "terrakit/core/log.h"

namespace terrakit {
namespace {

bool isUrlUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~';
}

bool isHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void appendPercentByte(std::string& out, unsigned char c)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

bool isHostNameByte(unsigned char c) { return isUrlUnreserved(c) && c != '~'; }

// The path with its "." and ".." segments taken out, as a browser does before asking.
std::string withoutDotSegments(std::string_view path)
{
    std::vector<std::string_view> segments;
    const bool directory = path.ends_with("/.") || path.ends_with("/..") || path == "." || path == "..";
    size_t at = path.starts_with('/') ? 1 : 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        std::string_view segment =
            path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    std::string out;
    for (std::string_view segment : segments)
        out.append("/").append(segment);
    if (directory || out.empty())
        out += '/';
    return out;
}

// "scheme://authority" and the path with its query of an absolute address.
bool splitAbsoluteUrl(std::string_view url, std::string_view& origin, std::string_view& pathAndQuery)
{
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return false;
    size_t pathStart = url.find_first_of("/?", schemeEnd + 3);
    origin = url.substr(0, pathStart);
    pathAndQuery = pathStart == std::string_view::npos ? std::string_view("/") : url.substr(pathStart);
    return true;
}

// Whether a reference starts with a scheme of its own ("ftp:", "mailto:").
bool hasScheme(std::string_view reference)
{
    size_t colon = reference.find(':');
    return colon != std::string_view::npos && colon > 0 && reference.find_first_of("/?#") > colon;
}

} // namespace

bool isControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool hasControlByte(const std::string& text)
{
    for (unsigned char c : text)
        if (isControlByte(c))
            return true;
    return false;
}

// A value placed inside a query: everything but the unreserved characters is encoded, so a
// key cannot add a parameter of its own.
std::string encodeQueryValue(const std::string& value)
{
    std::string out;
    for (unsigned char c : value) {
        if (isUrlUnreserved(c))
            out += static_cast<char>(c);
        else
            appendPercentByte(out, c);
    }
    return out;
}

// The path and query as sent after "GET /". The delimiters the URL needs stay, an existing
// percent escape stays, and every other byte is encoded: a space or a non-ASCII name cannot
// split the request line. Control bytes are refused outright, since a CR or LF would start a
// header line of its own.
bool makeSafeUrlPath(const std::string& raw, std::string& out)
{
    static const std::string kKeptDelimiters = ":/?@!$&'()*+,;=";
    std::string safe;
    safe.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (isControlByte(c))
            return false;
        if (isUrlUnreserved(c) || kKeptDelimiters.find(static_cast<char>(c)) != std::string::npos)
            safe += static_cast<char>(c);
        else if (c == '%' && i + 2 < raw.size() && isHexDigit(static_cast<unsigned char>(raw[i + 1])) &&
            isHexDigit(static_cast<unsigned char>(raw[i + 2])))
            safe += '%';
        else
            appendPercentByte(safe, c);
    }
    out = std::move(safe);
    return true;
}

// Splits "host", "host:port", "[v6]" or "[v6]:port" and refuses anything else, so a host text
// from the settings can never carry a path, a space or a line end into the request.
bool splitHostText(const std::string& text, std::string& host, uint16_t& port, uint16_t defaultPort)
{
    size_t end = 0;
    if (!text.empty() && text[0] == '[') {
        end = text.find(']');
        if (end == std::string::npos || end == 1)
            return false;
        for (size_t i = 1; i < end; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (!isHexDigit(c) && c != ':' && c != '.')
                return false;
        }
        host = text.substr(1, end - 1);
        ++end;
    } else {
        while (end < text.size() && isHostNameByte(static_cast<unsigned char>(text[end])))
            ++end;
        if (end == 0)
            return false;
        host = text.substr(0, end);
    }
    if (end == text.size()) {
        port = defaultPort;
        return true;
    }
    if (text[end] != ':' || end + 1 == text.size() || text.size() - end - 1 > 5)
        return false;
    long value = 0;
    for (size_t i = end + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

uint16_t defaultPortFor(bool tls) { return tls ? 443 : 80; }

std::string hostTextOf(const std::string& host, uint16_t port, bool tls)
{
    const bool bracket = host.find(':') != std::string::npos;
    std::string text = bracket ? "[" + host + "]" : host;
    if (port != defaultPortFor(tls))
        text += ":" + std::to_string(port);
    return text;
}

std::string programUserAgentLine()
{
    return port::cformat("User-Agent: Mapwright Pro/%.3f\r\n", static_cast<double>(kEngineVersion));
}

bool parseHttpUrl(const std::string& url, HttpUrl& out)
{
    size_t hostStart = 0;
    if (url.compare(0, 7, "http://") == 0) {
        out.tls = false;
        hostStart = 7;
    } else if (url.compare(0, 8, "https://") == 0) {
        out.tls = true;
        hostStart = 8;
    } else {
        return false;
    }
    size_t slash = url.find('/', hostStart);
    if (slash == std::string::npos || slash == hostStart)
        return false;
    out.hostText = url.substr(hostStart, slash - hostStart);
    return splitHostText(out.hostText, out.host, out.port, defaultPortFor(out.tls)) &&
        makeSafeUrlPath(url.substr(slash + 1), out.path);
}

std::string resolveUrlReference(const std::string& base, const std::string& reference)
{
    std::string_view ref(reference);
    ref = ref.substr(0, ref.find('#'));
    if (ref.starts_with("http://") || ref.starts_with("https://"))
        return std::string(ref);
    std::string_view origin;
    std::string_view basePath;
    if (hasScheme(ref) || !splitAbsoluteUrl(base, origin, basePath))
        return {};
    if (ref.starts_with("//"))
        return std::string(origin.substr(0, origin.find("://") + 1)) + std::string(ref);
    std::string_view baseQueryless = basePath.substr(0, basePath.find('?'));
    if (ref.empty())
        return std::string(origin) + std::string(basePath);
    if (ref.starts_with('?'))
        return std::string(origin) + std::string(baseQueryless) + std::string(ref);
    std::string_view refPath = ref.substr(0, ref.find('?'));
    std::string_view query = ref.substr(refPath.size());
    std::string merged = ref.starts_with('/')
        ? std::string(refPath)
        : std::string(baseQueryless.substr(0, baseQueryless.rfind('/') + 1)) + std::string(refPath);
    return std::string(origin) + withoutDotSegments(merged) + std::string(query);
}

} // namespace terrakit
