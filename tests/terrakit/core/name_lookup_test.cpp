// A name lookup against the test machine's resolver: the loopback answers, and a name the slow
// resolver holds keeps the caller only until a stop or its time-out, while the resolver goes on.
#include "terrakit/core/name_lookup.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <thread>

#include "terrakit/core/net_connection.h"

#include "tests/support/slow_resolver.h"

namespace terrakit {
namespace {

using Outcome = NameLookupAnswer::Outcome;

const std::string kSlowName = std::string("tiles") + testing_support::kSlowlyResolvedDomain;
constexpr uint16_t kPort = 8080;

uint16_t portOf(const addrinfo& address)
{
    if (address.ai_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(address.ai_addr)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(address.ai_addr)->sin6_port);
}

TEST(NameLookup, TheLoopbackIsFoundByNameAndByNumber)
{
    for (const char* host : {"localhost", "127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        const NameLookupAnswer answer = lookUpName(host, kPort, -1, -1);
        ASSERT_EQ(answer.outcome, Outcome::Found) << gai_strerror(answer.code);
        ASSERT_NE(answer.addresses, nullptr);
        EXPECT_EQ(portOf(*answer.addresses), kPort);
    }
}

TEST(NameLookup, ANameTheResolverCannotFindFailsWithItsCode)
{
    const NameLookupAnswer answer = lookUpName("tile.openstreetmap.org", kPort, -1, -1);
    EXPECT_EQ(answer.outcome, Outcome::Failed);
    EXPECT_EQ(answer.code, EAI_NONAME);
    EXPECT_EQ(answer.addresses, nullptr);
}

// A stop, and a time-out, end the caller's wait while the slow resolver still holds the name; the
// lookup it left ends by itself once the resolver answers.
TEST(NameLookup, AStopOrATimeOutEndsTheWaitWhileTheResolverHoldsTheName)
{
    const int ended = testing_support::endedHeldLookups();

    NetAbort stop;
    std::thread stopper([&] {
        if (testing_support::awaitHeldLookups(1))
            stop.trigger();
    });
    const NameLookupAnswer stopped = lookUpName(kSlowName, kPort, stop.waitHandle(), -1);
    stopper.join();
    EXPECT_EQ(stopped.outcome, Outcome::Stopped);
    EXPECT_EQ(stopped.addresses, nullptr);
    EXPECT_EQ(testing_support::endedHeldLookups(), ended) << "the caller waited for the resolver";

    constexpr int kShortTimeOutMs = 50;
    const NameLookupAnswer timedOut = lookUpName(kSlowName, kPort, -1, kShortTimeOutMs);
    EXPECT_EQ(timedOut.outcome, Outcome::TimedOut);
    EXPECT_EQ(testing_support::endedHeldLookups(), ended) << "the caller waited for the resolver";

    ASSERT_TRUE(testing_support::awaitHeldLookups(2));
    testing_support::letHeldLookupsGo();
}

} // namespace
} // namespace terrakit
