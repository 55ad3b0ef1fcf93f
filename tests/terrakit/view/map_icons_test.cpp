/*
 * Checks which sprite cell stands for an icon number, a rider state or a waypoint symbol, and how
 * those sprites reach the window. The lookups are tested as tables. The drawing tests set the
 * globals that drawLiveIcons reads, render a frame and count inked pixels around the expected
 * place, so they check position and size more than exact artwork.
 */
#include "terrakit/view/map_icons.h"

#include "terrakit/view/builtin_images.h"
#include "terrakit/view/frame_passes.h"

#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

// Numbers from 1 to 11 lie one above their cell, so 6 gives 5; 12 and 13 jump to cells 21 and 22.
// Whatever has no icon, negative numbers included, gives -1.
TEST(MapIcons, IconNumbersToSpriteCells)
{
    struct Case {
        int icon, cell;
    };
    for (Case c : {Case{0, -1}, Case{1, 0}, Case{6, 5}, Case{11, 10}, Case{12, 21}, Case{13, 22}, Case{14, -1},
             Case{255, -1}, Case{-3, -1}})
        EXPECT_EQ(iconCell(c.icon), c.cell) << c.icon;
}

// An unknown state is drawn as riding, cell 1, and not left out as an unknown icon number is.
TEST(MapIcons, RiderStatesToSpriteCells)
{
    struct Case {
        int16_t state, cell;
    };
    for (Case c : {Case{kAgentRiding, 1}, Case{kAgentStopped, 8}, Case{kAgentRidingHome, 17}, Case{0, 1}})
        EXPECT_EQ(riderCell(c.state), c.cell) << c.state;
}

TEST(MapIcons, SymbolTableRowsThatTheOverlayNames)
{
    EXPECT_EQ(symbolCells[0], 0);
    EXPECT_EQ(symbolCells[37], -1) << "Text Label (No Dot)";
    EXPECT_EQ(symbolCells[38], 25) << "Photo";
    EXPECT_EQ(symbolCells[95], 10) << "PLS (Point Last Seen)";
    // Checks only the upper limit, because -1 is a valid entry for a symbol that has no picture.
    for (int16_t cell : symbolCells)
        EXPECT_LT(cell, kSymbolCells);
}

using IconDrawTest = testing::OverlayTest;

