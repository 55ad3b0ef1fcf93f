/*
 * Feeds literal response heads to the HTTP text helpers and compares what comes back: status code,
 * header values, listed tokens, end of the head, and Base64. No test needs a connection or leaves
 * state for the next.
 */
#include "terrakit/core/http_text.h"

#include <gtest/gtest.h>

namespace terrakit {
namespace {

TEST(HttpText, StatusCodes)
{
    // Three digits are enough even without a line end, but a code cut to two, a letter among the
    // digits or another protocol prefix gives -1.
    struct Row {
        const char* response;
        int status;
    } rows[] = {
        {"HTTP/1.1 200 OK\r\n", 200},
        {"HTTP/1.0 302 Found\r\n", 302},
        {"HTTP/1.1 404", 404},
        {"HTTP/1.1 20", -1},
        {"HTTP/2 200 OK\r\n", -1},
        {"ICY 200 OK\r\n", -1},
        {"HTTP/1.1 2x0 OK\r\n", -1},
        {"", -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(httpStatusCode(row.response), row.status) << row.response;
}

TEST(HttpText, HeaderNamesCompareWithoutCaseAndStopAtTheBlankLine)
{
    const std::string head = "HTTP/1.1 200 OK\r\ncontent-LENGTH:  42 \r\nTransfer-Encoding: gzip, Chunked\r\n"
                             "\r\nLocation: http://body.example/\r\n";
    EXPECT_EQ(httpHeaderValue(head, "Content-Length").value_or("?"), "42");
    EXPECT_EQ(httpHeaderValue(head, "transfer-encoding").value_or("?"), "gzip, Chunked");
    EXPECT_FALSE(httpHeaderValue(head, "Location")) << "a body line is not a header";
    EXPECT_FALSE(httpHeaderValue("HTTP/1.1 200 OK\r\nContent-Length: 4", "Content-Length"))
        << "an unfinished line has no value yet";
    EXPECT_TRUE(httpValueListsToken("gzip, Chunked", "chunked"));
    EXPECT_FALSE(httpValueListsToken("chunkedish", "chunked"));
    // The answer is the offset just past the blank line: 17 bytes of status line, 6 of header and
    // 2 more make 25, where the body starts.
    EXPECT_EQ(httpHeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody"), 25u);
    EXPECT_EQ(httpHeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n"), std::string::npos);
}

TEST(HttpText, EveryLineOfAHeaderIsFoundInOrder)
{
    // The 9 stands after the blank line, so it belongs to the body and must stay out of the list.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX: y\r\ncontent-length:  7 \r\n\r\n"
                             "Content-Length: 9\r\n";
    EXPECT_EQ(httpHeaderValues(head, "Content-Length"), (std::vector<std::string_view>{"5", "7"}));
    EXPECT_TRUE(httpHeaderValues(head, "Location").empty());
    EXPECT_EQ(httpHeaderValue(head, "Content-Length").value_or("?"), "5") << "the single value is the first";
}

TEST(HttpText, Base64HasNoLineBreaks)
{
    // Reference values: python3 -c "import base64; print(base64.b64encode(b'user:pass'))"
    EXPECT_EQ(base64Encode("user:pass"), "dXNlcjpwYXNz");
    EXPECT_EQ(base64Encode("al:secret:colon"), "YWd0c4LglsQ8DpEfmY3w");
    EXPECT_EQ(base64Encode(""), "");
    std::string longText(200, 'x');
    EXPECT_EQ(base64Encode(longText).find('\n'), std::string::npos);
    // 200 bytes make 66 groups of three and a padded rest, so 67 groups of four characters: 268.
    EXPECT_EQ(base64Encode(longText).size(), 268u);
}

} // namespace
} // namespace terrakit
