// Mouse sequences sent through the control's window as the host's window system sends them.
#include "terrakit/view/map_mouse.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/win/messages.h"

#include "terrakit/control/dispatch_map.h"
#include "terrakit/core/display_settings.h"
#include "terrakit/core/events.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/tiles/batch_download.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/map_edits.h"
#include "terrakit/view/master.h"
#include "terrakit/view/mouse_modes.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/tile_elevation.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"

namespace terrakit {
namespace {

using shelltest::Value;

// At 10 m per pixel the window covers 4 km by 3 km, the basis of the distances expected below.
constexpr int kWidth = 400, kHeight = 300;
constexpr double kMetresPerPixel = 10;

// Packs y into the high 16 bits and x into the low 16, as mouse messages carry them: (100, 50)
// becomes 50 * 65536 + 100 = 3276900. The mask keeps the sign bits of a negative x out of y.
win::LPARAM mouseAt(int x, int y) { return (static_cast<win::LPARAM>(y) << 16) | static_cast<win::LPARAM>(x & 0xFFFF); }

// Fixture that sends mouse messages to the control's window and then reads the shared view,
// selection and edit state, together with the events that the host's sink recorded. Since that
// state is global, it is put back both before and after each test.
class MapMouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        initTileSetCatalog();
        resetViewState();
        resetPaintState();
        resetInteraction();
        resetEdits();
        layers.clear();
        clearPointSelection();
        overlaySettings = OverlaySettings{};
        clickChoices = ClickChoices{};
        view.width = kWidth;
        view.height = kHeight;
        view.UTMzone = 12;
        view.UTMposX = 500000;
        view.UTMposY = 3600000;
        view.UTMzoom = kMetresPerPixel;
        // The scale in degrees and the grid's scale below must agree with UTMzoom, since they
        // describe the same view.
        view.zoomDegPerPixel = kMetresPerPixel / kMetresPerDegree;
        viewGrid.viewMetersPerPixel = kMetresPerPixel;
        // The grid's corner is half a window from the centre: 500000 - 200 * 10 = 498000 east and
        // 3600000 + 150 * 10 = 3601500 north. Northing grows upwards while y grows downwards, so
        // the top edge is the larger value.
        viewGrid.viewLeftX = view.UTMposX - kWidth / 2 * kMetresPerPixel;
        viewGrid.viewTopY = view.UTMposY + kHeight / 2 * kMetresPerPixel;
        dx.viewRect = {0, 0, kWidth, kHeight};
        // Comes last because the bounds are derived from the view set up above.
        computeViewLatLonBounds();
    }
    void TearDown() override
    {
        // The host is closed before the layers and the edit state are cleared, so the control is
        // not left open over data that is being removed.
        host.close();
        clearPointSelection();
        layers.clear();
        resetEdits();
        resetInteraction();
        resetViewState();
        // One test installs a source that refers to a variable of its own loop, so the source must
        // not outlive the test.
        setElevationSource(nullptr);
        displaySettings.unitSystem = UnitsStatute;
        dx.viewRect = {};
    }

    // The key and button flags in the message stay 0; tests that need Ctrl set view.ctrlDown or
    // send key messages. Results are checked right after the call, so the message has to be
    // handled by the time it returns.
    void send(win::UINT message, int x, int y) { win::SendMessage(host.window, message, 0, mouseAt(x, y)); }
    void press(int x, int y) { send(win::WM_LBUTTONDOWN, x, y); }
    void move(int x, int y) { send(win::WM_MOUSEMOVE, x, y); }
    void release(int x, int y) { send(win::WM_LBUTTONUP, x, y); }
    void rightPress(int x, int y) { send(win::WM_RBUTTONDOWN, x, y); }
    void rightRelease(int x, int y) { send(win::WM_RBUTTONUP, x, y); }

