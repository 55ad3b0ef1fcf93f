/*
 * Checks the life of the status message, from showStatusMessage() through the frames that draw it
 * to the fade that clears it. The test clock is the variable now, which tests move by hand between
 * frames. showStatusMessage() sets the text, the tick and the full alpha, and drawStatusMessage()
 * then reads them on every frame and lowers the alpha once the duration has passed. The later
 * tests look at the drawn pixels: where the box lies and how a wide message is broken into lines.
 */
#include "terrakit/view/status_message.h"

#include <cstdlib>

#include "platform/imaging/image.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

class StatusMessageTest : public testing::OverlayTest {
protected:
    // One overlay pass's last step; true when the message left ink in its corner.
    bool drawFrame()
    {
        beginFrame();
        drawStatusMessage();
        endFrame();
        // Looks at the bottom 100 rows over the full width, where the message box lies.
        return inkedIn(0, height() - 100, width(), height()) > 0;
    }
};

TEST_F(StatusMessageTest, FullStrengthForItsDurationThenFiveFadingSteps)
{
    showStatusMessage("Calibration Complete.", 5000);
    EXPECT_FLOAT_EQ(statusFade.statusAlpha, 0.95f);
    EXPECT_EQ(paintInputs.statusShownTick, now);
    // Exactly 5000 ticks after showing, the message still has full strength; the fade starts with
    // the tick after that.
    now += 5000;
    EXPECT_TRUE(drawFrame());
    EXPECT_FLOAT_EQ(statusFade.statusAlpha, 0.95f) << "still within its time";
    now += 1;
    // Each frame takes 0.2 off the alpha: 0.95, 0.75, 0.55, 0.35, 0.15. A fifth step would pass
    // below zero, so it clears the text instead.
    for (float level : {0.75f, 0.55f, 0.35f, 0.15f}) {
        EXPECT_TRUE(drawFrame());
        EXPECT_NEAR(statusFade.statusAlpha, level, 1e-5);
        EXPECT_FALSE(paintState.animateNextFrame);
        now += 100;
    }
    EXPECT_FALSE(drawFrame()) << "the fifth step clears it and draws nothing";
    EXPECT_TRUE(paintInputs.statusText.empty());
    EXPECT_TRUE(paintState.animateNextFrame);
    paintState.animateNextFrame = false;
    EXPECT_FALSE(drawFrame());
}

TEST_F(StatusMessageTest, NewMessageDuringTheFadeRestoresFullStrength)
{
    showStatusMessage("Loading", 100);
    now += 200;
    // Two frames at the same tick still take two steps, 0.95 to 0.75 to 0.55, so the fade goes by
    // frames drawn and not by time.
    drawFrame();
    drawFrame();
    ASSERT_NEAR(statusFade.statusAlpha, 0.55f, 1e-5);
    showStatusMessage("Loaded", 100);
    EXPECT_FLOAT_EQ(statusFade.statusAlpha, 0.95f);
    EXPECT_EQ(paintInputs.statusText, "Loaded");
    EXPECT_TRUE(drawFrame());
    EXPECT_FLOAT_EQ(statusFade.statusAlpha, 0.95f);
}

TEST_F(StatusMessageTest, TextIsCutToTheBuffer)
{
    showStatusMessage(std::string(5000, 'x'), 100);
    // One byte of the buffer is left over, as a terminating zero needs.
    EXPECT_EQ(paintInputs.statusText.size(), kStatusTextBytes - 1);
}

TEST_F(StatusMessageTest, DrawnBoxedAtTheBottomLeft)
{
    showStatusMessage("Saved", 1000);
    ASSERT_TRUE(drawFrame());
    EXPECT_TRUE(inked(16, height() - 90 + dx.labelFonts[4]->lineHeight() / 2)) << "the box's rim";
    EXPECT_EQ(inkedIn(0, 0, width(), height() - 100), 0);
}

// The banners of the point-editing modes, wider than a small map window: each goes on as many
// lines as it needs, every line inside the window, the last where a one-line message lies.
TEST_F(StatusMessageTest, AMessageWiderThanTheMapGoesOnLinesThatFitIt)
{
    const char* const banners[] = {
        "Move points by clicking and dragging.  Right click un-selects.  Delete key deletes points.",
        "Move point by clicking and dragging.  Right click un-selects.  Delete key deletes."};
    const int line = dx.labelFonts[4]->lineHeight();
    // The lower edge of a one-line box: its text starts 90 pixels above the bottom, and one line
    // height and 4 pixels are added.
    const int oneLineBottom = height() - 90 + line + 4;
    for (const char* banner : banners) {
        SCOPED_TRACE(banner);
        // Without this the banner would fit on one line and the checks below would say nothing
        // about wrapping.
        ASSERT_GT(dx.labelFonts[4]->textExtent(banner).x, width()) << "the banner is wider than this map";
        showStatusMessage(banner, 1000);
        ASSERT_TRUE(drawFrame());
        // Pictures are written only when the variable names a directory. The character at index 10
        // is the s of "points" in the first banner and a space in the second, so the files end in
        // 1 and 0.
        if (const char* keep = std::getenv("MW_SCREENSHOT_DIR")) {
            std::vector<uint8_t> png;
            if (imaging::encodeImage(frame, imaging::FileFormat::Png, png))
                testing_support::writeFile(
                    std::string(keep) + "/status-banner-" + std::to_string(banner[10] == 's') + ".png",
                    std::string(png.begin(), png.end()));
        }
        EXPECT_EQ(inkedIn(width() - 3, 0, width(), height()), 0) << "nothing reaches the window's right edge";
        EXPECT_EQ(inkedIn(0, oneLineBottom + 1, width(), height()), 0) << "nothing below a one-line message";
        EXPECT_TRUE(inked(16, oneLineBottom - line / 2)) << "the box's rim beside the last line";
        // One line height above the top of a one-line message, a row the rim reaches only if the
        // box has grown upwards.
        EXPECT_TRUE(inked(16, height() - 90 - line)) << "the box rose for the lines above it";
    }
}

} // namespace
} // namespace terrakit
