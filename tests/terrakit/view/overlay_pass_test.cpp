// The overlay pass through Paint on a white, map-less frame: which objects it draws, in which
// order they cover each other, and what it leaves out.
#include <cmath>
#include <string>

#include "terrakit/core/display_settings.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/symbol_table.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/device_colors.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/labels.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/overlay_steps.h"
#include "terrakit/view/scale_bar.h"
#include "terrakit/view/view_grid.h"

#include "tests/support/pixel_probes.h"
#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using testing::bounded;
using testing::kViewLeftX;
using testing::kViewTopY;
using testing_support::near;
using testing_support::rgb;

// Colours are written with red in the lowest byte and blue in the highest, so 0x0000FF is red.
// Frame pixels may be ordered differently, which is why expectations pass these through deviceRgb
// before comparing.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00C000;

// Each test fills the global layers, selection and settings, calls paint() and then probes pixels
// of the copied frame. Positions are given as window pixels, which works because the view stands
// at a fixed place at 1 m per pixel with no map beneath it, so any ink comes from the overlays.
class OverlayPassTest : public testing::OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        resetOverlayPassState();
        // Unboxed labels: a waypoint without a name then leaves no mark but its symbol.
        overlaySettings.waypointFontBackground = false;
        view.TileSet = kNoMapTileSet;
        // The view is positioned by its centre, so half the window is added to the left edge.
        // Northing falls as rows go down, hence the minus for the top edge. paint() asserts that
        // both edges come out at these constants.
        view.UTMposX = kViewLeftX + width() / 2.0;
        view.UTMposY = kViewTopY - height() / 2.0;
        selectTileLevel(false);
    }
    void TearDown() override
    {
        // The state is global and outlives the test. The selection can also hold addresses of
        // points that were locals of the test body, so it must be emptied before anything else
        // draws.
        resetOverlayPassState();
        OverlayTest::TearDown();
    }
    // Clears what the overlay pass reads, before and after each test. workTrack, simplifyState,
    // legendSettings and the unit system are not covered here, so a test that changes one of them
    // puts it back itself.
    static void resetOverlayPassState()
    {
        layers.clear();
        gisLayers.clear();
        spotLayers.clear();
        searchResultsLayer.waypoints.clear();
        selection = {};
        waypointDisplay = {};
        workingTracks = {};
        gpsJob.gpsTransferActive = false;
        gpsDownloadPoints = {};
        networkDrawing = {};
        crossingDisplay = {};
        playbackLabels = {};
        jobFlags.graphBuilding = false;
        jobFlags.gpsAbort = false;
        displaySettings.utmGridSetting = 0;
        displaySettings.llGridSetting = 0;
        displaySettings.showScale = 0;
    }

    // One frame through Paint, read back from the window.
    void paint()
    {
        Paint(1);
        // A failed ASSERT in this helper leaves only paint(), not the calling test, so the
        // caller's probes would still run, on the frame copied earlier.
        ASSERT_GE(sink.presents, 1);
        ASSERT_EQ(viewGrid.viewLeftX, kViewLeftX);
        ASSERT_EQ(viewGrid.viewTopY, kViewTopY);
        frame.width = sink.frameWidth;
        frame.height = sink.frameHeight;
        frame.pixels = sink.frame;
    }
    uint32_t colourAt(int x, int y) const { return rgb(at(x, y)); }
    static uint32_t deviceRgb(uint32_t colourref) { return rgb(toDeviceColor(colourref)); }
    // A colour of the given alpha blended over the white ground.
    static uint32_t onWhite(uint32_t colour, uint32_t alpha)
    {
        // Blends channel by channel in whole numbers, rounding down, so the byte order of the
        // colour does not matter. A channel of 64 at alpha 170 gives (255 * 85 + 64 * 170) / 255 =
        // 127.
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t c = (colour >> shift) & 0xFF;
            out |= ((255 * (255 - alpha) + c * alpha) / 255) << shift;
        }
        return out;
    }

    // Builds an opaque track, so that a probe on its middle can be compared closely with its
    // colour. The width is stored in a signed byte and must stay at 127 or below. bounded comes
    // last, when the points are in place.
    static Track track(const std::vector<std::pair<double, double>>& pixels, uint32_t colour, int width = 5)
    {
        Track t;
        t.list = pixelTrack(pixels);
        t.list.color = static_cast<int32_t>(colour);
        t.list.width = static_cast<int8_t>(width);
        t.list.alpha = 255;
        return bounded(std::move(t));
    }
    static Waypoint waypoint(double x, double y, const char* name, const char* symbol = "")
    {
        Waypoint w;
        w.name = name;
        w.symbol = symbol;
        w.position = pixelPoint(x, y);
        return w;
    }
    // The returned reference points into the vector. Adding another layer to the same list may
    // move the elements, so finish with one layer before adding the next, or reach it through
    // back().
    static Layer& addLayer(std::vector<Layer>& list, uint32_t colour = kGreen)
    {
        list.emplace_back();
        list.back().color = static_cast<int32_t>(colour);
        return list.back();
    }
};