    // Converts a window position with the view as it is at the time of the call. After a pan or a
    // zoom the same pixel gives another point, so build the expected points before the view
    // changes.
    static TrackPoint pixel(int x, int y)
    {
        TrackPoint p{};
        screenToPoint(p, x, y);
        p.ele = 1000;
        p.hr = 255;
        return p;
    }
    // Adds one track for each list of points and computes the bounds once they are all in. The
    // returned reference is good only as long as the layer stays in the global list.
    Layer& addLayer(const std::string& path, std::vector<std::vector<TrackPoint>> tracks)
    {
        Layer layer;
        initLayer(layer);
        layer.path = path;
        layer.fileName = path;
        for (auto& points : tracks) {
            Track track;
            initTrack(track);
            track.list.points = std::move(points);
            layer.tracks.push_back(std::move(track));
        }
        computeLayerBounds(layer);
        layers.push_back(std::move(layer));
        return layers.back();
    }
    // Returns copies in the order in which the events were fired. Counts run from the last time
    // the sink was emptied, which is why many tests call take() just before the action they
    // measure.
    std::vector<shelltest::RecordingSink::Fired> eventsWithId(EventId id)
    {
        std::vector<shelltest::RecordingSink::Fired> out;
        for (auto& fired : host.sink.fired)
            if (fired.id == static_cast<com::DISPID>(id))
                out.push_back(fired);
        return out;
    }
    // With no status event the result is an empty string, so a comparison fails cleanly instead of
    // reading the back of an empty list.
    std::string lastStatusBar()
    {
        auto bars = eventsWithId(EventId::updateStatusBar);
        return bars.empty() ? std::string() : std::get<std::string>(bars.back().args[0]);
    }

    shelltest::ControlHost host;
};

TEST_F(MapMouse, ZoomBoxAndZoomClick)
{
    // One click step is about 1.167, so a zoom click at 8 m per pixel leads to 8 / 1.167, or about
    // 6.86.
    const double step = 1 + 0.5 / 3;
    struct Row {
        const char* name;
        int x0, y0, x1, y1;
        double zoomFactor;
    };
    // The larger of the two side ratios decides. A 100 x 10 box has 100/400 = 0.25 and 10/300 =
    // 0.03, so 8 becomes 2; a 200 x 300 box has 0.5 and 1.0, so the zoom stays at 8. The third row
    // is 200 pixels high, yet its width of 9 makes it a click.
    const Row rows[] = {
        {"a 100 x 10 box is widened to the window's shape", 100, 100, 200, 110, 0.25},
        {"a 200 x 300 box is widened to 400", 100, 0, 300, 300, 1.0},
        {"9 pixels wide is a click", 100, 50, 109, 250, 1 / step},
        {"a release where the press was is a click", 30, 30, 30, 30, 1 / step},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row changes the zoom, so it has to start again from 8.
        view.UTMzoom = 8;
        selectMouseMode(kZoomBoxMode);
        host.sink.take();
        press(row.x0, row.y0);
        move(row.x1, row.y1);
        release(row.x1, row.y1);
        EXPECT_NEAR(view.UTMzoom, 8 * row.zoomFactor, 1e-9);
        EXPECT_EQ(eventsWithId(EventId::updateZoom).size(), 1u);
        EXPECT_FALSE(paintInputs.boxDragging);
    }
}

// The box for a batch download is the same box whichever corner the drag starts from.
TEST_F(MapMouse, ADownloadBoxCountsItsTilesWhicheverWayItIsDragged)
{
    // Takes the first set with large tiles and no row offset, which keeps the number of tiles in
    // the box small. The search stays within ids 0 to 16, so the id also fits as a bit in the mask
    // used below.
    int tileSet = -1;
    for (int id = 0; id <= 16 && tileSet < 0; ++id)
        if (tileSetCatalog[static_cast<size_t>(id)].rowOffset == 0 &&
            tileSetCatalog[static_cast<size_t>(id)].tileMetres > 200)
            tileSet = id;
    ASSERT_GE(tileSet, 0);
    testing_support::TempDir store;
    // The queue, the data folder and the index file have to be ready before a batch is started.
    // They are shut down again at the end of the test, while the temporary folder still exists.
    initRequestQueue();
    setMapDataDir(store.path());
    ASSERT_TRUE(initIndexFile());
    selectMouseMode(kReloadMode);
    struct Drag {
        const char* name;
        int x0, y0, x1, y1;
    };
    const Drag drags[] = {
        {"north-west to south-east", 50, 50, 350, 250},
        {"south-east to north-west", 350, 250, 50, 50},
        {"south-west to north-east", 50, 250, 350, 50},
        {"north-east to south-west", 350, 50, 50, 250},
    };
    std::vector<int> counts;
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        press(d.x0, d.y0);
        move(d.x1, d.y1);
        release(d.x1, d.y1);
        // The sink is not emptied between drags, so the number of dialog requests grows by one
        // with each drag.
        EXPECT_EQ(eventsWithId(EventId::requestDLDialog).size(), counts.size() + 1);
        // The sets are passed as a bit mask, so set 3 would be 8. The returned number of tiles is
        // what the four directions are compared by.
        counts.push_back(startBatchDownload(1 << tileSet, 0, false));
        startBatchDownload(-1, -1, false);
    }
    destroyRequestQueue();
    closeIndexFiles();
    initTileSetCatalog();
    // 3 km by 2 km over tiles of a few hundred metres.
    EXPECT_GT(counts[0], 4);
    // Comparing with the first count alone would also accept four equal failures; the lower bound
    // checked before it rules that out.
    EXPECT_EQ(counts, std::vector<int>(4, counts[0]));
}

