#pragma once
// The bodies of HTTP responses: how long they are, whether a chunked one has ended, decoding it,
// and whether a response holds a tile image.
#include <string>
#include <string_view>

namespace terrakit {

inline constexpr int kHttpStatusOk = 200;

// What contentLength answers for a message that names two different lengths, in two header lines
// or in one list: nobody can tell where its body ends.
inline constexpr long kConflictingContentLength = -2;

// The value of the response's Content-Length (any case) when its line is complete; -1 otherwise,
// or kConflictingContentLength.
long contentLength(std::string_view response);

// The bytes of a whole 200 answer at the start of response (head and body): a Content-Length body
// that has fully arrived, a chunked body that reached its last chunk, or, without either,
// everything up to the close. 0 for another status, a body cut short or a conflicting length.
size_t wholeOkAnswerSize(std::string_view response);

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