TEST_F(OverlayPassTest, ReferenceTracksLieUnderMapTracksAndStayWhenTracksAreOff)
{
    // The track's own colour is 0 while its layer is red, so the red expected at (100, 150) has to
    // come from the layer. The wide tolerance of 110 there allows for the white that shows through
    // a faint line.
    addLayer(gisLayers, kRed).tracks.push_back(track({{20, 150}, {380, 150}}, 0));
    addLayer(layers).tracks.push_back(track({{200, 20}, {200, 280}}, kBlue));
    paint();
    EXPECT_TRUE(near(colourAt(200, 150), deviceRgb(kBlue), 8)) << "the map track crosses over the reference one";
    EXPECT_TRUE(near(colourAt(100, 150), deviceRgb(kRed), 110)) << "the reference track is drawn faint";
    EXPECT_TRUE(near(colourAt(200, 60), deviceRgb(kBlue), 8));

    overlaySettings.showTracks = false;
    paint();
    EXPECT_FALSE(inked(200, 60)) << "map tracks follow the switch";
    EXPECT_TRUE(inked(100, 150)) << "reference tracks do not";
}

// Each object at the same pixel as the one before it in the pass: the later one shows.
TEST_F(OverlayPassTest, LaterObjectsCoverEarlierOnes)
{
    // Waypoint dots take defaultColors[3] and dots of selected track points take defaultColors[4].
    // With distinct values, the colour left at a shared pixel tells which object was drawn last.
    defaultColors[3] = kGreen;
    defaultColors[4] = 0x00A0FF;
    addLayer(gisLayers, kRed).tracks.push_back(track({{20, 150}, {380, 150}}, 0, 9));
    Layer& map = addLayer(layers);
    map.tracks.push_back(track({{200, 20}, {200, 280}}, kBlue, 9));
    map.waypoints = {waypoint(200, 100, "", "no such symbol"), waypoint(300, 150, "", "no such symbol")};
    // Pixel (300, 150) carries three objects: the reference track, the second waypoint and this
    // point. The selection keeps only the address, so the point has to live until the last paint
    // of the test.
    TrackPoint picked = pixelPoint(300, 150);
    selection.selectedPoints = {&picked};
    selection.numSelected = 1;
    selection.selectionKind = kTrackPointSelection;
    paint();
    EXPECT_TRUE(near(colourAt(200, 150), deviceRgb(kBlue), 8)) << "map track over reference track";
    EXPECT_TRUE(near(colourAt(200, 100), deviceRgb(kGreen), 8)) << "waypoint dot over map track";
    EXPECT_TRUE(near(colourAt(300, 150), deviceRgb(0x00A0FF), 8)) << "selection dot over waypoint dot";
}

TEST_F(OverlayPassTest, DisabledLayersAndTracksOutsideTheViewAreLeftOut)
{
    // Both tracks have points right across the view, so ink would appear if either the enabled
    // flag or the stored extent were ignored.
    addLayer(layers).tracks.push_back(track({{200, 20}, {200, 280}}, kBlue));
    layers.back().enabled = 0;
    addLayer(gisLayers).tracks.push_back(track({{20, 150}, {380, 150}}, kRed));
    // Extent south of the view: culled before any point is looked at.
    gisLayers.back().tracks.back().north = viewBounds.viewSouthLat - 0.01;
    paint();
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0);
}

