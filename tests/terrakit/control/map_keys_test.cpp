/*
 * Drives the map's key-down and key-up handlers directly and checks what they change in shared
 * state: the view, the paint inputs, the interaction settings, and the cursors and events that
 * reach the outside. A fixture rebuilds that state before each test, and table-driven tests call
 * its SetUp again for each case. The expected tile sets of online servers are worked out from the
 * server table, so those checks follow the table when rows change. A set has to be made showable
 * before a key is pressed, or the level selection would not keep it.
 */
#include "terrakit/control/map_keys.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/port/taken_keys.h"
#include "platform/port/tile_servers.h"

#include "terrakit/core/host_services.h"
#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/mouse_modes.h"
#include "terrakit/view/view_state.h"

#include "tests/support/recording_sink.h"

namespace terrakit {
namespace {

// Key codes in the form that the handlers take; letters and digits need no constants because their
// codes equal their upper-case characters.
constexpr unsigned kCtrl = 17, kEsc = 27, kLeft = 37, kUp = 38, kRight = 39, kCloseBracket = 221;

class MapKeysTest : public ::testing::Test {
protected:
    // Loops call this by hand between cases, so whatever a case leaves in the view or the
    // interaction state has to be put back here. The events are cleared last, which drops those
    // that the setup itself raised.
    void SetUp() override
    {
        initTileSetCatalog();
        resetViewState();
        resetPaintState();
        resetInteraction();
        setTileSetFlags(-1, -1, false);
        setHostServices(&host);
        view.TileSet = 3;
        view.UTMzoom = 10;
        selectTileLevel(false);
        sink.events.clear();
    }
    // The host is a member of the fixture, so the global pointer must be taken back before the
    // fixture is destroyed.
    void TearDown() override { setHostServices(nullptr); }

    // Lets a set show at its own scale, so that level selection keeps it.
    static void showable(int id)
    {
        // This overwrites the view's zoom as well as the set's flag. Call it after SetUp, and when
        // it is called for several sets, the zoom of the last one stands.
        tileSetCatalog[static_cast<size_t>(id)].active = 1;
        view.UTMzoom = tileSetCatalog[static_cast<size_t>(id)].metresPerPixel;
    }
    static int serversFinestSet(int server)
    {
        return templateTileSetId(server, tileServers[static_cast<size_t>(server)].maxZoom);
    }
    // The server whose row names the key as its map key.
    static int serverWithMapKey(char key)
    {
        // The first matching row wins. ADD_FAILURE does not stop the test, so 0 is returned to
        // give the caller a valid index after a miss.
        for (int server = 0; server < port::kTileServerRowCount; ++server)
            if (port::kTileServerRows[server].mapKey == key)
                return server;
        ADD_FAILURE() << "no server row names " << key;
        return 0;
    }
    static void press(unsigned key) { mapKeyDown(key); }
    static void release(unsigned key) { mapKeyUp(key); }

