/*
 * Checks what selecting a mouse mode changes: the stored mode, the cursor, the status bar text,
 * the message on the map and the point selection. The fixture tests drive selectMouseMode, then
 * compare the shared globals with what the scripted host and the recording sink took down. Those
 * globals outlive a test, so SetUp resets view, paint and interaction state before installing the
 * host, and TearDown takes the host out again. The last test reads the cursor table alone and
 * needs no fixture.
 */
#include "terrakit/view/mouse_modes.h"

#include <gtest/gtest.h>

#include "terrakit/core/host_services.h"
#include "terrakit/model/selection.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

#include "tests/support/recording_sink.h"

namespace terrakit {
namespace {

class MouseModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetViewState();
        resetPaintState();
        resetInteraction();
        setHostServices(&host);
    }
    void TearDown() override { setHostServices(nullptr); }

    // Looks at the latest event alone, so it has to be called before anything else fires; that
    // event must be a status bar update carrying the text as its first argument.
    std::string statusBarText() const
    {
        EXPECT_FALSE(sink.events.empty());
        EXPECT_EQ(sink.events.back().id, EventId::updateStatusBar);
        return std::get<std::string>(sink.events.back().args[0]);
    }

    ScriptedHost host;
    testing_support::RecordingSink sink;
};

TEST_F(MouseModeTest, EveryModeShowsItsCursorAndHelpText)
{
    struct Case {
        int16_t mode;
        const char* toolbarKey;
        int cursor;
        const char* text;
    };
    const Case cases[] = {
        {1, "pan", 0, "Left click on map to pan.  Right click selects tracks and waypoints."},
        {2, "zoom", 5, "Zoom the map to a specific area by drawing a box around it."},
        {3, "rect", 2, "Select groups of track points by drawing a box around them."},
        {4, "point", 4, "Select a track point or waypoint by left clicking.  Del key deletes.  Ins inserts points."},
        {5, "graph", 6, "Click on a track in the map to profile it."},
        {6, "markwp", 8, "Left click to place a waypoint. Right click on waypoints to edit their attributes."},
        {7, "draw", 10, "Left click to draw a new track.  Right click to save drawn track."},
        {8, "cuttrack", 9, "Left click on a line segment to split a track, deleting the segment."},
        {9, "reload", 7,
            "Left click on a single map tile to force a reload. Or draw a box for (limited) batch map download."},
        {10, "merge", 12,
            "Merge tracks by clicking on them in succession.\n  * Right click for options (reversing, saving merged "
            "tracks)."},
        {11, "info", 14, "Mouse over track points and waypoints to query for info."},
    };
    for (const Case& c : cases) {
        // Start from a different mode, 2 when the case is mode 1 and otherwise 1, because
        // reselecting the current mode puts no message on the map.
        paintInputs.mouseMode = c.mode == 1 ? 2 : 1;
        selection.numSelected = 3;
        EXPECT_EQ(selectMouseMode(c.mode), 0);
        EXPECT_EQ(paintInputs.mouseMode, c.mode);
        EXPECT_EQ(mouseModeInfo(c.mode)->toolbarKey, c.toolbarKey);
        EXPECT_EQ(view.currentCursor, c.cursor) << c.mode;
        EXPECT_EQ(host.cursors.back(), c.cursor) << c.mode;
        EXPECT_EQ(statusBarText(), c.text);
        EXPECT_EQ(paintInputs.statusText, c.text) << "shown on the map when the mode changes";
        EXPECT_EQ(paintInputs.statusDuration, 6000u);
        EXPECT_EQ(selection.numSelected, 0);
    }
}

TEST_F(MouseModeTest, ReselectingTheCurrentModeOnlyRefreshesTheStatusBar)
{
    selectMouseMode(kBoxSelectMode);
    // Emptied after the first selection, so text found here later could come from the second one
    // alone.
    paintInputs.statusText.clear();
    selection.numSelected = 5;
    sink.events.clear();
    selectMouseMode(kBoxSelectMode);
    EXPECT_EQ(statusBarText(), "Select groups of track points by drawing a box around them.");
    EXPECT_TRUE(paintInputs.statusText.empty()) << "no on-map message";
    EXPECT_EQ(selection.numSelected, 0);
}

TEST_F(MouseModeTest, ValuesThatAreNoModeKeepTheCursorAndSelection)
{
    // 12 is one past the last mode and 0 one below the first. The number is still stored and
    // announced as No Mode, while cursor and selection stay.
    for (int16_t mode : {int16_t{12}, int16_t{0}, int16_t{-3}}) {
        selectMouseMode(kZoomBoxMode);
        // Counted after the zoom box mode has set its own cursor, so a difference would come from
        // the invalid value.
        const size_t cursorsBefore = host.cursors.size();
        selection.numSelected = 4;
        selectMouseMode(mode);
        EXPECT_EQ(paintInputs.mouseMode, mode);
        EXPECT_EQ(view.currentCursor, kZoomBoxCursor) << mode;
        EXPECT_EQ(host.cursors.size(), cursorsBefore) << mode;
        EXPECT_EQ(selection.numSelected, 4) << mode;
        EXPECT_EQ(statusBarText(), "No Mode");
        EXPECT_EQ(paintInputs.statusText, "No Mode");
    }
}

TEST(CursorTable, WaitCursorIsTheSystemCursorBetweenDrawAndMerge)
{
    // Cursor numbers index this table, so 15 entries reach exactly to 14, the info mode's cursor.
    EXPECT_EQ(kCursorResources.size(), 15u);
    EXPECT_EQ(kCursorResources[kWaitCursor], kSystemCursor);
    EXPECT_EQ(kCursorResources[kArrowCursor], kSystemCursor);
    EXPECT_EQ(kCursorResources[kDrawCursor], 212);
    EXPECT_EQ(kCursorResources[kMergeCursor], 253);
}

} // namespace
} // namespace terrakit