TEST_F(OverlayPassTest, SelectedTrackGetsAHaloInTheSelectionColour)
{
    defaultColors[2] = 0x40E0FF;
    addLayer(layers).tracks.push_back(track({{40, 150}, {360, 150}}, kBlue, 4));
    paint();
    // Ink of the unselected track in the same window is the baseline. Only the selected flag
    // changes between the two frames, so additional ink must be the halo.
    const int plainInk = inkedIn(100, 130, 300, 170);
    layers.back().tracks.back().list.selected = 1;
    paint();
    EXPECT_GT(inkedIn(100, 130, 300, 170), plainInk) << "the halo widens the track";
    EXPECT_TRUE(near(colourAt(200, 150), deviceRgb(kBlue), 8)) << "the track lies on its halo";
    bool haloSeen = false;
    // The halo shows only in a few rows beside the track, and where exactly depends on the line
    // widths, so the whole column from 140 to 159 is searched. At alpha 170 over white the
    // channels 0x40, 0xE0 and 0xFF become 127, 234 and 255.
    for (int y = 140; y < 160; ++y)
        haloSeen = haloSeen || near(colourAt(200, y), onWhite(deviceRgb(0x40E0FF), 170), 12);
    EXPECT_TRUE(haloSeen);
}

TEST_F(OverlayPassTest, WaypointSymbolsByTheirSymbolName)
{
    defaultColors[3] = kRed;
    Layer& layer = addLayer(layers, kBlue);
    layer.waypoints = {waypoint(60, 80, "", "no such symbol"), waypoint(200, 80, "", "Text Label (No Dot)"),
        waypoint(340, 80, "", "Summit"), waypoint(60, 220, "", "no such symbol")};
    // A negative easting marks a waypoint as deleted; its magnitude is kept. Without the sign this
    // one would leave a dot at (60, 220), inside the window checked below.
    layer.waypoints[3].position.easting = -layer.waypoints[3].position.easting;
    paint();
    EXPECT_TRUE(near(colourAt(60, 80), deviceRgb(kRed), 8)) << "unknown symbols are a dot";
    EXPECT_EQ(inkedIn(190, 70, 210, 90), 0) << "a text label has no mark";
    EXPECT_GT(inkedIn(330, 70, 350, 90), 20) << "known symbols come from the sheet";
    EXPECT_EQ(inkedIn(40, 200, 120, 240), 0) << "deleted waypoints are neither drawn nor labelled";

    overlaySettings.showWaypoints = false;
    paint();
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0);
}

TEST_F(OverlayPassTest, PointLastSeenGetsRangeRingsFromItsCommentInFeet)
{
    Layer& layer = addLayer(layers, kBlue);
    layer.waypoints = {waypoint(200, 150, "", "PLS (Point Last Seen)")};
    // The comment text is the radius in feet: 164 * 0.3048 is 49.99 m, so the first ring meets row
    // 150 at x = 250. The second has twice that radius and reaches (200, 250). The probe at (225,
    // 150) is 25 pixels out, halfway to the first ring, and shows that the rings are not filled.
    layer.waypoints[0].cmt = "164"; // 50 m at 1 m per pixel
    paint();
    EXPECT_TRUE(near(colourAt(250, 150), deviceRgb(kBlue), 40)) << "first ring";
    EXPECT_TRUE(near(colourAt(200, 250), deviceRgb(kBlue), 40)) << "second ring";
    EXPECT_FALSE(inked(225, 150)) << "between the rings";
}

TEST_F(OverlayPassTest, SelectedPointsAndCrossingsAreDotted)
{
    defaultColors[4] = kGreen;
    Layer& layer = addLayer(layers);
    layer.tracks.push_back(track({{20, 280}, {40, 280}}, kBlue, 1));
    TrackPoint picked = pixelPoint(100, 100), turn = pixelPoint(200, 100), crossing = pixelPoint(300, 100);
    // The marks come from beside the points; a temperature that reads like a mark is no mark.
    turn.temp = 2;
    crossing.temp = 1;
    picked.temp = 1;
    selection.selectedPoints = {&picked};
    selection.numSelected = 1;
    selection.selectionKind = kTrackPointSelection;
    // crossings and crossingMarks run in parallel: mark 1 is a sharp turn and mark 2 a
    // self-crossing. The temperatures above are set the other way round, so reading them instead
    // of the marks would swap the two colours.
    selection.crossings = {&turn, &crossing};
    selection.crossingMarks = {1, 2};
    selection.numCrossings = 2;
    paint();
    EXPECT_TRUE(near(colourAt(100, 100), deviceRgb(kGreen), 8));
    EXPECT_TRUE(near(colourAt(200, 100), deviceRgb(0xFF1C1C), 8)) << "a sharp turn is blue";
    EXPECT_TRUE(near(colourAt(300, 100), deviceRgb(0x1CF7FF), 8)) << "a self-crossing is yellow";

    // selectedPoints still holds the point, and only the kind has changed. The dot must therefore
    // depend on the kind and not on the list being filled.
    selection.selectionKind = kWaypointSelection;
    paint();
    EXPECT_FALSE(inked(100, 100)) << "selected waypoints are marked by their symbols";
}

