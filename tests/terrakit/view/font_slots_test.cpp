/*
 * Drives createFontSlot with the map engine running and compares the device's font and colour
 * arrays before and after, for ordinary slots, refused indices and the index that stores a search
 * key instead.
 */
#include "terrakit/view/font_slots.h"

#include <climits>

#include "terrakit/tiles/map_settings.h"

#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace {

using FontSlotTest = testing::MapEngineTest;

TEST_F(FontSlotTest, IndicesOutsideTheSixSlotsChangeNothing)
{
    const auto fonts = dx.labelFonts;
    const auto colours = dx.fontColors;
    // A refused index also returns 0, so just the unchanged arrays show the refusal.
    for (int index : {6, 7, -1, -98, -100, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(createFontSlot(index, "Tahoma", 10, true, false, 0x123456), 0);
        EXPECT_EQ(dx.labelFonts, fonts);
        EXPECT_EQ(dx.fontColors, colours);
    }
    // The last slot does change, which proves the loop's arguments were otherwise acceptable.
    EXPECT_EQ(createFontSlot(5, "Tahoma", 10, true, false, 0x123456), 0);
    EXPECT_NE(dx.labelFonts[5], fonts[5]);
    EXPECT_EQ(dx.fontColors[5], 0x123456u);
}

TEST_F(FontSlotTest, PlaceSearchKeySlotKeepsThirtyFiveCharactersAndMakesNoFont)
{
    const auto fonts = dx.labelFonts;
    EXPECT_EQ(createFontSlot(kPlaceSearchKeySlot, std::string(40, 'k'), 12, false, false, 0), 0);
    EXPECT_EQ(mapSettings.placeSearchKey, std::string(35, 'k'));
    EXPECT_EQ(dx.labelFonts, fonts);
}

TEST_F(FontSlotTest, HeightFollowsPointsAtNinetySixPixelsPerInch)
{
    ASSERT_EQ(createFontSlot(0, "Verdana", 15, false, true, 0), 0);
    // 15 points at 72 to the inch are 15 x 96 / 72 = 20 pixels.
    EXPECT_EQ(dx.labelFonts[0]->desc().height, 20);
    EXPECT_TRUE(dx.labelFonts[0]->desc().italic);
    EXPECT_EQ(dx.labelFonts[0]->desc().weight, 400);
}

} // namespace
} // namespace terrakit
