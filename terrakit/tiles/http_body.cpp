/*
 * Works out where an HTTP body ends and turns a chunked one into plain tile bytes, on text held in
 * memory and with no state between calls. contentLength and chunkedBodyComplete judge whether an
 * answer has fully arrived, and wholeOkAnswerSize combines them. handleChunked finds the body and
 * has decodeChunkedBody unpack it, while isImageResponse looks for picture markers. Both chunk
 * walkers read their sizes through readChunkSize.
 */
#include "terrakit/tiles/http_body.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "terrakit/core/http_text.h"

namespace terrakit {
namespace {

constexpr int kNoChunkSize = -5;
constexpr int kChunkSizeLineOpen = -6;
constexpr int kChunkDataOpen = -7;
constexpr int kNotAnImage = -2;
constexpr int kNotATile = -3;
constexpr int kHeadOpen = -1;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the hexadecimal size at `at` (after any white space) and moves past it.
bool readChunkSize(std::string_view text, size_t& at, size_t& size)
{
    // This also passes the line end after a chunk's data, where decodeChunkedBody leaves its
    // position.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    size_t digits = 0;
    size = 0;
    for (int value; at < text.size() && (value = hexValue(text[at])) >= 0; ++at, ++digits) {
        // Checked before the multiplication, which would otherwise drop the top digit of a size
        // too long for size_t.
        if (size > (SIZE_MAX >> 4))
            return false;
        size = size * 16 + static_cast<size_t>(value);
    }
    return digits > 0;
}

// The decimal length in one Content-Length value, which may list the same length more than once:
// -1 for a value that is no number, kConflictingContentLength for a list of different ones.
long lengthListValue(std::string_view value)
{
    long length = -1;
    while (true) {
        size_t comma = value.find(',');
        std::string_view member = value.substr(0, comma);
        while (!member.empty() && (member.front() == ' ' || member.front() == '\t'))
            member.remove_prefix(1);
        while (!member.empty() && (member.back() == ' ' || member.back() == '\t'))
            member.remove_suffix(1);
        if (member.empty())
            return -1;
        long number = 0;
        for (char c : member) {
            // The bound leaves room for one more digit of up to 9, so number cannot overflow; a
            // longer value counts as no number.
            if (c < '0' || c > '9' || number > (LONG_MAX - 9) / 10)
                return -1;
            number = number * 10 + (c - '0');
        }
        // "12, 12" gives 12 and "12, 13" a conflict; members are judged from left to right, so
        // "12, x, 13" ends with -1 at the x.
        if (length >= 0 && number != length)
            return kConflictingContentLength;
        length = number;
        if (comma == std::string_view::npos)
            return length;
        value.remove_prefix(comma + 1);
    }
}

// Where the body starts: after the blank line that ends the head, in either line-end form.
size_t bodyStart(std::string_view response)
{
    size_t crlf = response.find("\r\n\r\n");
    size_t lf = response.find("\n\n");
    // The earlier blank line wins, so an empty line inside the body is not taken for the end of
    // the head.
    if (lf != std::string_view::npos && (crlf == std::string_view::npos || lf < crlf))
        return lf + 2;
    return crlf == std::string_view::npos ? crlf : crlf + 4;
}

} // namespace

long contentLength(std::string_view response)
{
    long length = -1;
    for (std::string_view value : httpHeaderValues(response, "Content-Length")) {
        // A list of equal lengths ("12, 12") is one length; see lengthListValue.
        long listed = lengthListValue(value);
        if (listed == kConflictingContentLength)
            return kConflictingContentLength;
        if (listed < 0)
            return -1;
        if (length >= 0 && listed != length)
            return kConflictingContentLength;
        length = listed;
    }
    return length;
}

size_t wholeOkAnswerSize(std::string_view response)
{
    if (httpStatusCode(response) != kHttpStatusOk)
        return 0;
    size_t headEnd = httpHeadEnd(response);
    if (headEnd == std::string_view::npos)
        return 0;
    std::string_view head = response.substr(0, headEnd);
    std::string_view body = response.substr(headEnd);
    auto encoding = httpHeaderValue(head, "Transfer-Encoding");
    // Chunked framing goes before any Content-Length, which is then not even read.
    if (encoding && httpValueListsToken(*encoding, "chunked"))
        return chunkedBodyComplete(body) ? response.size() : 0;
    long length = contentLength(head);
    if (length == kConflictingContentLength)
        return 0;
    if (length < 0)
        return response.size();
    // Bytes after the announced length are left out: with a head of 100 bytes and a length of 50,
    // a body of 60 gives 150, and one of 40 gives 0.
    return body.size() >= static_cast<size_t>(length) ? headEnd + static_cast<size_t>(length) : 0;
}

// Goes from size line to size line, passing over the data between them. In
// "5\r\nhello\r\n0\r\n\r\n" the first chunk takes it to offset 10, where the last chunk's line
// starts.
bool chunkedBodyComplete(std::string_view body)
{
    size_t at = 0;
    for (;;) {
        size_t size = 0;
        if (!readChunkSize(body, at, size))
            return false;
        size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string_view::npos)
            return false;
        at = lineEnd + 2;
        if (size == 0) // the trailer fields, if any, end with a blank line
            return body.compare(at, 2, "\r\n") == 0 || body.find("\r\n\r\n", at) != std::string_view::npos;
        if (body.size() - at < size + 2)
            return false;
        at += size + 2;
    }
}