// Reference layers label every labelStep-th waypoint; sixteen of them lie in view on a grid, the
// rest far outside it.
struct LabelStride {
    const char* name;
    size_t count;
    double zoom;
    // Only waypoints whose index is a multiple of this are labelled: 1 labels them all, 2 every
    // other one, and 128 just the first of the sixteen in view.
    int stride;
};

TEST_F(OverlayPassTest, ReferenceLabelsAreThinnedByZoomClass)
{
    const LabelStride rows[] = {
        {"few waypoints", 500, 3000, 1},
        {"many, near", 5000, 300, 1},
        {"over a thousand, far", 2000, 1300, 2},
        {"over three thousand at 1000 m", 5000, 1000, 8},
        {"capped", 5000, 10000, 128},
    };
    for (const LabelStride& row : rows) {
        SCOPED_TRACE(row.name);
        gisLayers.clear();
        Layer& layer = addLayer(gisLayers);
        // The first sixteen form a 4 by 4 grid from (40, 30), 90 pixels apart across and 70 down,
        // so k = 5 lies at (130, 100). The others only raise the count that the stride is computed
        // from.
        for (size_t k = 0; k < row.count; ++k)
            layer.waypoints.push_back(
                k < 16 ? waypoint(40 + 90.0 * (k % 4), 30 + 70.0 * (k / 4), "WWW") : waypoint(-5000, -5000, "WWW"));
        // The labels are found by pixel at 1 m per pixel; only the stride depends on the zoom.
        EXPECT_EQ(referenceLabelStep(row.count, row.zoom, 1), row.stride);
        // drawOverlays is called directly, without Paint, so view.UTMzoom can name a far zoom
        // while the points stay where the 1 m per pixel layout put them.
        beginFrame();
        view.UTMzoom = row.zoom;
        drawOverlays();
        endFrame();
        for (size_t k = 0; k < 16; ++k) {
            const int x = 40 + 90 * static_cast<int>(k % 4), y = 30 + 70 * static_cast<int>(k / 4);
            // The window is 60 by 30 pixels, smaller than the grid spacing, so ink from a
            // neighbour's label is not counted here. At stride 8 only waypoints 0 and 8 may show
            // ink.
            const bool labelled = inkedIn(x - 30, y - 15, x + 30, y + 15) > 10;
            EXPECT_EQ(labelled, k % static_cast<size_t>(row.stride) == 0) << "waypoint " << k;
        }
    }
}

TEST_F(OverlayPassTest, MapWaypointLabelsWaitForTheViewToStopWhenThereAreMany)
{
    Layer& layer = addLayer(layers);
    // These waypoints crowd into ten columns and three rows near (350, 250), clear of the probed
    // window, and serve only to make the count large. Their symbol draws no dot, so whatever
    // appears near (100, 100) is the text of the waypoint put there next.
    for (int k = 0; k < 300; ++k)
        layer.waypoints.push_back(waypoint(350 + (k % 10), 250 + (k / 100), "far", "Text Label (No Dot)"));
    layer.waypoints[0] = waypoint(100, 100, "Camp", "Text Label (No Dot)");
    view.viewMoving = 1;
    paint();
    EXPECT_EQ(inkedIn(90, 90, 160, 130), 0) << "moving over 300 waypoints";
    view.viewMoving = 0;
    paint();
    EXPECT_GT(inkedIn(90, 90, 160, 130), 20) << "the final frame";
    // Shrinking keeps the elements at the front, so "Camp" at index 0 survives and only the count
    // changes. The test pins the limit no closer than somewhere between 10 and 300 waypoints.
    layer.waypoints.resize(10);
    view.viewMoving = 1;
    paint();
    EXPECT_GT(inkedIn(90, 90, 160, 130), 20) << "moving over few waypoints";
}