TEST_F(MapMouse, RightClickInZoomModeZoomsOutOneStep)
{
    struct Row {
        bool ctrl;
        double factor;
    };
    // One right click compounds three small steps: 10 becomes about 15.88, or about 10.51 with
    // Ctrl, where each step is a tenth as large.
    for (const Row& row : {Row{false, std::pow(1 + 0.5 / 3, 3)}, Row{true, std::pow(1 + 0.05 / 3, 3)}}) {
        view.UTMzoom = 10;
        // Set directly rather than through a key message, because a Ctrl key-down would also
        // switch the map to the pan mode.
        view.ctrlDown = row.ctrl;
        selectMouseMode(kZoomBoxMode);
        rightPress(50, 50);
        rightRelease(50, 50);
        EXPECT_NEAR(view.UTMzoom / 10, row.factor, 1e-12) << "ctrl " << row.ctrl;
    }
    EXPECT_NEAR(std::pow(1 + 0.5 / 3, 3), 1.588, 0.001);
}

TEST_F(MapMouse, DrawingGrowsTheWorkTrack)
{
    selectMouseMode(kDrawMode);
    press(10, 10);
    release(10, 10);
    EXPECT_EQ(workTrack.list.count(), 2) << "the fixed point and the rubber band";
    // workTrackPos is the index of the rubber band, the last point, so while drawing goes on the
    // count is one more than this value. The numbers below all keep to that.
    EXPECT_EQ(edits.workTrackPos, 1);
    EXPECT_EQ(edits.workTrackCapacity, 1024);
    EXPECT_EQ(workingTracks.numPickedTracks, 1);

    press(20, 10);
    // Position 1 grows by one for the press and by one for each fifth move with the button down.
    // Fourteen moves stop just short of a third such point, which gives 1 + 1 + 2 = 4.
    for (int i = 1; i <= 14; ++i)
        move(20 + i, 10);
    release(34, 10);
    EXPECT_EQ(edits.workTrackPos, 4) << "one for the press, one each at the fifth and tenth move";

    // With the button up, a move only shifts the last point and adds none.
    move(60, 60);
    EXPECT_EQ(workTrack.list.count(), 5);
    EXPECT_DOUBLE_EQ(workTrack.list.points[4].easting, pixel(60, 60).easting) << "the rubber band follows";

    // Jumps close to the capacity by hand, keeping the count one above the position. The next
    // press makes 1022 points and already doubles the capacity to 2048, so the growth comes before
    // all 1024 places are used.
    edits.workTrackPos = 1020;
    workTrack.list.points.resize(1021);
    press(30, 30);
    EXPECT_EQ(edits.workTrackCapacity, 2048);
    EXPECT_EQ(edits.workTrackPos, 1021);
    EXPECT_EQ(workTrack.list.count(), 1022);
    release(30, 30);

    host.sink.take();
    // Ending the drawing takes the count from 1022 to 1021, leaving only fixed points. The later
    // move must then find no rubber band to follow.
    rightPress(30, 30);
    rightRelease(30, 30);
    EXPECT_EQ(workTrack.list.count(), 1021) << "the rubber band is dropped";
    auto popups = eventsWithId(EventId::requestPopup);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(std::get<int16_t>(popups[0].args[0]), 4);
    move(80, 80);
    EXPECT_EQ(workTrack.list.count(), 1021) << "no rubber band after the drawing ended";
}

