#include "terrakit/tiles/fetch_pacing.h"

#include <gtest/gtest.h>

#include "platform/win/sync.h"

namespace terrakit {
namespace {

constexpr uint64_t kSpacingMs = 125;

TEST(FetchPacing, OnlyASilentHostWaitsItsTurn)
{
    const std::string host = "pacing.test:443";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(takeHostTurn(host), 0u) << "a host never found silent is asked at once";

    const uint64_t silentFrom = win::GetTickCount64();
    noteHostSilent(host);
    // Each turn lies a spacing after the one before, however quickly they are taken. A turn is
    // known only within the clock readings around its call: the earliest of the one before and
    // the latest of this one are compared.
    uint64_t earliestTurnBefore = silentFrom;
    for (int i = 0; i < 4; ++i) {
        const uint64_t before = win::GetTickCount64();
        const uint64_t wait = takeHostTurn(host);
        const uint64_t after = win::GetTickCount64();
        EXPECT_GE(after + wait, earliestTurnBefore + kSpacingMs) << "turn " << i;
        earliestTurnBefore = before + wait;
    }

    noteHostAnswered(host);
    EXPECT_EQ(takeHostTurn(host), 0u) << "an answer ends the pacing";
    EXPECT_EQ(takeHostTurn("other.test:443"), 0u);
}

TEST(FetchPacing, FailuresWaitLongerEachTimeUpToAMinute)
{
    EXPECT_EQ(retryDelayAfter(1), 1000u);
    EXPECT_EQ(retryDelayAfter(2), 2000u);
    EXPECT_EQ(retryDelayAfter(6), 32000u);
    EXPECT_EQ(retryDelayAfter(7), 60000u);
    EXPECT_EQ(retryDelayAfter(15), 60000u);
}

} // namespace
} // namespace terrakit