TEST_F(OverlayPassTest, TrackNamesSitAtTheSixthPoint)
{
    std::vector<std::pair<double, double>> pixels;
    for (int k = 0; k < 10; ++k)
        pixels.push_back({40 + 30.0 * k, 60 + 20.0 * k});
    addLayer(layers).tracks.push_back(track(pixels, kBlue, 1));
    layers.back().tracks.back().name = "Ridge loop";
    paint();
    // The track itself runs through this window, so its ink is measured first and subtracted. The
    // sixth point, k = 5, is at (40 + 150, 60 + 100) = (190, 160), the middle of the expected name
    // box.
    const int without = inkedIn(150, 150, 230, 180);
    waypointDisplay.showTrackNames = true;
    paint();
    EXPECT_GT(inkedIn(150, 150, 230, 180) - without, 100) << "a boxed name round (190, 160)";
}

// The pieces of a split file have no names of their own: each is labelled by its number and the
// file, in a box as small as that of a track named so.
TEST_F(OverlayPassTest, ASplitPieceIsLabelledInAOneLineBox)
{
    std::vector<std::pair<double, double>> first, second;
    for (int k = 0; k < 10; ++k) {
        first.push_back({40 + 30.0 * k, 60 + 20.0 * k});
        second.push_back({40 + 30.0 * k, 200 + 5.0 * k});
    }
    addLayer(layers).tracks.push_back(track(first, kBlue, 1));
    layers.back().tracks.push_back(track(second, kBlue, 1));
    layers.back().fileName = "ride.gpx";
    waypointDisplay.showTrackNames = true;
    paint();
    // Both sixth points, (190, 160) and (190, 225), and so both name boxes lie in this window. The
    // tracks are the same in the two frames, so equal ink means the boxes and texts match as well.
    const int unnamed = inkedIn(60, 120, 330, 290);
    layers.back().tracks[0].name = "Track #1 - ride.gpx";
    layers.back().tracks[1].name = "Track #2 - ride.gpx";
    paint();
    EXPECT_EQ(inkedIn(60, 120, 330, 290), unnamed) << "the same boxes as one-line names";
}

// A track's own name wins, cut at 250 characters. Without one, a track among several gets its
// number and the file name, of which 30 characters remain here, and the only track of a file gets
// the whole file name.
TEST(TrackNameText, FromTheTrackOrItsFile)
{
    Layer layer;
    layer.fileName = "a-rather-long-file-name-of-forty-characters.gpx";
    layer.tracks.resize(3);
    layer.tracks[0].name = "Morning ride";
    EXPECT_EQ(trackNameText(layer, 0), "Morning ride");
    EXPECT_EQ(trackNameText(layer, 2), "Track #3 - a-rather-long-file-name-of-for") << "counted from 1";
    layer.tracks.resize(1);
    layer.tracks[0].name.clear();
    EXPECT_EQ(trackNameText(layer, 0), layer.fileName);
    layer.tracks[0].name = std::string(300, 'n');
    EXPECT_EQ(trackNameText(layer, 0).size(), 250u);
}

TEST_F(OverlayPassTest, CreditLineAndLandOwnershipLegend)
{
    view.showAttribution = 1;
    view.attributionText = "Imagery: test tiles";
    paint();
    // The pass writes this width while drawing the text, and the search below uses it as its
    // extent. Glyph strokes are thin and blended at their edges, so one pixel close to blue is
    // enough.
    EXPECT_GT(view.attributionTextWidth, 40);
    bool blue = false;
    for (int x = 10; x < 10 + view.attributionTextWidth && !blue; ++x)
        for (int y = height() - 24; y < height() - 6; ++y)
            blue = blue || near(colourAt(x, y), deviceRgb(kBlue), 30);
    EXPECT_TRUE(blue) << "the credit is written in blue at the bottom left";

    legendSettings.landOwnershipLegendLink = "http://127.0.0.1/legend.png";
    // The flag starts at 0 and the text still holds the earlier credit, so the values expected
    // below can only have been written by the overlay pass itself.
    view.showAttribution = 0;
    view.TileSet = kComboTileSet;
    paintInputs.comboTileSet2 = 2000 + 9 * 20 + 4;
    beginFrame();
    drawOverlays();
    endFrame();
    EXPECT_EQ(view.attributionText, "Land Ownership Legend (CLICK)");
    EXPECT_EQ(view.attributionLink, "http://127.0.0.1/legend.png");
    EXPECT_EQ(view.showAttribution, 1);
    EXPECT_GT(inkedIn(5, height() - 30, 200, height() - 4), 50);
    // resetOverlayPassState leaves the legend settings alone, so the link is removed here to keep
    // it out of later tests.
    legendSettings = {};
}

