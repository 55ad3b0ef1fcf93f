// The shading ramp: five stops from the settings' colours, the magnitude of the ratio, capped at
// 1, and halves rounded to the even neighbour.
#include <gtest/gtest.h>

#include "tests/platform/forms/forms_fixture.h"

#include "app/shell/color_helpers.h"
#include "app/shell/settings_vars.h"

namespace {

using mapwright::ColorRamp;
using mapwright::Colors;

constexpr int32_t rgb(int r, int g, int b) { return r + g * 256 + b * 65536; }

class ColorRampTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::copy(std::begin(Colors), std::end(Colors), saved);
        Colors[5] = rgb(0, 0, 255);
        Colors[6] = rgb(1, 255, 200);
        Colors[7] = rgb(0, 255, 0);
        Colors[8] = rgb(255, 255, 0);
        Colors[9] = rgb(255, 0, 0);
    }
    void TearDown() override { std::copy(std::begin(saved), std::end(saved), Colors); }
    int32_t saved[26] = {};
};

TEST_F(ColorRampTest, StopsMidpointsAndRatiosOutsideTheRange)
{
    const struct {
        double ratio;
        int32_t colour;
    } rows[] = {
        {0, rgb(0, 0, 255)},
        {0.25, rgb(1, 255, 200)},
        {0.5, rgb(0, 255, 0)},
        {0.75, rgb(255, 255, 0)},
        {1, rgb(255, 0, 0)},
        {1.5, rgb(255, 0, 0)},
        {-1, rgb(255, 0, 0)},
        {-0.5, rgb(0, 255, 0)},
        // Midpoint of stops 5 and 6: 0.5 to 0, 127.5 to 128, 227.5 to 228 (halves to even).
        {0.125, rgb(0, 128, 228)},
        // A quarter of the way from green to yellow: 63.75 to 64.
        {0.5625, rgb(64, 255, 0)},
        {0.875, rgb(255, 128, 0)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ColorRamp(row.ratio), row.colour) << row.ratio;
}

TEST_F(ColorRampTest, SystemColoursAreResolvedFirst)
{
    forms_test::application();
    // A system colour (top bit set) is the colour the system shows for it, never its bits.
    Colors[5] = static_cast<int32_t>(0x80000005u);
    EXPECT_EQ(ColorRamp(0), mapwright::TranslateColor(Colors[5]));
    EXPECT_EQ(ColorRamp(0) & ~0xFFFFFF, 0);
}

} // namespace
