/*
 * Checks how colours held as 0x00BBGGRR become display pixels, and how shadeColor blends a value
 * between 0 and 1 into a colour ramp. The pixel layout is global state that setColorFormat must
 * choose before toDeviceColor gives anything but 0.
 */
#include "terrakit/view/device_colors.h"

#include "terrakit/view/master.h"

#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

TEST(DeviceColors, LayoutsByDisplayFormatAndConversion)
{
    struct Case {
        const char* name;
        int format;
        bool convertible;
        uint32_t red, orange;
    };
    // Pure red 0x000000FF and the orange 0x00FF8000 (blue FF, green 80) with an alpha byte.
    const Case cases[] = {
        {"convertible, any format", 23, true, 0xFF0000, 0x000080FF},
        {"X8R8G8B8", kFormatX8R8G8B8, false, 0xFF0000, 0x000080FF},
        {"X1R5G5B5", kFormatX1R5G5B5, false, 0x7C00, 0x021F},
        {"any other 16-bit", 23, false, 0xF800, 0x021F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setColorFormat(c.format, c.convertible);
        EXPECT_TRUE(colorLayout.colorFormatKnown);
        EXPECT_EQ(colorLayout.is32Bit, c.red == 0xFF0000);
        EXPECT_EQ(toDeviceColor(0x000000FF), c.red);
        EXPECT_EQ(toDeviceColor(0x00FF8000), c.orange);
        EXPECT_EQ(toDeviceColor(0x7F00FF80) >> 24, 0x7Fu) << "alpha passes unchanged";
    }
    colorLayout = {};
    EXPECT_EQ(toDeviceColor(0x00FF8000), 0u) << "no colour before the layout is known";
    // Leaves a known 32-bit layout behind, since the empty one would turn later colours into 0.
    setColorFormat(kFormatX8R8G8B8, true);
}

TEST(DeviceColors, SwapRedBlueExchangesTheOuterBytesAndDropsAlpha)
{
    EXPECT_EQ(swapRedBlue(0x00FF8000), 0x000080FFu);
    EXPECT_EQ(swapRedBlue(0x12345678), 0x00785634u);
    EXPECT_EQ(swapRedBlue(swapRedBlue(0x00ABCDEF)), 0x00ABCDEFu);
}

using ShadeTest = testing::OverlayTest;

// The stops lie 0.25 apart and channels are cut down to whole numbers: 0.125 is halfway from black
// to red, 127.5, hence 0x7F. Stops are stored with red lowest, results have red highest.
TEST_F(ShadeTest, RampRunsThroughTheFiveStops)
{
    defaultColors[5] = 0x000000; // black
    defaultColors[6] = 0x0000FF; // red
    defaultColors[7] = 0x00FFFF; // yellow
    defaultColors[8] = 0x00FF00; // green
    defaultColors[9] = 0xFF0000; // blue
    struct Case {
        double value;
        uint32_t colour;
    };
    const Case cases[] = {{0, 0x000000}, {0.125, 0x7F0000}, {0.25, 0xFF0000}, {0.5, 0xFFFF00}, {0.75, 0x00FF00},
        {0.875, 0x007F7F}, {1.0, 0x0000FF}};
    for (const Case& c : cases)
        EXPECT_EQ(shadeColor(c.value), c.colour) << c.value;
    paintState.engineReady = false;
    EXPECT_EQ(shadeColor(0.5), 0u) << "nothing before the engine runs";
    paintState.engineReady = true;
}

} // namespace
} // namespace terrakit
