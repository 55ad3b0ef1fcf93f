#pragma once
// The bodies of HTTP responses: how long they are, whether a chunked one has ended, decoding it,
// and whether a response holds a tile image.
#include <string>
#include <string_view>

namespace terrakit {

// The value of the response's Content-Length (any case) when its line is complete; -1 otherwise.
long contentLength(std::string_view response);

// Whether a chunked body (what follows the head) holds its last chunk and the blank line after.
bool chunkedBodyComplete(std::string_view body);

// Appends the data of a chunked body to out: 0, or -5 (no chunk size where one belongs), -6 (a
// chunk size line without its end) or -7 (chunk data without the line end after it). Decoding
// stops at the last chunk or at a chunk longer than what is left.
int decodeChunkedBody(std::string_view body, std::string& out);

// Bytes before a decoded tile body: the disk store writes its tile header there.
inline constexpr size_t kTileLeadInBytes = 80;
// Decodes a chunked tile response in place into kTileLeadInBytes of lead-in and the body: the new
// length; for an unchunked response, length when it names an image type, else -3; -1 when the
// head does not end; -5 to -7 as decodeChunkedBody.
int handleChunked(std::string& response, int length);

// length when the response holds an image or elevation data, else -2.
int isImageResponse(std::string_view response, int length);

} // namespace terrakit
