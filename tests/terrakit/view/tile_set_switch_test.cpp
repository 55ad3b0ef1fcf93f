/*
 * Drives tile set switches and the aerial toggle through the global view state, then checks the
 * set, the zoom and the events that reach the recording sink. The catalogue and view are globals
 * shared by all tests, so SetUp rebuilds them before each one. It leaves UTMzoom at 4, and the
 * tests tell a kept zoom from a jump to a set's own scale by comparing with that value.
 */
#include "terrakit/view/tile_set_switch.h"

#include <gtest/gtest.h>

#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/view_state.h"

#include "tests/support/recording_sink.h"

namespace terrakit {
namespace {

class TileSetSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initTileSetCatalog();
        resetViewState();
        setTileSetFlags(-1, -1, false);
        view.UTMzoom = 4;
    }

    // Built with the fixture before SetUp runs, so events raised there would count too; a test
    // that expects an empty list relies on SetUp raising none.
    testing_support::RecordingSink sink;
};

TEST_F(TileSetSwitchTest, ForcedSwitchJumpsToTheNativeScaleUnlessComingFromNoMap)
{
    view.TileSet = 3;
    selectTileSet(20);
    EXPECT_DOUBLE_EQ(view.UTMzoom, tileSetCatalog[20].metresPerPixel);
    EXPECT_DOUBLE_EQ(view.zoomDegPerPixel, tileSetCatalog[20].pixelDegrees);

    // The first switch changed both set and zoom, so they are put back before the start from no
    // map.
    resetViewState();
    view.UTMzoom = 4;
    view.TileSet = kNoMapTileSet;
    selectTileSet(20);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 4);
}

TEST_F(TileSetSwitchTest, SwitchesThatDoNothing)
{
    struct Case {
        const char* name;
        ViewMode mode;
        int from, to;
    };
    const Case cases[] = {
        {"forced switch to the current set", ViewMode::Map2d, 3, 3},
        {"forced switch while a 3-D model is built", ViewMode::Building3d, 3, 20},
        {"forced switch outside the catalogue", ViewMode::Map2d, 3, -4},
    };
    for (const Case& c : cases) {
        // Every case sets its full starting state, so a switch that wrongly went through cannot
        // spoil the next case.
        view.viewMode = c.mode;
        view.TileSet = static_cast<int16_t>(c.from);
        view.UTMzoom = 4;
        sink.events.clear();
        selectTileSet(static_cast<int16_t>(c.to));
        EXPECT_EQ(view.TileSet, c.from) << c.name;
        EXPECT_DOUBLE_EQ(view.UTMzoom, 4) << c.name;
        EXPECT_TRUE(sink.events.empty()) << c.name;
    }
    view.viewMode = ViewMode::Map2d;
    view.TileSet = 3;
    changeTileSet(kTileSetRows);
    EXPECT_EQ(view.TileSet, 3) << "an ordinary switch outside the catalogue";
}

TEST_F(TileSetSwitchTest, OrdinarySwitchKeepsTheZoomAndReportsEvenTheSameSet)
{
    view.TileSet = kNoMapTileSet;
    changeTileSet(kNoMapTileSet);
    EXPECT_TRUE(sink.events.empty()) << "the no-map set in the 2-D view is not reported";

    view.TileSet = 3;
    // May move to another level of set 3 to suit the zoom, so the settled set is read back instead
    // of assuming 3.
    selectTileLevel(false);
    const int16_t level = view.TileSet;
    changeTileSet(level);
    EXPECT_EQ(view.TileSet, level);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 4);
    // The sink is not cleared after selectTileLevel, so exactly one event also means that call
    // reported nothing. The assertion guards events[0] below.
    ASSERT_EQ(sink.ids(), (std::vector<EventId>{EventId::updateTileSet}));
    EXPECT_EQ(std::get<int32_t>(sink.events[0].args[0]), level);
}

TEST_F(TileSetSwitchTest, AerialKindFollowsUseUrban)
{
    struct Case {
        int from;
        bool useUrban;
        int to;
    };
    // Set 9 goes to 12-16 whichever way useUrban is set; 14 goes to 8-11 only when it is false,
    // and otherwise stays exactly 14. Set 3 is in neither range and stays.
    const Case cases[] = {{9, false, 12}, {14, false, 8}, {9, true, 12}, {14, true, 14}, {3, false, 3}};
    for (const Case& c : cases) {
        view.TileSet = static_cast<int16_t>(c.from);
        view.useUrban = c.useUrban;
        view.UTMzoom = tileSetCatalog[static_cast<size_t>(c.to)].metresPerPixel;
        toggleAerialKind();
        // The level may move within the family; the family is what the toggle chooses.
        const bool urban = view.TileSet >= 12 && view.TileSet <= 16;
        const bool blackAndWhite = view.TileSet >= 8 && view.TileSet <= 11;
        if (c.to == 12)
            EXPECT_TRUE(urban) << c.from << " to " << view.TileSet;
        else if (c.to == 8)
            EXPECT_TRUE(blackAndWhite) << c.from << " to " << view.TileSet;
        else
            EXPECT_EQ(view.TileSet, c.to) << c.from;
    }
}

} // namespace
} // namespace terrakit
