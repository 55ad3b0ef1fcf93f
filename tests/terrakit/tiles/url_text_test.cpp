/*
 * Checks the URL helpers that sit under HTTP requests: splitting an absolute address into its
 * parts, writing a Host value, and resolving a redirect target against the address that answered.
 * Each test runs literal inputs through one function and shares no state with the others.
 */
#include "terrakit/tiles/url_text.h"

#include <gtest/gtest.h>

namespace terrakit {
namespace {

TEST(UrlText, ParseHttpUrl)
{
    struct Row {
        const char* url;
        bool ok;
        bool tls;
        const char* host;
        uint16_t port;
        const char* path;
    } rows[] = {
        {"http://example.org/a/b.png", true, false, "example.org", 80, "a/b.png"},
        {"https://example.org/", true, true, "example.org", 443, ""},
        {"http://127.0.0.1:8080/x?y=1&z=2", true, false, "127.0.0.1", 8080, "x?y=1&z=2"},
        {"https://[::1]:8443/p", true, true, "::1", 8443, "p"},
        {"http://example.org/my file.gpx", true, false, "example.org", 80, "my%20file.gpx"},
        {"http://example.org/caf\xC3\xA9", true, false, "example.org", 80, "caf%C3%A9"},
        {"http://example.org/a\r\nX-Injected: 1", false},
        {"http://example.org", false},
        {"http:///path", false},
        {"ftp://example.org/file", false},
        {"http://bad host/x", false},
        {"http://example.org:99999/x", false},
    };
    for (const Row& row : rows) {
        HttpUrl url;
        ASSERT_EQ(parseHttpUrl(row.url, url), row.ok) << row.url;
        // Refused rows leave their remaining fields null or zero, so they must not be compared.
        if (!row.ok)
            continue;
        EXPECT_EQ(url.tls, row.tls) << row.url;
        EXPECT_EQ(url.host, row.host) << row.url;
        EXPECT_EQ(url.port, row.port) << row.url;
        EXPECT_EQ(url.path, row.path) << row.url;
    }
}

TEST(UrlText, HostTextNamesThePortOnlyWhenItIsNotTheSchemes)
{
    EXPECT_EQ(hostTextOf("example.org", 80, false), "example.org");
    EXPECT_EQ(hostTextOf("example.org", 443, true), "example.org");
    EXPECT_EQ(hostTextOf("example.org", 443, false), "example.org:443");
    EXPECT_EQ(hostTextOf("::1", 8443, true), "[::1]:8443");
    EXPECT_EQ(programUserAgentLine(), "User-Agent: Mapwright Pro/5.800\r\n");
}

// Relative names replace the last path segment, so "6.png" lands in /maps/12/, and surplus ".."
// steps stop at the root. A bare query keeps 5.png and replaces only the old query, and fragments
// are dropped.
TEST(UrlText, RedirectsToRelativeAddressesAreReadFromTheAddressThatAnswered)
{
    const std::string base = "http://tiles.example:8080/maps/12/5.png?style=topo";
    struct Row {
        const char* reference;
        const char* resolved; // empty: refused
    } rows[] = {
        {"https://other.example/x.png", "https://other.example/x.png"},
        {"//cdn.example/a.png", "http://cdn.example/a.png"},
        {"/elsewhere/6.png", "http://tiles.example:8080/elsewhere/6.png"},
        {"6.png", "http://tiles.example:8080/maps/12/6.png"},
        {"../13/7.png?style=aerial", "http://tiles.example:8080/maps/13/7.png?style=aerial"},
        {"./../../../../top.png", "http://tiles.example:8080/top.png"},
        {"?style=aerial", "http://tiles.example:8080/maps/12/5.png?style=aerial"},
        {"6.png#part", "http://tiles.example:8080/maps/12/6.png"},
        {"..", "http://tiles.example:8080/maps/"},
        {"ftp://files.example/x", ""},
        {"mailto:someone@example.org", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(resolveUrlReference(base, row.reference), row.resolved) << row.reference;
    // A base without a path is accepted here, and the missing slash is supplied.
    EXPECT_EQ(resolveUrlReference("https://h.example", "a/b"), "https://h.example/a/b");
}

} // namespace
} // namespace terrakit