TEST_F(MapMouse, RubberBandReadsDistanceBearingAndGrade)
{
    struct Row {
        const char* name;
        bool elevations;
        const char* tail;
    };
    const Row rows[] = {
        {"with elevations", true, ", Bearing 0.0° TN, Grade 0.0 %, right click to save."},
        {"over void elevations", false, ", Bearing 0.0° TN, right click to save."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the track drawn for the row before, so the distance and the bearing start from
        // this row's press.
        resetEdits();
        // A constant height gives a grade of 0.0. Without a source the heights are void, and the
        // text leaves the grade out instead of showing a number.
        if (row.elevations)
            setElevationSource([](double, double, bool) { return 1000.0; });
        else
            setElevationSource(nullptr);
        selectMouseMode(kDrawMode);
        press(200, 200);
        release(200, 200);
        // Straight up by 50 pixels is due north, hence the bearing of 0.0.
        move(200, 150);
        const std::string& text = paintInputs.statusText;
        // Stops the test before the subtraction below, which would wrap around if the text were
        // shorter than the expected tail. The distance in the middle of the text is not compared.
        ASSERT_GE(text.size(), std::string(row.tail).size());
        EXPECT_EQ(text.substr(0, 17), "Track distance = ");
        EXPECT_EQ(text.substr(text.size() - std::string(row.tail).size()), row.tail);
    }
}

TEST_F(MapMouse, MergePicksJoinTheNearerEnd)
{
    // The second track ends at (160, 100), 10 pixels from the end of the first at (150, 100),
    // while its own start is far away. It therefore has to be joined from its end, which is what
    // the second reversed flag records.
    addLayer("pieces.gpx",
        {{pixel(50, 100), pixel(100, 100), pixel(150, 100)}, {pixel(250, 150), pixel(205, 125), pixel(160, 100)}});
    selectMouseMode(kMergeMode);
    host.sink.take();
    // Both clicks fall near the middle of a segment and not on a point, so it is the line that
    // gets picked.
    for (auto [x, y] : {std::pair{75, 100}, std::pair{228, 138}}) {
        press(x, y);
        release(x, y);
    }
    EXPECT_EQ(workingTracks.numPickedTracks, 2);
    EXPECT_EQ(edits.pickedReversed, (std::vector<uint8_t>{0, 1}));
    // Three points from each piece; index 3 is the first one taken from the second piece.
    ASSERT_EQ(workTrack.list.count(), 6);
    EXPECT_DOUBLE_EQ(workTrack.list.points[3].easting, pixel(160, 100).easting) << "the second piece runs backwards";
    auto popups = eventsWithId(EventId::requestPopup);
    // Each pick asks for a popup once, and the right click further down adds a third.
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(std::get<int16_t>(popups[1].args[0]), 0);

    rightPress(10, 10);
    rightRelease(10, 10);
    popups = eventsWithId(EventId::requestPopup);
    ASSERT_EQ(popups.size(), 3u);
    EXPECT_EQ(std::get<int16_t>(popups[2].args[0]), 3) << "the merge tool's menu";
}

TEST_F(MapMouse, SplitAtTheFirstSegmentAndUndo)
{
    addLayer("split.gpx", {{pixel(50, 100), pixel(100, 100), pixel(150, 100), pixel(200, 100), pixel(250, 100)}});
    selectMouseMode(kSplitMode);
    // x = 75 lies between the first two points, at 50 and 100. The cut leaves one point in the
    // first track and four in the second, five in all, so no point is doubled at the cut.
    press(75, 100);
    release(75, 100);
    ASSERT_EQ(layers[0].numTracks(), 2);
    EXPECT_EQ(layers[0].tracks[0].list.count(), 1);
    EXPECT_EQ(layers[0].tracks[1].list.count(), 4);
    EXPECT_EQ(layers[0].modified, 1);

    // Undo answers 0 when it had a step to take back and -1 when none is left, as the second call
    // shows.
    EXPECT_EQ(undoLastEdit(), 0);
    ASSERT_EQ(layers[0].numTracks(), 1);
    EXPECT_EQ(layers[0].tracks[0].list.count(), 5);
    EXPECT_EQ(undoLastEdit(), -1);

    // Splits again so that there is a step to undo, then removes the layer it belongs to. Undo
    // still answers 0 but has to cope with the layer being gone.
    press(75, 100);
    release(75, 100);
    layers.clear();
    EXPECT_EQ(undoLastEdit(), 0) << "a closed layer is not touched";
}

TEST_F(MapMouse, MovingAPointAndUndo)
{
    addLayer("move.gpx", {{pixel(50, 50), pixel(100, 50), pixel(150, 50)}});
    // A copy and not a reference, because the point itself is about to change.
    const TrackPoint before = layers[0].tracks[0].list.points[1];
    selectMouseMode(kPointMode);
    press(100, 50);
    ASSERT_EQ(selection.numSelected, 1);
    // Ten pixels right and twenty down at 10 m per pixel are 100 m east and 200 m south.
    move(110, 70);
    release(110, 70);
    const TrackPoint& moved = layers[0].tracks[0].list.points[1];
    EXPECT_NEAR(moved.easting, before.easting + 100, 1e-6);
    EXPECT_NEAR(moved.northing, before.northing - 200, 1e-6);
    EXPECT_EQ(edits.undoKind, kUndoMove);
    EXPECT_EQ(undoLastEdit(), 0);
    EXPECT_DOUBLE_EQ(layers[0].tracks[0].list.points[1].easting, before.easting);

    press(100, 50);
    move(130, 50);
    // The right press arrives while the left button is still down. The left release that follows
    // must not carry out the move after all.
    rightPress(130, 50);
    rightRelease(130, 50);
    release(130, 50);
    EXPECT_DOUBLE_EQ(layers[0].tracks[0].list.points[1].easting, before.easting) << "a right press cancels the move";
}

// Ctrl+Z as the keys come: Ctrl goes down first (the map takes it as the pan mode held, and the
// files lose their selected flags on the way), then the host calls the undo. The file's figures
// reach the host again for the points put back, not left at those of the move.
TEST_F(MapMouse, CtrlZAfterAMoveSendsTheFiguresOfThePointsPutBack)
{
    constexpr unsigned kCtrlKey = 17;
    addLayer("move.gpx", {{pixel(50, 50), pixel(100, 50), pixel(150, 50)}});
    selectMouseMode(kPointMode);
    press(100, 50);
    move(110, 70);
    release(110, 70);
    // Reads the length from the second argument of the latest layer event, or gives -1 if none was
    // sent. After the move the legs are about 63.2 and 44.7 pixels, together about 1080 m against
    // 1000 m before, so a tolerance of 5 m tells the two apart.
    const auto lengthSent = [&] {
        const auto sent = eventsWithId(EventId::updateLayer);
        return sent.empty() ? -1.0 : std::get<double>(sent.back().args.at(1));
    };
    // 100 pixels of 10 m before the move; about 108 after it.
    ASSERT_NEAR(lengthSent(), 1080, 5) << "the move's figures";
    win::SendMessage(host.window, win::WM_KEYDOWN, kCtrlKey, 1);
    ASSERT_EQ(paintInputs.mouseMode, kPanMode) << "Ctrl holds the pan mode";
    com::ScopedVariant result;
    // The undo is called by its dispatch name while Ctrl is still held, so it has to work although
    // the map is in the pan mode at that moment.
    ASSERT_EQ(host.call(dispatchMap().idOfName("doUndo"), {}, result.get()), com::S_OK);
    win::SendMessage(host.window, win::WM_KEYUP, kCtrlKey, 1);
    EXPECT_NEAR(layers[0].tracks[0].list.points[1].easting, pixel(100, 50).easting, 1e-6);
    EXPECT_NEAR(lengthSent(), 1000, 5) << "the figures of the points put back";
    // The stored figures are checked as well as those sent, since either could be left at the
    // values of the move.
    EXPECT_NEAR(layers[0].stats.length, 1000, 5);
}

TEST_F(MapMouse, BoxSelectMovesEveryPointAndUndoPutsThemBack)
{
    addLayer("box.gpx", {{pixel(50, 50), pixel(60, 60), pixel(70, 70), pixel(200, 200)}});
    std::vector<TrackPoint> before = layers[0].tracks[0].list.points;
    selectMouseMode(kBoxSelectMode);
    // The box from (40, 40) to (80, 80) takes in the first three points and leaves out the one at
    // (200, 200).
    press(40, 40);
    move(80, 80);
    release(80, 80);
    ASSERT_EQ(selection.numSelected, 3);
    EXPECT_EQ(selection.selectionKind, kTrackPointSelection);

    // Pressing on one of the selected points drags the whole selection; 10 pixels are 100 m for
    // each of the three.
    press(60, 60);
    move(70, 60);
    release(70, 60);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(layers[0].tracks[0].list.points[i].easting, before[i].easting + 100, 1e-6) << i;
    EXPECT_DOUBLE_EQ(layers[0].tracks[0].list.points[3].easting, before[3].easting) << "outside the box";

    EXPECT_EQ(undoLastEdit(), 0);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(layers[0].tracks[0].list.points[i].easting, before[i].easting) << i;
}

TEST_F(MapMouse, ThePlaybackStartPickTakesOnlyTheStart)
{
    addLayer("start.gpx", {{pixel(50, 50), pixel(60, 60)}});
    selectMouseMode(kPointMode);
    // While this flag is set, a click on a point is taken as the playback start instead of a
    // selection. The click clears the flag, tells the host once and returns the map to the pan
    // mode.
    playback.multiPointClickPending = true;
    host.sink.take();
    press(50, 50);
    release(50, 50);
    EXPECT_TRUE(playback.multiPlayStartSet);
    EXPECT_FALSE(playback.multiPointClickPending);
    EXPECT_DOUBLE_EQ(playback.multiPlayStart.easting, pixel(50, 50).easting);
    EXPECT_EQ(eventsWithId(EventId::multiPointClicked).size(), 1u);
    EXPECT_EQ(paintInputs.mouseMode, kPanMode);
    EXPECT_EQ(selection.numSelected, 0) << "no point is selected";
    // Put back by hand so that later tests do not inherit a start point.
    playback.multiPlayStartSet = false;
}

TEST_F(MapMouse, DraggingAcrossAZoneBoundaryDoesNotJump)
{
    // The boundary between zones 12 and 13 lies at 108 degrees west, so the start is about 1.9 km
    // inside zone 12.
    double lat = 32, lon = -108.02, northing = 0, easting = 0;
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, lat, lon, northing, easting, zone);
    ASSERT_EQ(zone, 12);
    view.UTMposX = easting;
    view.UTMposY = northing;
    view.UTMzoom = 100;
    selectMouseMode(kPanMode);
    press(300, 150);
    double lastLat = lat, lastLon = lon;
    // Each move of 10 pixels at 100 m per pixel shifts the centre 1000 m east. The boundary is
    // crossed on the second of the ten moves, and the drag ends well inside zone 13.
    for (int x = 290; x >= 200; x -= 10) {
        move(x, 150);
        TrackPoint a{}, b{};
        // Compares each centre with the one before it, so a jump at the boundary shows up at the
        // step where it happens. Both points are projected from latitude and longitude and carry
        // their own zone, as eastings of different zones cannot be subtracted directly.
        a.lat = lastLat, a.lon = lastLon, b.lat = view.centerLat, b.lon = view.centerLon;
        latLongToUTM(kWgs84Ellipsoid, a.lat, a.lon, a.northing, a.easting, zone);
        a.zone = static_cast<uint8_t>(zone);
        latLongToUTM(kWgs84Ellipsoid, b.lat, b.lon, b.northing, b.easting, zone);
        b.zone = static_cast<uint8_t>(zone);
        // The 10 m allow for the scale of the projection, which changes towards the edge of a
        // zone.
        EXPECT_NEAR(pointDistance(a, b), 1000, 10) << "at x " << x;
        lastLat = view.centerLat;
        lastLon = view.centerLon;
    }
    release(200, 150);
    EXPECT_EQ(view.UTMzone, 13);
    EXPECT_GT(view.centerLon, -108);
}

