// The test programs run as a machine without a network: the engine's connection to a server it
// names by default fails as it would offline, at once, while the loopback answers as always.
#include <gtest/gtest.h>
#include <netdb.h>

#include "terrakit/core/net_connection.h"
#include "terrakit/tiles/map_settings.h"

#include "tests/support/http_test_server.h"

namespace terrakit {
namespace {

struct NameCase {
    const char* name;
    bool looksUp;
};

const NameCase kNames[] = {
    {"127.0.0.1", true},
    {"127.8.9.10", true},
    {"::1", true},
    {"localhost", true},
    {"tile.openstreetmap.org", false},
    {"utm-tiles.example", false},
    {"10.0.0.1", false},
    {"2001:db8::1", false},
};

TEST(OfflineTestMachine, OnlyLoopbackNamesAreLookedUp)
{
    for (const NameCase& c : kNames) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int answer = getaddrinfo(c.name, "80", &hints, &found);
        if (found)
            freeaddrinfo(found);
        EXPECT_EQ(answer == 0, c.looksUp) << c.name << ": " << gai_strerror(answer);
    }
}

TEST(OfflineTestMachine, TheEnginesDefaultServersAreOutOfReachAndTheLoopbackIsNot)
{
    testing::HttpTestServer server{[](const testing::Request&) { return testing::Reply::ok("", "text/plain"); }};
    NetConnection local;
    EXPECT_EQ(local.connect("localhost", static_cast<uint16_t>(server.port())), NetConnection::Status::Ok);
    const MapSettings defaults;
    NetConnection outside;
    EXPECT_EQ(
        outside.connect(defaults.utmTileServer.host, defaults.utmTileServer.port), NetConnection::Status::Resolve);
}

} // namespace
} // namespace terrakit