TEST_F(OverlayPassTest, ScaleBarAndItsText)
{
    displaySettings.showScale = 1;
    displaySettings.unitSystem = UnitsMetric;
    paint();
    // The unit system is global and is not part of the common reset, so it goes back as soon as
    // the frame is drawn. The label text and pixels checked below were already produced by that
    // frame.
    displaySettings.unitSystem = UnitsStatute;
    EXPECT_FALSE(scaleBarLabel.scaleBarText.empty());
    EXPECT_GT(inkedIn(width() / 2, height() - 40, width(), height()), 100);
}

TEST_F(OverlayPassTest, StatusMessageIsDrawnLastOverTheTracks)
{
    addLayer(layers).tracks.push_back(track({{0, 218}, {400, 218}}, kRed, 12));
    paint();
    // The colour has to be read before the message is set, as the comparison needs the bare track
    // at the same pixel. The last expectation goes further: the pixel must no longer be near red,
    // so a thin tint over the track would not pass.
    const uint32_t under = colourAt(60, 218);
    showStatusMessage("Status over everything", 5000);
    paint();
    EXPECT_NE(colourAt(60, 218), under) << "the message's box covers the track";
    EXPECT_FALSE(near(colourAt(60, 218), deviceRgb(kRed), 40));
}

TEST_F(OverlayPassTest, UtmGridNumbersOrAWordWhyThereIsNone)
{
    displaySettings.utmGridSetting = 4; // 100 m lines at 1 m per pixel
    paint();
    EXPECT_GT(inkedIn(0, 0, width(), 22), 200) << "eastings along the top";
    EXPECT_GT(inkedIn(0, 30, 50, height()), 200) << "northings down the left";

    // The UTM grid is switched off first so that its numbers cannot supply the ink at the top. The
    // notice stays within the first 30 rows, and a blank area from row 40 down shows that no grid
    // lines were drawn.
    displaySettings.utmGridSetting = 0;
    displaySettings.llGridSetting = 1;
    paint();
    EXPECT_GT(inkedIn(0, 0, width(), 30), 200) << "Grid Off (not supported for this map type)";
    EXPECT_EQ(inkedIn(0, 40, width(), height()), 0);
}

struct EastingText {
    double easting, spacing, metresPerPixel;
    const char* text;
};

// Spacing divided by metres per pixel gives the gap between lines. 1000 m at 30 m per pixel is 33
// pixels and the text is shortened, while at 20 it is 50 pixels and stays whole. The short forms
// match the remainder by 10000 for 1000 m lines and by 1000 for the closer ones, with the sign
// kept, as in -1250 to -250.
TEST(GridEastingText, ShortenedWhereLinesLieClose)
{
    const EastingText rows[] = {
        {474000, 1000, 30, "4000"},
        {474000, 1000, 20, "474000"},
        {474500, 500, 30, "500"},
        {-1250, 100, 5, "-250"},
        {474250, 500, 20, "250"},
    };
    for (const EastingText& row : rows)
        EXPECT_EQ(gridEastingText(row.easting, row.spacing, row.metresPerPixel), row.text)
            << row.easting << " every " << row.spacing << " m at " << row.metresPerPixel << " m/px";
}

TEST_F(OverlayPassTest, WhileANetworkIsBuiltOnlyTheNetworkIsDrawn)
{
    // Being static, the counter can be used by the lambda without a capture. It also keeps its
    // value when the test is repeated in one process, hence the separate reset.
    static int networkFrames = 0;
    networkFrames = 0;
    addLayer(layers).tracks.push_back(track({{200, 20}, {200, 280}}, kBlue));
    // The track, scale bar, grid and status message are all switched on so that a blank frame
    // proves each is skipped. The network callback only counts and leaves no ink of its own.
    displaySettings.showScale = 1;
    displaySettings.utmGridSetting = 4;
    showStatusMessage("hidden", 5000);
    jobFlags.graphBuilding = true;
    networkDrawing.drawNetwork = [] { ++networkFrames; };
    paint();
    EXPECT_EQ(networkFrames, 1);
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0);
}