    ScriptedHost host;
    testing_support::RecordingSink sink;
};

TEST_F(MapKeysTest, CtrlHoldsPanModeAndALetterUnderItChangesNoTileSet)
{
    // Both the active and the requested mode start as the point mode, so the pan mode held by Ctrl
    // can be told apart from the mode to return to.
    selectMouseMode(kPointMode);
    interaction.requestedMouseMode = kPointMode;
    press(kCtrl);
    EXPECT_EQ(paintInputs.mouseMode, kPanMode);
    EXPECT_EQ(view.ctrlDown, 1);
    EXPECT_EQ(view.currentCursor, kPanCursor);
    press(kCtrl); // auto-repeat
    // A repeated key-down without a key-up must not record the pan mode as the mode to return to,
    // or releasing Ctrl would leave the map panning.
    EXPECT_EQ(interaction.requestedMouseMode, kPointMode);

    const int16_t before = view.TileSet;
    press('T');
    EXPECT_EQ(view.TileSet, before);
    EXPECT_EQ(view.ctrlDown, 0) << "a key under Ctrl ends the Ctrl state";
    EXPECT_EQ(paintInputs.mouseMode, kPanMode) << "the pan mode stays until Ctrl is released";

    release(kCtrl);
    EXPECT_EQ(paintInputs.mouseMode, kPointMode);
}

TEST_F(MapKeysTest, LettersChooseTileSets)
{
    struct Case {
        const char* name;
        unsigned key;
        int16_t mode;
        int expected; // -1: unchanged
        int32_t hotkey1 = -1;
        // The address of the server key 1 is bound to; empty: an entry the host emptied.
        const char* server = "wms.example.invalid";
    };
    const int usTopo = serversFinestSet(serverWithMapKey('T'));
    const Case cases[] = {
        {"T: its server at its finest", 'T', kPanMode, usTopo},
        {"E in pan mode: shaded relief", 'E', kPanMode, 38},
        {"E in draw mode: nothing", 'E', kDrawMode, -1},
        {"E in merge mode: nothing", 'E', kMergeMode, -1},
        {"L", 'L', kPanMode, 17},
        {"O: the blend", 'O', kPanMode, kComboTileSet},
        {"1 unbound: nothing", '1', kPanMode, -1},
        {"1 bound to server 2", '1', kPanMode, kFirstCustomWmsTileSet + 12, 2},
        {"1 bound beyond the custom servers: nothing", '1', kPanMode, -1, 100000},
        {"1 bound to a removed server: nothing", '1', kPanMode, -1, 2, ""},
    };
    for (const Case& c : cases) {
        SetUp();
        paintInputs.mouseMode = c.mode;
        interaction.hotkeyWms1 = c.hotkey1;
        // The address is saved and put back around each case, so the emptied entry does not reach
        // later cases. EXPECT_EQ does not leave the loop, so a failed check still gets to the
        // restore.
        const std::string serverBefore = customWms[2].customWmsServer;
        customWms[2].customWmsServer = c.server;
        const int16_t before = view.TileSet;
        if (c.expected >= 0)
            showable(c.expected);
        press(c.key);
        EXPECT_EQ(view.TileSet, c.expected >= 0 ? c.expected : before) << c.name;
        customWms[2].customWmsServer = serverBefore;
    }
}

TEST_F(MapKeysTest, BNeedsAnActivePlainMap)
{
    // With sets 0 to 7 inactive, B does nothing although set 8 could be shown. Activating set 2
    // alone is then enough for the same key to choose set 8.
    for (int id = 0; id <= 7; ++id)
        tileSetCatalog[static_cast<size_t>(id)].active = 0;
    showable(8);
    const int16_t before = view.TileSet;
    press('B');
    EXPECT_EQ(view.TileSet, before);
    tileSetCatalog[2].active = 1;
    press('B');
    EXPECT_EQ(view.TileSet, 8);
}

TEST_F(MapKeysTest, NineChoosesItsServerAndLowersTheContrast)
{
    const int expected = serversFinestSet(serverWithMapKey('9'));
    showable(expected);
    press('9');
    EXPECT_EQ(view.TileSet, expected);
    EXPECT_DOUBLE_EQ(paintInputs.imageContrast, 0.9);
    // ASSERT rather than EXPECT, because back() on an empty list is undefined. The event's fourth
    // argument must carry the same contrast as the paint inputs.
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.back().id, EventId::updateImageProps);
    EXPECT_DOUBLE_EQ(std::get<double>(sink.events.back().args[3]), 0.9);
}

// The online servers' keys, each server's as its row names them: its map key chooses its set at
// its finest, under Ctrl only where the row says so; its extra tile key only while the extra tile
// keys are switched on, with Ctrl held or not.
TEST_F(MapKeysTest, EachServersKeyChoosesItsSetAtItsFinest)
{
    struct Press {
        char key;
        bool ctrl;
        bool extraTileKeys;
        bool chooses;
    };
    // Guards against a table without keys, where the loop would check nothing and still pass.
    int keyedServers = 0;
    for (int server = 0; server < port::kTileServerRowCount; ++server) {
        const port::TileServerRow& row = port::kTileServerRows[server];
        // A row with both kinds of key gives five presses: two for the map key and three for the
        // extra tile key.
        std::vector<Press> presses;
        if (row.mapKey != 0) {
            presses.push_back({row.mapKey, false, false, true});
            presses.push_back({row.mapKey, true, false, row.keyWithCtrl});
        }
        if (row.extraTileKey != 0) {
            presses.push_back({row.extraTileKey, false, false, false});
            presses.push_back({row.extraTileKey, false, true, true});
            presses.push_back({row.extraTileKey, true, true, true});
        }
        keyedServers += presses.empty() ? 0 : 1;
        for (const Press& p : presses) {
            SCOPED_TRACE(std::string(row.caption ? row.caption : "?") + ": " + p.key + (p.ctrl ? " under Ctrl" : "") +
                (p.extraTileKeys ? " with the extra tile keys" : ""));
            SetUp();
            interaction.extraTileKeys = p.extraTileKeys;
            // Read after SetUp, since a press that chooses nothing is expected to leave exactly
            // this set.
            const int16_t before = view.TileSet;
            const int expected = p.chooses ? serversFinestSet(server) : before;
            if (p.chooses)
                showable(expected);
            if (p.ctrl)
                press(kCtrl);
            // Going through unsigned char keeps a negative char from turning into a huge key code.
            press(static_cast<unsigned char>(p.key));
            EXPECT_EQ(view.TileSet, expected);
            if (p.ctrl)
                release(kCtrl);
        }
    }
    EXPECT_GT(keyedServers, 0) << "no server row names a key";
}

// A key that the program's menus take with Ctrl as a shortcut is theirs: pressed under Ctrl on the
// map it brings up no set, even where a server's set could be shown.
TEST_F(MapKeysTest, AMenusShortcutKeyUnderCtrlBringsUpNoSet)
{
    int shortcuts = 0;
    for (const port::TakenKeyRow& taken : port::kTakenKeys) {
        if (taken.takenBy != port::KeyTaker::MainMenu)
            continue;
        ++shortcuts;
        SCOPED_TRACE(std::string("Ctrl+") + taken.key + ", " + taken.use);
        SetUp();
        // Sets that share the key are made showable, so an unchanged view cannot be explained by
        // there being nothing to show.
        for (int server = 0; server < port::kTileServerRowCount; ++server)
            if (port::kTileServerRows[server].mapKey == taken.key)
                showable(serversFinestSet(server));
        const int16_t before = view.TileSet;
        press(kCtrl);
        press(static_cast<unsigned char>(taken.key));
        EXPECT_EQ(view.TileSet, before);
        release(kCtrl);
    }
    EXPECT_GT(shortcuts, 0) << "no row gives the menus a key";
}

TEST_F(MapKeysTest, CloseBracketStopsTheBlendAtOne)
{
    // Each press adds 0.1 up to the limit: 0.8, 0.9, 1.0, then 1.0 again. The third press still
    // sends its event but shows no wait cursor. The cursor counts are running totals, because the
    // host's list is not cleared between presses.
    paintInputs.alphaBlendValue = 0.8;
    const double expected[] = {0.9, 1.0, 1.0};
    const size_t waitCursors[] = {1, 2, 2};
    for (int i = 0; i < 3; ++i) {
        press(kCloseBracket);
        EXPECT_NEAR(paintInputs.alphaBlendValue, expected[i], 1e-12) << i;
        ASSERT_EQ(sink.events.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(sink.events.back().id, EventId::updateImageProps);
        EXPECT_EQ(
            static_cast<size_t>(std::count(host.cursors.begin(), host.cursors.end(), kWaitCursor)), waitCursors[i])
            << "the last press repaints nothing";
    }
    EXPECT_EQ(view.currentCursor, kPanCursor) << "the cursor before the key is back";
}

TEST_F(MapKeysTest, HeldArrowsPanOneHundredPixelsPerKey)
{
    struct Case {
        const char* name;
        std::vector<unsigned> held;
        double east, north; // metres at 10 m per pixel, for the last key
    };
    const Case cases[] = {
        {"up", {kUp}, 0, 1000},
        {"up and left", {kUp, kLeft}, -1000, 1000},
        {"left and right cancel", {kLeft, kRight}, 0, 0},
        {"three arrows do nothing", {kUp, kLeft, kRight}, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        // All keys but the last go down before the position is read, so only the last press is
        // measured. With Up held, pressing Left moves both ways at once: 100 pixels at 10 m give
        // 1000 m west and 1000 m north.
        for (size_t i = 0; i + 1 < c.held.size(); ++i)
            press(c.held[i]);
        const double x = view.UTMposX, y = view.UTMposY;
        press(c.held.back());
        EXPECT_NEAR(view.UTMposX - x, c.east, 1e-3) << c.name;
        EXPECT_NEAR(view.UTMposY - y, c.north, 1e-3) << c.name;
        for (unsigned key : c.held)
            release(key);
    }
    press(kUp);
    release(kUp);
    const double y = view.UTMposY;
    // Another key-down after the release shows that the arrow is no longer counted as held.
    press('L');
    EXPECT_NEAR(view.UTMposY, y, 1e-9) << "a released arrow pans no more";
}

TEST_F(MapKeysTest, ZoomKeysAndEscape)
{
    const double zoom = view.UTMzoom;
    press(kNumpadPlusKey);
    // UTMzoom is metres per pixel, so zooming in makes it smaller.
    EXPECT_LT(view.UTMzoom, zoom);
    interaction.zoomOutKey = 34; // Page Down, as the host may bind it
    const double zoomedIn = view.UTMzoom;
    press(34);
    EXPECT_GT(view.UTMzoom, zoomedIn);

    // Clears the zoom events, so the list compared below holds only what Escape sends.
    sink.events.clear();
    view.viewMode = ViewMode::Building3d;
    press(kEsc);
    ASSERT_EQ(sink.ids(), (std::vector<EventId>{EventId::setViewMode}));
    EXPECT_FALSE(std::get<bool>(sink.events[0].args[0]));
}

} // namespace
} // namespace terrakit
