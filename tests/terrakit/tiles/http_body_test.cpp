/*
 * Checks how a raw HTTP answer is measured, judged complete and unpacked, working on strings
 * alone, with no connection. One group of functions only reads: contentLength looks at the head,
 * chunkedBodyComplete at a chunked body, and wholeOkAnswerSize at both to say how many bytes
 * belong to a finished 200 answer. handleChunked rewrites the response in place, so its tests look
 * at the string again after the call. Failures come back as negative codes or as 0, and most tests
 * are tables of answers that differ in one detail.
 */
#include "terrakit/tiles/http_body.h"

#include <gtest/gtest.h>

namespace terrakit {
namespace {

// The head is 72 bytes long and ends with its blank line. The chunks are appended untouched, so a
// test can pass broken framing as easily as good framing.
std::string chunkedResponse(const std::string& chunks)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
}

TEST(HttpBody, ContentLength)
{
    EXPECT_EQ(contentLength("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcde"), 5);
    EXPECT_EQ(contentLength("HTTP/1.1 200 OK\r\ncontent-length: 0\r\n\r\n"), 0);
    // A length counts only in a head that ended with its blank line. A negative number, one too
    // big for a long, and a line that stands after the blank line give -1 as well.
    EXPECT_EQ(contentLength("HTTP/1.1 200 OK\r\nContent-Length: 5"), -1);
    EXPECT_EQ(contentLength("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"), -1);
    EXPECT_EQ(contentLength("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n"), -1);
    EXPECT_EQ(contentLength("HTTP/1.1 200 OK\r\n\r\nContent-Length: 5\r\n"), -1);
}

// Repeating one value does no harm, but two values leave the end of the body undecided, which has
// its own code apart from the -1 for no usable length. Values are compared across lines as well as
// within a list: 5 followed by "5, 6" conflicts.
TEST(HttpBody, DifferingContentLengthsConflict)
{
    struct Row {
        const char* lengths; // the header lines
        long result;
    } rows[] = {
        {"Content-Length: 5\r\nContent-Length: 5\r\n", 5},
        {"Content-Length: 5, 5\r\n", 5},
        {"Content-Length: 5\r\nContent-Length: 7\r\n", kConflictingContentLength},
        {"Content-Length: 5, 7\r\n", kConflictingContentLength},
        {"Content-Length: 5\r\nContent-Length: 5, 6\r\n", kConflictingContentLength},
        {"Content-Length: 5,\r\n", -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(contentLength(std::string("HTTP/1.1 200 OK\r\n") + row.lengths + "\r\nabcde"), row.result)
            << row.lengths;
}

// The size is 0 unless the status is 200 and the body is complete. With a length of 3 the head
// takes 38 bytes, so the answer ends at 41 although 44 arrived. Without length or chunks, whatever
// came is the whole.
TEST(HttpBody, OnlyAWholeOkAnswerHasASize)
{
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Row {
        const char* name;
        std::string response;
        size_t whole; // npos: all of it
    } rows[] = {
        {"whole", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", std::string::npos},
        {"bytes after the body are not the answer's", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 41},
        {"cut short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\nabc", 0},
        {"chunked to its last chunk", chunkedHead + "3\r\nabc\r\n0\r\n\r\n", std::string::npos},
        {"chunked cut in its first chunk", chunkedHead + "50\r\nabc", 0},
        {"chunked without its last chunk", chunkedHead + "3\r\nabc\r\n", 0},
        {"to the close", "HTTP/1.1 200 OK\r\n\r\nabc", std::string::npos},
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc", 0},
        {"500", "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nabc", 0},
        {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 2\r\n\r\nabc", 0},
        {"head not ended", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(wholeOkAnswerSize(row.response), row.whole == std::string::npos ? row.response.size() : row.whole)
            << row.name;
}

// Chunk sizes are hexadecimal, so "a" announces ten bytes. An extension after the semicolon is
// skipped, and trailer lines may stand between the last chunk and the blank line that ends the
// body.
TEST(HttpBody, ChunkedBodyEndsAtTheLastChunkAndItsBlankLine)
{
    struct Row {
        const char* body;
        bool complete;
    } rows[] = {
        {"4\r\nWiki\r\n0\r\n\r\n", true},
        {"4\r\nWiki\r\n0\r\n", false},
        {"4\r\nWiki\r\n", false},
        {"4\r\nWi", false},
        {"4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\nTrailer: x\r\n\r\n", true},
        {"a\r\n0123456789\r\n0\r\n\r\n", true},
        {"", false},
        {"zz\r\n", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(chunkedBodyComplete(row.body), row.complete) << row.body;
}

// The result counts the lead-in and the decoded bytes: 80 + 4 for Wiki, 80 + 9 for Wikipedia.
TEST(HttpBody, HandleChunkedPutsTheBodyBehindTheLeadIn)
{
    std::string response = chunkedResponse("4\r\nWiki\r\n0\r\n\r\n");
    ASSERT_EQ(handleChunked(response, static_cast<int>(response.size())), 84);
    EXPECT_EQ(response.substr(kTileLeadInBytes), "Wiki");

    response = chunkedResponse("4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n");
    ASSERT_EQ(handleChunked(response, static_cast<int>(response.size())), 89);
    EXPECT_EQ(response.substr(kTileLeadInBytes), "Wikipedia");

    // A chunk longer than what arrived ends decoding with what came before it.
    response = chunkedResponse("4\r\nWiki\r\nff\r\nshort");
    ASSERT_EQ(handleChunked(response, static_cast<int>(response.size())), 84);
    EXPECT_EQ(response.substr(kTileLeadInBytes), "Wiki");
}

// An unchunked image keeps its length, here a head of 44 bytes and 4 of body. The rows are not
// const because handleChunked may rewrite the response it is given.
TEST(HttpBody, HandleChunkedCodes)
{
    struct Row {
        const char* name;
        std::string response;
        int result;
    } rows[] = {
        {"unchunked png", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n\x89PNG", 48},
        {"unchunked page", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>", -3},
        {"head never ends", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", -1},
        {"no chunk size", chunkedResponse("xyz"), -5},
        {"size line open", chunkedResponse("4 Wiki"), -6},
        {"size beyond the bytes left", chunkedResponse("4"), 80},
        {"data without line end", chunkedResponse("4\r\nWikiX0\r\n\r\n"), -7},
    };
    for (Row& row : rows)
        EXPECT_EQ(handleChunked(row.response, static_cast<int>(row.response.size())), row.result) << row.name;
}

// Pictures are known by their first bytes, elevation data by its content type even when the body
// is empty. The result is the given length for an image and -2 for anything else.
TEST(HttpBody, ImageResponses)
{
    struct Row {
        const char* name;
        std::string response;
        bool image;
    } rows[] = {
        {"jpeg", "HTTP/1.1 200 OK\r\n\r\n\xFF\xD8\xFF\xE0..JFIF....", true},
        {"exif jpeg", std::string("HTTP/1.1 200 OK\r\n\r\n\xFF\xD8\xFF\xE1", 23), true},
        {"gif", "HTTP/1.1 200 OK\r\n\r\nGIF89a......", true},
        {"png", "HTTP/1.1 200 OK\r\n\r\n\x89PNG\r\n\x1A\n....", true},
        {"elevation", "HTTP/1.1 200 OK\r\nContent-Type: application/bil16\r\n\r\n", true},
        {"bil", "HTTP/1.1 200 OK\r\nContent-Type: image/bil\r\n\r\n", true},
        {"page", "HTTP/1.1 404 Not Found\r\n\r\n<html>Not Found</html>", false},
        {"marker in the last four bytes", "HTTP/1.1 200 OK\r\n\r\nPNG", false},
    };
    for (const Row& row : rows) {
        int length = static_cast<int>(row.response.size());
        EXPECT_EQ(isImageResponse(row.response, length), row.image ? length : -2) << row.name;
    }
}

} // namespace
} // namespace terrakit
