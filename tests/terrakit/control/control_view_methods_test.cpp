// The view, display and input setters called through the dispatch interface as the host calls
// them: what each stores, how it holds its arguments to their ranges, the text it shows on the
// map and the events it fires.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/dispatch_map.h"
#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/view_events.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"
#include "tests/terrakit/control/start_settings.h"

using namespace terrakit;
using com::Variant;

namespace {

// The cast to int16_t lets rows give plain int literals. The values used here, from -99 to 300,
// lie well inside that range. Each helper fixes the variant's kind, so a row states both the value
// and the type that the host passes.
Variant i2(int v) { return Variant::fromI2(static_cast<int16_t>(v)); }
Variant i4(int32_t v) { return Variant::fromI4(v); }
Variant r4(float v) { return Variant::fromR4(v); }
Variant r8(double v) { return Variant::fromR8(v); }
Variant yes() { return Variant::fromBool(true); }
Variant no() { return Variant::fromBool(false); }

void resetSettings() { terrakit_test::resetStartSettings(); }

// One row of the setter table. The loop resets the settings, runs before, calls method with args,
// then checks stored, the status text and the events. Members left out of a row take the defaults
// below, so a short row also asserts that no text is shown and no event is fired.
struct SetterCase {
    const char* name;
    const char* method;
    std::vector<Variant> args;
    std::function<bool()> stored; // true when the state holds what the call should leave
    const char* statusText = "";  // shown on the map; "" for none
    // Compared whole with what the sink received, so the order and the number of events count as
    // well as their ids.
    std::vector<EventId> events{};
    // Runs after the reset and before the sink is emptied. A row uses it when the start settings
    // would already satisfy stored, or when the call needs some earlier state to change or keep.
    std::function<void()> before = [] {};
};

// The setters write to global state, so the settings are put back on both sides of each test. The
// host is a member: it exists before SetUp runs and is still there during TearDown.
class ViewMethods : public ::testing::Test {
protected:
    void SetUp() override { resetSettings(); }
    void TearDown() override
    {
        resetSettings();
        // The layers are freed before the list that holds them is emptied. One row of the setter
        // table pushes a layer straight into the global list, and it would otherwise still be
        // there for the next test.
        freeAllLayers();
        layers.clear();
    }
    shelltest::ControlHost host;
};

// Runs the whole table through the dispatch interface. Several rows come in groups that pin down a
// range: zoom steps 99 is stored while 0 and 100 leave the start value of 3, grid alpha 300
// becomes 255 and -4 becomes 0, and an icon size of 0.2 becomes 1.0 while 3.5 becomes 3.0.
TEST_F(ViewMethods, SettersStoreTheirArgumentsWithinTheirRangesAndTellTheHost)
{
    // Metres per second in one km/h, about 0.278. Dividing by it turns a speed in m/s into km/h:
    // 80 / kmh is 288. It is static so that the lambdas in the table can use it without capturing
    // it.
    static const double kmh = 1000.0 / 3600.0;
    const SetterCase cases[] = {
        {"tracks hidden", "setShowTracks", {no()}, [] { return !overlaySettings.showTracks; }, "Track Display: OFF"},
        {"tracks shown", "setShowTracks", {yes()}, [] { return overlaySettings.showTracks; }, "Track Display: ON"},
        {"shading on", "setShadeTracks", {yes()}, [] { return overlaySettings.shadeTracks; }, "Track shading: ON"},
        {"waypoints hidden", "setShowWayPoints", {no()}, [] { return !overlaySettings.showWaypoints; },
            "Waypoint Display: OFF"},
        {"photos any non-zero", "setShowPhotos", {i2(-3)}, [] { return downloadState().showPhotos.load(); },
            "Photo Display: ON"},
        {"last colour slot", "setDefaultColor", {i2(25), i4(0x123456)}, [] { return defaultColors[25] == 0x123456; }},
        {"colour slot past the table", "setDefaultColor", {i2(26), i4(0x123456)},
            [] { return std::all_of(defaultColors.begin(), defaultColors.end(), [](int32_t c) { return c == 0; }); }},
        {"zoom steps in range", "setNumZoomSteps", {i4(99)}, [] { return view.numZoomSteps == 99; }},
        {"zoom steps 0 ignored", "setNumZoomSteps", {i4(0)}, [] { return view.numZoomSteps == 3; }},
        {"zoom steps 100 ignored", "setNumZoomSteps", {i4(100)}, [] { return view.numZoomSteps == 3; }},
        {"zoom limit and amount", "setZoomLimit", {r8(0.25), r8(0.8)},
            [] { return view.zoomLimit == 0.25 && view.zoomAmount == 0.8; }},
        {"icon small", "setWaypointTextDisp", {i4(2), r8(0.2)},
            [] { return overlaySettings.waypointDisplayField == 2 && overlaySettings.WaypointIconSize == 1.0; }},
        {"icon large", "setWaypointTextDisp", {i4(0), r8(3.5)}, [] { return overlaySettings.WaypointIconSize == 3.0; }},
        {"icon between", "setWaypointTextDisp", {i4(0), r8(2.0)},
            [] { return overlaySettings.WaypointIconSize == 2.0; }},
        {"grid above its ranges", "setGridProps", {r8(7), i2(300)},
            [] { return overlaySettings.gridWidth == 5.0f && overlaySettings.gridAlpha == 255; }},
        {"grid below its ranges", "setGridProps", {r8(-1), i2(-4)},
            [] { return overlaySettings.gridWidth == 0.0f && overlaySettings.gridAlpha == 0; }},
        {"grid alpha 254 kept", "setGridProps", {r8(2.5), i2(254)},
            [] { return overlaySettings.gridWidth == 2.5f && overlaySettings.gridAlpha == 254; }},
        {"arrow interval truncated", "setArrowProps", {i2(90), r8(12.5), r8(40.9), i4(0xFF)},
            [] {
                // 40.9 must end as 40, not 41: the interval is cut, not rounded. The size 12.5 has
                // an exact float form, so comparing it with == is sound.
                return overlaySettings.ArrowAlpha == 90 && overlaySettings.ArrowSize == 12.5f &&
                    overlaySettings.ArrowInterval == 40;
            }},
        {"segments broken only by 1", "setBreakTrackSegs", {i2(2)}, [] { return !overlaySettings.breakTrackSegs; }},
        {"segments broken", "setBreakTrackSegs", {i2(1)}, [] { return overlaySettings.breakTrackSegs; }},
        {"icon number", "setIcon", {i4(7)}, [] { return overlaySettings.iconNum == 7; }},
        {"waypoint label style", "setWaypointFontProps", {no(), yes(), i4(0x404040)},
            [] {
                // The first two flags are given opposite values, so storing them in each other's
                // place would fail the row.
                return !overlaySettings.waypointFontBackground && overlaySettings.waypointFontShadow &&
                    overlaySettings.waypointFontShadowColor == 0x404040;
            }},
        {"wheel reversed above 0", "setMouseWheel", {i2(2)}, [] { return view.reverseMouseWheel == 1; }},
        {"wheel not reversed at -1", "setMouseWheel", {i2(-1)}, [] { return view.reverseMouseWheel == 0; }},
        {"zoom-in key", "setKey", {i2(0), i2(187)},
            [] { return interaction.zoomInKey == 187 && interaction.zoomOutKey == 109; }},
        {"any other key is zoom-out", "setKey", {i2(5), i2(189)},
            [] { return interaction.zoomOutKey == 189 && interaction.zoomInKey == 107; }},
        {"keys reset", "resetKeys", {}, [] { return view.ctrlDown == 0; }, "", {}, [] { view.ctrlDown = 1; }},
        {"nudge", "setNudgeFactor", {i2(-3), i2(4), i2(0), i4(12)},
            [] { return view.nudgeX == -3 && view.nudgeY == 4 && view.nudgeTileSet == 12; }},
        {"follow", "setAutoFollow", {i2(-1)}, [] { return profileSettings.autoFollow; }},
        {"auto zoom", "setAutoZoom", {i2(3)}, [] { return playback.autoZoom; }},
        {"offset", "setMultiOffset", {i2(1)}, [] { return playback.multiOffset; }},
        {"playback labels", "setMultiHUD",
            {i2(1), i2(0), i2(1), i2(0), i2(0), i2(1), i2(0), i2(0), i2(1), i2(1), i2(1), i2(1)},
            [] {
                // The arguments mix ones and zeros, so a label flag stored one place too early or
                // too late shows up: speed is 1 and elevation 0, heart rate 1 and cadence 0,
                // filename 1 and date 0.
                const PlaybackState& p = playback;
                return p.hudSpeed && !p.hudElevation && p.hudHeartRate && !p.hudCadence && !p.hudPower &&
                    p.hudFilename && !p.hudDate && !p.hudGrade && p.hudManDogDist && p.skipStoppedTime;
            }},
        {"start pick asked", "setMultiPointClick", {i2(2)},
            [] { return playback.multiPointClickPending && paintInputs.mouseMode == kPointMode; },
            "Left click on map at location to start multi-playback.", {EventId::updateStatusBar}},
        {"start pick cancelled", "setMultiPointClick", {i2(0)},
            [] { return !playback.multiPointClickPending && !playback.multiPlayStartSet; }, "", {},
            [] { playback.multiPointClickPending = playback.multiPlayStartSet = true; }},
        {"start pick other value", "setMultiPointClick", {i2(1)},
            [] { return playback.multiPointClickPending && playback.multiPlayStartSet; }, "", {},
            [] { playback.multiPointClickPending = playback.multiPlayStartSet = true; }},
        {"blend", "setAlpha", {i2(2), r8(0.3)},
            [] { return paintInputs.alphaBlendType == 2 && paintInputs.alphaBlendValue == 0.3; }},
        {"blended map", "setImageProps", {i4(5), i4(9), r8(0.6), r8(1.2), r8(0.9), r8(0.4), r8(77)},
            [] {
                // The 0.6 lands in alphaBlendValue, the same field that setAlpha writes in the row
                // above, so the two methods share one blend amount and the later call wins.
                const PaintInputs& p = paintInputs;
                return p.comboTileSet1 == 5 && p.comboTileSet2 == 9 && p.alphaBlendValue == 0.6 &&
                    p.imageBrightness == 1.2 && p.imageContrast == 0.9 && p.imageSharpness == 0.4;
            }},
        {"relief exaggeration 0", "setRelief", {i2(1), i2(3), r4(1.5f), i2(0), i2(80), r4(0)},
            [] {
                // The fourth argument is stored inverted: 0 here turns reliefSkipWhileMoving on,
                // and the 1 in the next row turns it off. The last argument is a choice, not a
                // factor: 0 gives an exaggeration of 0.5, 2 gives 5.0, 3 gives 12.0, and 4 leaves
                // the value as it was.
                const PaintInputs& p = paintInputs;
                return p.showRelief && p.reliefDetail == 3 && p.reliefAngle == 1.5f && p.reliefSkipWhileMoving &&
                    p.reliefAlpha == 80 && p.reliefExaggeration == 0.5;
            }},
        {"relief exaggeration 2", "setRelief", {i2(0), i2(1), r4(0), i2(1), i2(0), r4(2)},
            [] {
                // Choice 2 must give 5.0. The row for choice 4 seeds that same 5.0 beforehand, so
                // there it proves that nothing was written.
                return !paintInputs.showRelief && !paintInputs.reliefSkipWhileMoving &&
                    paintInputs.reliefExaggeration == 5.0;
            }},
        {"relief exaggeration 3", "setRelief", {i2(1), i2(1), r4(0), i2(1), i2(0), r4(3)},
            [] { return paintInputs.reliefExaggeration == 12.0; }},
        {"relief exaggeration 4 keeps the last", "setRelief", {i2(1), i2(1), r4(0), i2(1), i2(0), r4(4)},
            [] { return paintInputs.reliefExaggeration == 5.0; }, "", {}, [] { paintInputs.reliefExaggeration = 5.0; }},
        {"3-D settings", "set3dSettings",
            {i4(300), r4(2.0f), yes(), i2(2), r4(1.5f), no(), yes(), i2(1), r4(0.5f), i2(1), i2(0)},
            [] {
                // The texture ratio is kept in two places, settings3d and paintInputs, and one
                // call has to update both. The value 0.5 is exact in float and in double, so both
                // comparisons can use ==.
                const Settings3d& s = settings3d;
                return s.numVertices == 300 && s.unitSize == 2.0f && s.invertMouse && s.interpolation == 2 &&
                    s.verticalExag == 1.5f && !s.showTracks && s.showWayPoints && s.forceNasa == 1 &&
                    s.textureRatio == 0.5f && s.showBall == 1 && s.showTransition == 0 &&
                    paintInputs.textureRatio == 0.5;
            },
            "", {EventId::updateStatusBar}},
        {"place-search key", "setupFont", {i4(-99), com::Variant(), i4(0), no(), no(), i4(0)},
            [] { return mapSettings.placeSearchKey == "key-123"; }},
        {"unchanged speeds refresh no layer", "setShadeType", {i4(ShadeHeartRate), r8(80 / kmh), r8(0.36 / kmh)},
            [] { return displaySettings.shadeType == ShadeHeartRate; }, "", {EventId::updateScale},
            [] {
                // Seeds the limits that the call will arrive at. The row passes 80 / kmh, which is
                // 288, and 288 * 1000 / 3600 is 80 again; likewise 0.36 becomes 1.296 and comes
                // back. The sum is written out in full because rounding could make a plain 80
                // differ in its last bit, and the speeds would then count as changed.
                displaySettings.speedLimit = 80 / kmh * 1000.0 / 3600.0;
                displaySettings.minSpeed = 0.36 / kmh * 1000.0 / 3600.0;
                // The layer list is shared with other threads and is changed only while sceneLock
                // is held.
                EngineGuard lock(sceneLock);
                Layer layer;
                initLayer(layer);
                layer.path = "/data/a.gpx";
                // With a layer present, the single expected updateScale event means something: an
                // event for refreshing this layer would appear beside it and fail the row.
                layers.push_back(std::move(layer));
            }},
        {"initial zoom and tile set", "setInitZoomAndTile", {r8(12.5), i2(3)},
            [] { return view.UTMzoom == 12.5 && view.TileSet == 3; }, "", {EventId::updateTileSet}},
    };
    // Owns the string passed to setupFont. It is declared outside the loop so that it outlives the
    // call that borrows it; the table holds only an empty variant in its place.
    shelltest::Bstr placeKey("key-123");
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same settings, so a value left by one row can't make a later
        // one pass. The order matters: before has to follow the reset, or its preparation would be
        // undone.
        resetSettings();
        c.before();
        // Throws away events fired while the row was being prepared, so that only those of the
        // call are compared.
        host.sink.take();
        // The rows are const, so the arguments are copied before the string for setupFont is put
        // in.
        std::vector<Variant> args = c.args;
        if (std::string(c.method) == "setupFont")
            args[1] = placeKey.arg();
        // Looking the id up by name also checks that the host can find the method under that name.
        com::DISPID id = dispatchMap().idOfName(c.method);
        com::ScopedVariant result;
        ASSERT_EQ(host.call(id, args, result.get()), com::S_OK);
        EXPECT_TRUE(c.stored());
        EXPECT_EQ(paintInputs.statusText, c.statusText);
        std::vector<EventId> fired;
        for (const auto& f : host.sink.take())
            fired.push_back(static_cast<EventId>(f.id));
        EXPECT_EQ(fired, c.events);
        // Some setters answer with a 16-bit result and others with a 32-bit one. Whichever of the
        // two comes back must be 0; a result of another kind is not examined.
        if (result->kind == com::Kind::I2) {
            EXPECT_EQ(result->i2, 0);
        } else if (result->kind == com::Kind::I4) {
            EXPECT_EQ(result->i4, 0);
        }
    }
}