TEST_F(OverlayPassTest, CrossingSearchRunsEveryFrameWhileShown)
{
    static std::string searched;
    searched.clear();
    crossingDisplay.crossingsLayerPath = "/maps/loop.gpx";
    // Appending the path with a separator records both the argument and the number of calls: two
    // frames give the path twice. The first paint has a path but showCrossings is off, so nothing
    // may be searched.
    crossingDisplay.flagTurnsAndCrossings = [](const std::string& path) { searched += path + ";"; };
    paint();
    EXPECT_EQ(searched, "");
    crossingDisplay.showCrossings = true;
    paint();
    paint();
    EXPECT_EQ(searched, "/maps/loop.gpx;/maps/loop.gpx;");
}

TEST_F(OverlayPassTest, WorkingTracksOverTheMapTracks)
{
    workTrack.list = pixelTrack({{20, 100}, {380, 100}});
    workingTracks.numPickedTracks = 1;
    addLayer(layers).tracks.push_back(track({{200, 20}, {200, 280}}, kBlue, 3));
    paint();
    EXPECT_TRUE(near(colourAt(200, 100), 0, 40)) << "the picked track is black and on top";
    gpsJob.gpsTransferActive = true;
    // At x = 100 the first segment, from (20, 200) to (200, 210), passes y = 204.4, inside the
    // rows searched below. Its red is blended at alpha 225, which leaves the other two channels at
    // 30.
    gpsDownloadPoints = pixelTrack({{20, 200}, {200, 210}, {300, 200}, {380, 200}});
    defaultColors[0] = kRed;
    paint();
    auto arriving = [this] {
        bool seen = false;
        for (int y = 198; y < 212; ++y)
            seen = seen || near(colourAt(100, y), onWhite(deviceRgb(kRed), 225), 12);
        return seen;
    };
    EXPECT_TRUE(arriving()) << "the track arriving from the receiver";
    // The transfer stays active and the points stay in place, so the abort flag alone has to hide
    // the arriving track.
    jobFlags.gpsAbort = true;
    paint();
    EXPECT_FALSE(arriving());
    workTrack.list = {};
}

TEST_F(OverlayPassTest, TheSimplifyPreviewIsDrawnWhileShown)
{
    // Filling the preview must not be enough to draw it, so the first frame is taken with the flag
    // still off. The common reset does not cover simplifyState, which is why the test restores it
    // at the end.
    simplifyState.simplifyPreview = pixelTrack({{20, 150}, {380, 150}});
    paint();
    EXPECT_FALSE(inked(200, 150)) << "a preview not shown";
    simplifyState.showSimplifyPreview = true;
    paint();
    EXPECT_TRUE(inked(200, 150));
    simplifyState = SimplifyState{};
}

struct ZoomClassRow {
    double utmZoom, zoomClass;
};

// Up to 100 m per pixel the class is the zoom divided by 400, so 50 gives 0.125. Above that it
// steps through 1, 2, 3 and 4, and each limit belongs to the lower class: 400 is still 1 and 401
// is 2.
TEST(ZoomClass, ThinnerTracksFurtherOut)
{
    const ZoomClassRow rows[] = {{1, 0.0025}, {50, 0.125}, {100, 0.25}, {100.5, 1}, {400, 1}, {401, 2}, {1000, 2},
        {1001, 3}, {5000, 3}, {5001, 4}, {25000, 4}};
    for (const ZoomClassRow& row : rows)
        EXPECT_DOUBLE_EQ(zoomClassOf(row.utmZoom), row.zoomClass) << row.utmZoom << " m per pixel";
}

struct SymbolLookup {
    const char* name;
    int row;
};

// The lookup ignores case but compares whole names, so "Photograph" does not find "Photo". An
// unknown or empty name gives -1, which must be checked before the result is used as an index into
// the table.
TEST(SymbolTable, FirstRowOfTheNameWhateverItsCase)
{
    const SymbolLookup rows[] = {{"Waypoint", 0}, {"photo", 38}, {"Photo", 38}, {"TEXT LABEL (NO DOT)", 37},
        {"Hotel", 16}, {"Restroom", 31}, {"PLS (Point Last Seen)", 95}, {"Photograph", -1}, {"", -1}};
    for (const SymbolLookup& row : rows)
        EXPECT_EQ(symbolRow(row.name), row.row) << '"' << row.name << '"';
    EXPECT_EQ(GarminSymbolTable[95].number, 0);
    EXPECT_EQ(GarminSymbolTable[34].number, 8246);
}

} // namespace
} // namespace terrakit