// With half a cell on each side, a centre at x = 20 puts the left edge at 0, which still counts as
// inside; at 19 the icon is not drawn at all. Likewise the centre may go down to y = 280 but not
// 281.
TEST_F(IconDrawTest, SpriteIconMustLieWhollyInsideTheWindow)
{
    struct Case {
        const char* name;
        double x, y;
        bool drawn;
    };
    // Cell 0 is 40 x 40 and centred on its position.
    const Case cases[] = {
        {"touching the left edge", 20, 100, true},
        {"one pixel too far left", 19, 100, false},
        {"touching the bottom", 100, 280, true},
        {"one pixel too low", 100, 281, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beginFrame();
        drawSpriteIcon(0, pixelPoint(c.x, c.y), 1.0, 0);
        endFrame();
        EXPECT_EQ(inkedIn(0, 0, width(), height()) > 0, c.drawn);
    }
}

// Unlike the sprite icons, a waypoint symbol stays visible while part of it is in the window. The
// one at x = -40 lies wholly outside and is there to show that drawing it does no harm to the
// frame.
TEST_F(IconDrawTest, WaypointSymbolPartlyInsideIsDrawnCutOff)
{
    beginFrame();
    drawWaypointSymbol(0, false, pixelPoint(2, 100));
    drawWaypointSymbol(0, false, pixelPoint(-40, 100));
    endFrame();
    EXPECT_GT(inkedIn(0, 80, 20, 120), 10);
}

TEST_F(IconDrawTest, WaypointSymbolShowsItsCellOfTheSheet)
{
    const imaging::Image& sheet = *builtinImage(SymbolSheet);
    for (int cell : {0, 5, 17}) {
        SCOPED_TRACE(cell);
        beginFrame();
        drawWaypointSymbol(cell, false, pixelPoint(200, 150));
        endFrame();
        // The cell's centre texel (10, 8) lands on the position.
        const SheetCell c = symbolCell(cell);
        // The sheet is stored row by row, so the index is the row times the sheet width plus the
        // column.
        const uint32_t expected = sheet.pixels[static_cast<size_t>((c.y + 8) * sheet.width + c.x + 10)];
        const uint32_t drawn = at(200, 150);
        // Compares the three colour channels one by one with a margin of 24, as drawing may blend
        // a texel with its neighbours.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((drawn >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF), 24);
    }
}

// The gain of more than 300 pixels comes from the larger symbol and the disc together. The two
// probes bound the disc: it covers the point 14 pixels above the centre but not the one 22 pixels
// above.
TEST_F(IconDrawTest, HighlightedSymbolIsLargerAndLiesOnADisc)
{
    beginFrame();
    drawWaypointSymbol(0, false, pixelPoint(200, 150));
    endFrame();
    const int plain = inkedIn(170, 120, 230, 180);
    beginFrame();
    drawWaypointSymbol(0, true, pixelPoint(200, 150));
    endFrame();
    EXPECT_GT(inkedIn(170, 120, 230, 180), plain + 300);
    EXPECT_TRUE(inked(200, 136)) << "the disc shows above the symbol";
    EXPECT_FALSE(inked(200, 128));
}

// Sets up both the live position and the profile marker, which take their picture from the same
// iconNum, so one number without a cell must hide both.
TEST_F(IconDrawTest, IconNumbersWithoutACellDrawNothing)
{
    paintInputs.livePositionActive = true;
    liveIcons.livePosition = pixelPoint(200, 150);
    profileSettings.showProfileMarker = true;
    profileMarker.profileMarkerPos = pixelPoint(100, 100);
    for (int16_t icon : {0, 14, 99}) {
        overlaySettings.iconNum = icon;
        beginFrame();
        drawLiveIcons();
        endFrame();
        EXPECT_EQ(inkedIn(0, 0, width(), height()), 0) << icon;
    }
    // The counterpart: with the same positions a valid number draws both icons, so the empty
    // frames above were due to the number alone.
    overlaySettings.iconNum = 1;
    beginFrame();
    drawLiveIcons();
    endFrame();
    EXPECT_GT(inkedIn(180, 130, 220, 170), 200) << "the live position";
    EXPECT_GT(inkedIn(80, 80, 120, 120), 200) << "the profile position";
    // This flag is global and would make later tests draw a live position too.
    paintInputs.livePositionActive = false;
}

// Each frame adds half the speed ratio: 3 gives 1.5, so the phase reads 1.5, 3 and 4.5, and the
// fourth step would reach 6 and starts again at 0. The phase lives in liveIcons between frames, so
// the result depends on how many frames were drawn.
TEST_F(IconDrawTest, AnimatedProfileIconAdvancesItsPhaseWithSpeed)
{
    profileSettings.showProfileMarker = true;
    profileMarker.profileMarkerPos = pixelPoint(200, 150);
    profileMarker.profileMarkerSpeedRatio = 3;
    overlaySettings.iconNum = 9;
    float phases[4];
    for (float& phase : phases) {
        beginFrame();
        drawLiveIcons();
        endFrame();
        phase = liveIcons.liveIconPhase;
    }
    EXPECT_FLOAT_EQ(phases[0], 1.5f);
    EXPECT_FLOAT_EQ(phases[1], 3.0f);
    EXPECT_FLOAT_EQ(phases[2], 4.5f);
    EXPECT_FLOAT_EQ(phases[3], 0.0f) << "wraps at six frames";
    EXPECT_GT(inkedIn(150, 80, 250, 160), 50) << "standing on its position";
}

// The low budget of 0.25 is the default here, so a test that needs a full-sized rider has to raise
// it.
SimAgent walkerRecord(const TrackPoint& position, bool active, int16_t state = kAgentRiding, int16_t heading = 0)
{
    SimAgent agent;
    agent.active = active ? 1 : 0;
    agent.position = position;
    agent.state = state;
    agent.heading = heading;
    agent.budgetFraction = 0.25;
    return agent;
}

TEST_F(IconDrawTest, SimulatedWalkersAreDrawnWhileActive)
{
    jobFlags.simRunning = true;
    simAgents.simNumAgents = 2;
    // The list holds three walkers while the count above says two. The third is active, so only
    // the count can keep it from being drawn.
    simAgents.agents = {walkerRecord(pixelPoint(100, 100), true), walkerRecord(pixelPoint(300, 100), false),
        walkerRecord(pixelPoint(200, 200), true)};
    beginFrame();
    drawLiveIcons();
    endFrame();
    EXPECT_GT(inkedIn(80, 80, 120, 120), 100);
    EXPECT_EQ(inkedIn(280, 80, 320, 120), 0) << "inactive";
    EXPECT_EQ(inkedIn(180, 180, 220, 220), 0) << "beyond simNumAgents";
}

// Two riders differ only in their budget, 0.25 against 1.0. The fresh one must cover more than one
// and a half times the pixels, yet the spent one stays large enough to see.
TEST_F(IconDrawTest, ARiderShrinksAsItsBudgetRunsOut)
{
    jobFlags.simRunning = true;
    simAgents.simNumAgents = 2;
    simAgents.agents = {walkerRecord(pixelPoint(100, 150), true), walkerRecord(pixelPoint(300, 150), true)};
    simAgents.agents[1].budgetFraction = 1.0;
    beginFrame();
    drawLiveIcons();
    endFrame();
    const int spent = inkedIn(50, 100, 150, 200), fresh = inkedIn(250, 100, 350, 200);
    EXPECT_GT(spent, 100);
    EXPECT_GT(fresh, spent * 3 / 2);
}

} // namespace
} // namespace terrakit