// The start view's zoom is metres per pixel: one that is not a finite positive number is refused,
// and the view keeps the zoom and the tile set it had.
TEST_F(ViewMethods, AStartViewZoomThatIsNoFinitePositiveNumberIsRefused)
{
    // The view's own values are noted instead of fixed numbers, so the test holds whatever the
    // start settings are.
    const double zoomBefore = view.UTMzoom;
    const int tileSetBefore = view.TileSet;
    const com::DISPID id = dispatchMap().idOfName("setInitZoomAndTile");
    // NaN needs its own entry because every ordered comparison with it is false, so a check
    // written as zoom <= 0 would let it through. Positive infinity passes a test for being
    // positive, and -0.0 compares equal to 0.
    for (double zoom : {0.0, -0.0, -12.5, std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(zoom);
        host.sink.take();
        com::ScopedVariant result;
        ASSERT_EQ(host.call(id, {r8(zoom), i2(3)}, result.get()), com::S_OK);
        // The refusal is told in the method's result, -1; the dispatch call itself still succeeds
        // with S_OK.
        EXPECT_EQ(result->i2, -1);
        EXPECT_EQ(view.UTMzoom, zoomBefore);
        EXPECT_EQ(view.TileSet, tileSetBefore);
        EXPECT_TRUE(host.sink.take().empty()) << "no tile set was chosen";
    }
}

// The method has no return value to check here: it writes through the pointers the host passes in.
// The variables' types matter, two doubles and a 16-bit zone, since refTo takes its kind from
// them.
TEST_F(ViewMethods, TheViewPositionIsAnsweredThroughTheHostsVariables)
{
    view.UTMposX = 500123.5;
    view.UTMposY = 4649776.25;
    view.UTMzone = 33;
    double x = 0, y = 0;
    int16_t zone = 0;
    ASSERT_EQ(host.call(11, {Variant::refTo(&x), Variant::refTo(&y), Variant::refTo(&zone)}), com::S_OK);
    EXPECT_EQ(x, 500123.5);
    EXPECT_EQ(y, 4649776.25);
    EXPECT_EQ(zone, 33);
}

// The same call is made twice and only the tile set differs: 31 leaves the cursor alone, 37 brings
// the wait cursor. The site's list keeps what it was given, so the last check also shows that the
// cursor was set exactly once.
TEST_F(ViewMethods, TheBlendedMapShowsTheWaitCursorOnlyForACombinedTileSet)
{
    view.TileSet = 31;
    ASSERT_EQ(host.call(48, {i2(1), r8(0.4)}), com::S_OK);
    EXPECT_TRUE(host.site.cursors.empty());
    view.TileSet = 37;
    ASSERT_EQ(host.call(48, {i2(1), r8(0.4)}), com::S_OK);
    EXPECT_EQ(host.site.cursors, std::vector<int>{kWaitCursor});
}

// FireUpdateZoom takes no value and reads the zoom from the view. FireUpdateImageProps takes one,
// 9.0, which arrives last at index 5, after the blend type, blend value and image settings read
// from paintInputs.
TEST_F(ViewMethods, ViewEventsCarryTheValuesAsTheyStand)
{
    view.UTMzoom = 42.5;
    paintInputs.alphaBlendType = 3;
    paintInputs.alphaBlendValue = 0.7;
    paintInputs.imageBrightness = 1.1;
    paintInputs.imageContrast = 0.8;
    paintInputs.imageSharpness = 0.2;
    host.sink.take();
    FireUpdateZoom();
    FireUpdateImageProps(9.0);
    auto fired = host.sink.take();
    // Stops the test unless both events came, since the lines below index into the list.
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].id, static_cast<int>(EventId::updateZoom));
    EXPECT_EQ(std::get<double>(fired[0].args[0]), 42.5);
    EXPECT_EQ(fired[1].id, static_cast<int>(EventId::updateImageProps));
    // std::get throws if the argument holds another type, so this also pins the blend type to 16
    // bits, though other fields travel as doubles.
    EXPECT_EQ(std::get<int16_t>(fired[1].args[0]), 3);
    EXPECT_EQ(std::get<double>(fired[1].args[1]), 0.7);
    EXPECT_EQ(std::get<double>(fired[1].args[4]), 0.2);
    EXPECT_EQ(std::get<double>(fired[1].args[5]), 9.0);
}