TEST_F(MapMouse, ElevationReadout)
{
    struct Row {
        const char* name;
        double elevation;
        UnitSystem units;
        const char* text;
    };
    // Metres are cut to whole numbers, so 1000.7 reads 1000, while 1000 m are 3280.84 ft and read
    // 3281. Downloading and missing data differ by a single value, -32765 against -32766, and an
    // implausible depth such as -9500 also counts as no data.
    const Row rows[] = {
        {"still downloading", -32765, UnitsMetric, "Elevation = downloading..."},
        {"the sea", -32766, UnitsMetric, "Elevation = NO_DATA"},
        {"far below", -9500, UnitsMetric, "Elevation = NO_DATA"},
        {"metres", 1000.7, UnitsMetric, "Elevation = 1000 m"},
        {"feet", 1000, UnitsStatute, "Elevation = 3281 ft"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        displaySettings.unitSystem = row.units;
        setElevationSource([&](double, double, bool) { return row.elevation; });
        move(40, 40);
        EXPECT_EQ(lastStatusBar(), row.text);
        ASSERT_FALSE(eventsWithId(EventId::mouseMoved).empty());
    }
}

TEST_F(MapMouse, QueryHoverShowsThePointsValues)
{
    Layer& layer = addLayer("ride.gpx", {{pixel(50, 50), pixel(100, 50)}});
    PointList& list = layer.tracks[0].list;
    // The flags of the list decide which values the text shows: time is left out, height and heart
    // rate appear.
    list.hasTime = 0, list.hasEle = 1, list.hasHr = 1;
    list.points[1].hr = 150;
    displaySettings.unitSystem = UnitsMetric;
    selectMouseMode(kQueryMode);
    move(100, 50);
    // Track and point numbers count from one, so index 1 is shown as point 2, padded with spaces.
    EXPECT_EQ(paintInputs.statusText, "ride.gpx - Track 1 - point     2\n 1000 m - 150 BPM");
    EXPECT_EQ(selection.numSelected, 1);

    layer.waypoints.resize(1);
    initWaypoint(layer.waypoints[0]);
    layer.waypoints[0].name = "Spring";
    layer.waypoints[0].symbol = "Water";
    layer.waypoints[0].cmt = "cold";
    layer.waypoints[0].position = pixel(200, 200);
    move(200, 200);
    EXPECT_EQ(paintInputs.statusText, "ride.gpx - Waypoint Spring\nWater\ncold\n");
    // Nothing lies near this position, so moving there has to drop the selection made by hovering.
    move(390, 10);
    EXPECT_EQ(selection.numSelected, 0);
}

TEST_F(MapMouse, ClickChoicesAndTheHostsAnswer)
{
    Layer& layer = addLayer("many.gpx", {});
    for (int i = 0; i < 12; ++i) {
        Waypoint w;
        initWaypoint(w);
        w.name = "W" + std::to_string(i);
        // The twelve waypoints share three neighbouring pixels, so one click reaches them all.
        w.position = pixel(100 + i % 3, 100);
        layer.waypoints.push_back(w);
    }
    selectMouseMode(kPanMode);
    host.sink.take();
    rightPress(100, 100);
    rightRelease(100, 100);
    auto choices = eventsWithId(EventId::returnClickChoice);
    // Ten choices are sent for the twelve waypoints, followed by an entry with empty text and
    // index -1 that ends the list.
    ASSERT_EQ(choices.size(), 11u);
    EXPECT_EQ(std::get<std::string>(choices[0].args[0]), "Waypoint - W0 from \"many.gpx\"");
    EXPECT_EQ(std::get<std::string>(choices[10].args[0]), "");
    EXPECT_EQ(std::get<int16_t>(choices[10].args[1]), -1);
    EXPECT_FALSE(interaction.rightDragging);
    EXPECT_EQ(win::GetCapture(), 0u) << "the release lets the mouse go";

    struct Row {
        const char* name;
        int16_t index;
        int16_t expected;
    };
    // Valid answers run from 0 to 9, so 10 is the first one past the list. The two refused answers
    // must not open a popup, which is why only one is counted afterwards.
    const Row rows[] = {{"the fourth", 3, 0}, {"past the list", 10, -1}, {"negative", -1, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        com::ScopedVariant result;
        ASSERT_EQ(host.call(102, {com::Variant::fromI2(row.index)}, result.get()), com::S_OK);
        EXPECT_EQ(result->i2, row.expected);
    }
    auto popups = eventsWithId(EventId::requestPopup);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(std::get<int16_t>(popups[0].args[0]), 2);
    EXPECT_EQ(std::get<int32_t>(popups[0].args[3]), 3);

    // After the erase, W4 stands where W3 was. The index is still within range, so the choice can
    // be refused only by noticing that the waypoint there is a different one.
    layers[0].waypoints.erase(layers[0].waypoints.begin() + 3);
    EXPECT_EQ(applyClickChoice(3), -1) << "the waypoint at that index is another one now";
    // Two waypoints remain, so choice 5 now points past the end and must be refused without
    // reading there.
    layers[0].waypoints.resize(2);
    EXPECT_EQ(applyClickChoice(5), -1) << "no waypoint at that index any more";
    layers.clear();
    EXPECT_EQ(applyClickChoice(0), -1) << "the layer was closed";
}

TEST_F(MapMouse, ARightClickOnOneObjectActsAtOnce)
{
    Layer& layer = addLayer("one.gpx", {{pixel(10, 200), pixel(300, 200)}});
    layer.tracks[0].name = "";
    selectMouseMode(kPanMode);
    host.sink.take();
    // The click falls on the line between the two points. With a single object under it no list is
    // sent, and the popup is already there before the button is released.
    rightPress(150, 200);
    EXPECT_TRUE(eventsWithId(EventId::returnClickChoice).empty());
    auto popups = eventsWithId(EventId::requestPopup);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(std::get<int16_t>(popups[0].args[0]), 1);
    // A track with an empty name is described by its number, counted from one.
    EXPECT_EQ(std::get<std::string>(popups[0].args[2]), "Track #1 from \"one.gpx\"");
    EXPECT_EQ(std::get<int32_t>(popups[0].args[4]), 2);
}

TEST_F(MapMouse, LinksGoOnlyToTheHostsBrowser)
{
    view.showAttribution = 1;
    view.attributionTextWidth = 100;
    struct Row {
        const char* link;
        bool opened;
    };
    const Row rows[] = {
        {"https://tiles.example/credits", true}, {"file:///etc/passwd", false}, {"calc.exe", false}, {"", false}};
    selectMouseMode(kPanMode);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        host.site.urls.clear();
        view.attributionLink = row.link;
        // y = 290 is 10 pixels above the bottom edge and x = 20 lies within the text width of 100,
        // so the press hits the credit line. The later press at y = 100 has the same x and misses
        // it.
        press(20, 290);
        release(20, 290);
        EXPECT_EQ(host.site.urls.size(), row.opened ? 1u : 0u);
    }
    host.site.urls.clear();
    view.attributionLink = "https://tiles.example/credits";
    press(20, 100);
    release(20, 100);
    EXPECT_TRUE(host.site.urls.empty()) << "only over the credit line";
}

TEST_F(MapMouse, APhotosLinkOpensTheWebOrAnExistingPictureOnly)
{
    shelltest::ScratchDir dir;
    const std::string photo = dir.file("summit.jpg");
    // The content is plain text, so the file can be accepted only by its name and its existence.
    // The rows below then fail one condition at a time: a picture name without a file, and a path
    // without a picture name.
    std::ofstream(photo) << "not really a picture, but an image file by its name";
    struct Row {
        std::string link;
        bool opened;
    };
    const Row rows[] = {{"https://photos.example/summit.jpg", true}, {photo, true}, {dir.file("missing.jpg"), false},
        {"/etc/passwd", false}, {"javascript:alert(1)", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        host.site.urls.clear();
        EXPECT_EQ(openPhotoLink(row.link), row.opened);
        EXPECT_EQ(host.site.urls.size(), row.opened ? 1u : 0u);
    }
}

TEST_F(MapMouse, MergeFunctionAnswersThroughTheControl)
{
    shelltest::ScratchDir dir;
    // Gives the function a picked track with two points, so the failing save has something to
    // write.
    workTrack.list.points = {pixel(1, 1), pixel(2, 2)};
    workingTracks.numPickedTracks = 1;
    struct Row {
        const char* name;
        int16_t typ;
        std::string path;
        bool negative;
    };
    const Row rows[] = {
        {"reverse outside merge mode", 0, "", false},
        {"save into a missing folder", 3, dir.file("none/x.gpx"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        com::ScopedVariant result;
        // A named local, so the string outlives the call that receives it.
        shelltest::Bstr path(row.path);
        ASSERT_EQ(host.call(30, {com::Variant::fromI2(row.typ), path.arg()}, result.get()), com::S_OK);
        // Only the sign is compared, since a negative answer is what marks a failure here; the
        // value itself is printed if the check fails.
        EXPECT_EQ(result->i2 < 0, row.negative) << result->i2;
    }
}

} // namespace
} // namespace terrakit
