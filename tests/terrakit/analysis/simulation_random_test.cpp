/*
 * Pins down the simulation's random numbers, where one seed has to give the same run each time.
 * The tests cover the raw integer draws, their range, and the normal draws made from them,
 * including the state that seeding must clear. Seeds are fixed, so the statistical checks give the
 * same result on each run.
 */
#include "terrakit/analysis/simulation_random.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace terrakit {
namespace {

TEST(SimRandom, SeedOneGivesTheCStandardsExampleSequence)
{
    // The first draws of the example rand() of the C standard (ISO C 7.22.2) seeded with 1.
    SimRandom random(1);
    for (int expected : {16838, 5758, 10113, 17515, 31051})
        EXPECT_EQ(random.next(), expected);
}

TEST(SimRandom, ReseedingRepeatsTheDrawsAndForgetsTheCachedNormal)
{
    SimRandom random(42);
    const double first = random.gaussianRandom();
    const double second = random.gaussianRandom();
    // After this third draw a normal is still cached. If seed() kept it, the next call would
    // return it instead of the first value of the new sequence.
    random.gaussianRandom(); // leaves a cached partner behind
    random.seed(42);
    EXPECT_DOUBLE_EQ(random.gaussianRandom(), first);
    EXPECT_DOUBLE_EQ(random.gaussianRandom(), second);
}

TEST(SimRandom, DrawsCoverTheFifteenBitRange)
{
    SimRandom random(2024);
    int lowest = kSimRandomMax, highest = 0;
    // 400000 draws over 32768 values give about 12 for each, enough for both ends to turn up.
    for (int i = 0; i < 400000; ++i) {
        const int draw = random.next();
        lowest = std::min(lowest, draw);
        highest = std::max(highest, draw);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, kSimRandomMax);
}

TEST(SimRandom, NormalDrawsHaveZeroMeanAndUnitSpread)
{
    SimRandom random(2024);
    constexpr int kDraws = 40000;
    double sum = 0, squares = 0;
    for (int i = 0; i < kDraws; ++i) {
        const double g = random.gaussianRandom();
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        squares += g * g;
    }
    // The mean of 40000 unit normals has a standard error of 1/200 = 0.005, so 0.03 leaves six of
    // them as room.
    EXPECT_NEAR(sum / kDraws, 0, 0.03);
    EXPECT_NEAR(squares / kDraws, 1, 0.03);
}

} // namespace
} // namespace terrakit