// Drag positions start at 40 and become -99 when the camera drag is ended. On the 2-D map that
// happens with or without a left drag; in the 3-D view only without one; while the model is being
// built the 40 stays. In every case the right drag is over and the mouse is released.
TEST_F(ViewMethods, RightButtonReleaseEndsACameraDragUnlessTheLeftButtonTurnsTheView)
{
    struct Case {
        const char* name;
        ViewMode mode;
        bool leftDragging;
        int32_t expected;
    };
    const Case cases[] = {
        {"2-D map", ViewMode::Map2d, false, -99},
        {"3-D view, no left drag", ViewMode::View3d, false, -99},
        {"3-D view, left drag", ViewMode::View3d, true, 40},
        {"2-D map, left drag", ViewMode::Map2d, true, -99},
        {"model being built", ViewMode::Building3d, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.viewMode = c.mode;
        paintInputs.leftDragging = c.leftDragging;
        interaction.rightDragging = true;
        interaction.cameraDragX = interaction.cameraDragY = 40;
        // The capture is taken first, as it would be during a drag, so that the later check for 0
        // shows the release and not merely that nobody held the mouse.
        win::SetCapture(host.window);
        // The last argument packs the pointer position, y in the high 16 bits and x in the low
        // ones: here 10, 10.
        win::SendMessage(host.window, win::WM_RBUTTONUP, 0, (10 << 16) | 10);
        EXPECT_FALSE(interaction.rightDragging);
        EXPECT_EQ(win::GetCapture(), 0u) << "the mouse is let go";
        EXPECT_EQ(interaction.cameraDragX, c.expected);
        EXPECT_EQ(interaction.cameraDragY, c.expected);
    }
}

} // namespace