int decodeChunkedBody(std::string_view body, std::string& out)
{
    size_t at = 0;
    for (;;) {
        size_t size = 0;
        // A body that breaks off right after a chunk's data ends here too, with the chunks before
        // it already in out.
        if (!readChunkSize(body, at, size))
            return kNoChunkSize;
        // The last chunk and an oversized one both give 0, so the result does not tell a finished
        // body from a short one; chunkedBodyComplete does.
        if (size < 1 || size > body.size() - at)
            return 0;
        size_t lineEnd = body.find('\n', at);
        if (lineEnd == std::string_view::npos)
            return kChunkSizeLineOpen;
        at = lineEnd + 1;
        // Checked again because the size line itself took up some of the bytes counted above.
        if (size > body.size() - at)
            return 0;
        out.append(body.substr(at, size));
        at += size;
        if (body.compare(at, 2, "\r\n") != 0 && body.compare(at, 1, "\n") != 0)
            return kChunkDataOpen;
    }
}

int handleChunked(std::string& response, int length)
{
    std::string_view text(response.data(), static_cast<size_t>(length));
    // The word is looked for in the whole response, not only in its Transfer-Encoding line. The
    // view above needs a length from 0 to the size of response.
    if (!containsText(text, "chunked")) {
        bool tile = containsText(text, "jpeg") || containsText(text, "png") || containsText(text, "GIF") ||
            containsText(text, "bil16");
        return tile ? length : kNotATile;
    }
    size_t start = bodyStart(text);
    if (start == std::string_view::npos)
        return kHeadOpen;
    // Decoding goes into a string of its own, because text still points into response; on an error
    // response stays as it came. Five data bytes give a length of 85.
    std::string decoded(kTileLeadInBytes, '\0');
    int result = decodeChunkedBody(text.substr(start), decoded);
    if (result < 0)
        return result;
    response = std::move(decoded);
    return static_cast<int>(response.size());
}

int isImageResponse(std::string_view response, int length)
{
    // A negative length, such as an error result passed on, becomes an empty text and ends as no
    // image.
    std::string_view text = response.substr(0, static_cast<size_t>(std::max(length, 0)));
    if (containsText(text, "Content-Type: image/bil"))
        return length;
    // The last four bytes do not count for the short markers, so a response of four bytes or fewer
    // has none. Markers may stand anywhere, since the head can come before the picture.
    std::string_view leading = text.substr(0, text.size() >= 4 ? text.size() - 4 : 0);
    static const std::string_view kExifJpeg("\xFF\xD8\xFF\xE1", 4);
    bool image = containsText(leading, "JFIF") || containsText(leading, "GIF8") || containsText(leading, "PNG") ||
        containsText(text, kExifJpeg) || containsText(text, "Content-Type: application/bil16");
    return image ? length : kNotAnImage;
}

} // namespace terrakit