namespace {

TEST_F(ViewMethods, ZoomModeTileSetAndAerialKindGoThroughTheViewsOwnSwitches)
{
    // Set up ahead of the tile set calls below, which depend on it: 5 must be found in the
    // catalogue and -3 must not.
    initTileSetCatalog();
    view.UTMzoom = 10;
    ASSERT_EQ(host.call(1, {r4(40)}), com::S_OK);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 40);

    ASSERT_EQ(host.call(2, {i2(3)}), com::S_OK);
    // The mode is held twice, as the one requested and the one painting uses, and the call must
    // set both.
    EXPECT_EQ(interaction.requestedMouseMode, 3);
    EXPECT_EQ(paintInputs.mouseMode, 3);

    host.sink.take();
    view.TileSet = 3;
    // Noted so the test can tell that the cursor shown before the change of tile set is back when
    // the call returns.
    const int cursorBefore = view.currentCursor;
    ASSERT_EQ(host.call(7, {i2(5), i2(0)}), com::S_OK);
    EXPECT_EQ(view.TileSet, 5);
    EXPECT_EQ(view.currentCursor, cursorBefore) << "the cursor shown before comes back";
    bool zoomFired = false;
    // Changing the tile set may fire other events too, so the loop looks for the zoom event among
    // them instead of comparing the whole list.
    for (const auto& fired : host.sink.take())
        zoomFired = zoomFired || fired.id == static_cast<int>(EventId::updateZoom);
    EXPECT_TRUE(zoomFired);
    ASSERT_EQ(host.call(7, {i2(-3), i2(1)}), com::S_OK);
    EXPECT_EQ(view.TileSet, 5) << "an id outside the catalogue changes nothing";

    ASSERT_EQ(host.call(69, {yes()}), com::S_OK);
    EXPECT_EQ(view.useUrban, 1);
}

} // namespace
