// The main window's menus as the user meets them after start-up, entry by entry against the
// written-out table below: the bar's order, every caption, shortcut and separator, the hidden
// entries, and the entries whose window or command is not part of the program yet, disabled.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"

namespace {

using apptest::MainWindowTest;
using mapwright::frmMainForm;
using mapwright::MainMenus;
using mapwright::MenuId;

// "on": shown and enabled; "off": shown, disabled; "hidden": not shown (and disabled); "menu": a
// menu holding the lines below it; "-": a separator.
struct MenuRow {
    // 0 for a menu of the bar or a pop-up, 1 for its entries, 2 for those of a submenu. Rows stand
    // in the order parent, then children, so a row belongs to the nearest earlier row one level
    // up: the mnuShade rows at 2 belong to mnuShadeTracks at 1.
    int depth;
    // Empty for a separator. Entries of a control array share one name, so the eight mnuShade rows
    // are told apart only by caption and position, and the ten mnuChoice rows by position alone.
    const char* name;
    // Kept with its & marks, so a moved mnemonic fails the comparison just as a changed word does.
    const char* caption;
    // In Qt's portable spelling, such as "Ctrl+N", and empty where the entry has none.
    const char* shortcut;
    // Two words can combine: "hidden on" is an entry out of sight but still enabled, "hidden menu"
    // a menu with children that is not visible itself.
    const char* state;
};

// The bar, left to right, then the pop-up menus, after a first start (no settings file).
const MenuRow kExpectedMenus[] = {
    {0, "mnuFile", "&File", "", "menu"},
    {1, "mnuNew", "&New", "Ctrl+N", "on"},
    {1, "mnuOpen", "&Open", "Ctrl+O", "on"},
    {1, "", "", "", "-"},
    {1, "mnuSaveSel", "Save &Selected Files", "", "on"},
    {1, "mnuSaveAs", "Save Selected File &as...", "", "on"},
    {1, "mnuSaveAll", "Save &All Files", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnuPrint", "&Print", "Ctrl+P", "on"},
    {1, "mnuExport", "&Export View...", "Ctrl+E", "on"},
    {1, "mnuExportParams", "Export &View Parameters", "", "on"},
    {1, "mnuOrder", "Order Printed &Map...", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnuExit", "E&xit", "", "on"},
    {0, "mnuEdit", "&Edit", "", "menu"},
    {1, "mnuUndo", "&Undo", "Ctrl+Z", "on"},
    {1, "", "", "", "-"},
    {1, "mnuSelectPoint", "&Edit Points (single point)", "", "on"},
    {1, "mnuSelectPoints", "Edit Points (&box select)", "", "on"},
    {1, "mnuCutTracks", "&Cut Tracks", "", "on"},
    {1, "mnuMergeTracks", "&Merge Tracks", "", "on"},
    {0, "mnuMap", "&Map", "", "menu"},
    {1, "mnuPan", "P&an Map", "", "on"},
    {1, "mnuMarkWP", "&Mark Waypoint", "", "on"},
    {1, "mnuDrawTrack", "&Draw Track / Line", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnuMyTopo", "Topo - [M] &MyTopo", "", "on"},
    {1, "mnuUSGStopomap", "Topo - [G] US&GS Topo", "", "on"},
    {1, "mnuTopo", "Topo - [T] US &Topo", "", "on"},
    {1, "mnuGterrain", "Topo - [9] GE Terrain", "", "on"},
    {1, "mnuCanTopo", "Topo - [N] Ca&nadian Topo", "", "on"},
    {1, "mnuNZtopo", "Topo - [Z] NZ / OZ Topo", "", "on"},
    {1, "mnuOpenTopo", "Topo - OpenTopoMap", "", "on"},
    {1, "mnuLandOwner", "Blend - [A] LandOwnership (US)", "", "on"},
    {1, "mnuOldTopo", "Topo - [D] MSRMaps (deprecated)", "", "hidden on"},
    {1, "mnuGaerials", "Aerial - [7] GE Aerials", "", "on"},
    {1, "mnuColorSpecial", "Aerial - [C] &Color Aerial", "", "on"},
    {1, "mnuUSGSImage", "Aerial - [U] &USGS Aerial Imagery", "", "on"},
    {1, "mnuLandsat", "Aerial - [L] &LandSat", "", "on"},
    {1, "mnuAerial", "Aerial - [B] &B/W Aerial (deprecated)", "", "hidden on"},
    {1, "mnuGstreet", "Street - [8] G Street", "", "on"},
    {1, "mnuStreet", "Street - [S] &Street", "", "on"},
    {1, "mnuTiger", "Switch to T&IGER [I]", "", "hidden on"},
    {1, "mnuOpenCycle", "Street - [Y] Open Cycle Map", "", "on"},
    {1, "mnuElevation", "Misc - [E] &Elevation", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnuCombo", "C&ombo/Blend Mode [O]", "", "menu"},
    {2, "mnuCombo2", "Switch to C&ombo/Blend Mode [O]", "", "on"},
    {2, "mnuComboOpts", "Combo Options", "", "on"},
    {0, "mnuToggles", "&Toggles", "", "menu"},
    {1, "mnuShowTracks", "Show Tracks", "", "on"},
    {1, "mnuShowWaypoints", "Show Waypoints", "", "on"},
    {1, "mnuShowTrackNames", "Show Track Names", "", "on"},
    {1, "mnuShowTiles", "Show Maps", "", "on"},
    {1, "mnuShowPhotos", "Show Photos", "", "on"},
    {1, "mnuShadeTracks", "Track Shading", "", "menu"},
    {2, "mnuShade", "Shading OFF", "", "on"},
    {2, "mnuShade", "Elevation", "", "on"},
    {2, "mnuShade", "Speed", "", "on"},
    {2, "mnuShade", "Grade", "", "on"},
    {2, "mnuShade", "Heart Rate", "", "on"},
    {2, "mnuShade", "Cadence", "", "on"},
    {2, "mnuShade", "Power", "", "on"},
    {2, "mnuShade", "Temperature", "", "on"},
    {1, "mnuShadeRelief", "Shaded Relief", "", "on"},
    {1, "mnuTogDownload", "Toggle Downloading", "", "on"},
    {1, "mnuShowArrows", "Show Arrows", "", "on"},
    {1, "mnuToggle3D", "Toggle 2D/&3D [3]", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnToggleLandOwner", "Land Ownership Blend", "", "on"},
    {1, "mnuGoogle", "Open Google Maps Mode", "", "hidden on"},
    {0, "mnuGoto", "Go&to", "", "menu"},
    {1, "mnuGo", "&Goto Coordinate..", "", "on"},
    {1, "mnuCity", "&Find Address/City..", "Ctrl+F", "on"},
    {0, "mnuAnalysis", "&Analysis", "", "menu"},
    {1, "mnuProfileTool", "&Elevation Profile", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnuAdvancedTracks", "Advanced Track Tools", "", "on"},
    {1, "cmdClimb", "&Climbing Analysis", "", "on"},
    {1, "cmdLap", "L&ap Analysis", "", "on"},
    {1, "mnuAthlete", "&Run Analysis", "", "on"},
    {1, "mnuPower", "&Power Analysis", "", "on"},
    {1, "mnuGeosnap", "&Geosnap", "", "on"},
    {1, "", "", "", "-"},
    {1, "cmdCalender", "&Log Book", "", "on"},
    {1, "MakeNetwork", "Make &Network", "", "on"},
    {1, "cmdMultiPlay", "&Multi-Playback", "", "on"},
    {1, "cmdSim", "&Trail Simulation", "", "hidden on"},
    {1, "mnuSPOT", "&SPOT Replays", "", "hidden on"},
    {0, "mnuGPS", "&GPS", "", "menu"},
    {1, "GPSxfer", "&GPS Transfer", "Ctrl+G", "on"},
    {1, "mnuTrack", "&Live Tracking", "", "on"},
    {0, "mnuOptions", "&Options", "", "menu"},
    {1, "mnuPreferences", "&Preferences", "Ctrl+R", "on"},
    {1, "mnu3D", "&3d Settings", "", "on"},
    {1, "mnuImageProps", "&Combo Blending", "", "on"},
    {1, "mnuElevTiles", "Shaded Relief / &Elevation Tiles", "", "on"},
    {0, "mnuWindow", "&Window", "", "menu"},
    {1, "mnuLayers", "G&IS Layers", "Ctrl+I", "on"},
    {1, "mnuUserMap", "&User Map Library", "Ctrl+U", "on"},
    {1, "mnuWMS", "&WMS Custom Servers", "", "on"},
    {1, "mnuScale", "&Shading Scale", "", "on"},
    {1, "mnuNudge", "&Correct Map Offset", "", "on"},
    {1, "mnuBatchDownload", "&Batch Download Tool", "", "on"},
    {0, "mnuDebug", "&Debug", "", "hidden menu"},
    {1, "mnuDebugDialog", "Debug Dialog", "", "on"},
    {0, "mnuHidden", "Hidden", "", "hidden menu"},
    {1, "mnuNimbo", "Poly/GPX Stat Tool", "", "on"},
    {0, "mnuHelp", "&Help", "", "menu"},
    {1, "Help2", "&Help", "", "on"},
    {1, "mnuCheckUpdate", "Check for &Updates", "", "on"},
    {1, "", "", "", "-"},
    {1, "About", "&About", "", "on"},

    {0, "mnuSingleTrack", "SingleTrack", "", "hidden menu"},
    {1, "mnuCenter", "Center Map on File", "", "on"},
    {1, "mnuEnableSingle", "&Enable File", "", "on"},
    {1, "mnuDisableSingle", "&Disable File", "", "on"},
    {1, "mnuSaveSingle", "&Save File", "", "on"},
    {1, "mnuSaveAsSingle", "Save As...", "", "on"},
    {1, "mnuRemoveSingle", "Unload File", "", "on"},
    {1, "mnuSingleAnalysis", "Analysis", "", "menu"},
    {2, "mnuRAdvanced", "Advanced Track Tools", "", "on"},
    {2, "mnuRClimb", "&Climbing Analysis", "", "on"},
    {2, "mnuRGeosnap", "G&eosnap", "", "on"},
    {2, "mnuRLap", "L&ap Analysis", "", "on"},
    {2, "mnuRPower", "&Power Analysis", "", "on"},
    {2, "mnuRRun", "&Run Analysis", "", "on"},
    {2, "mnuRightAddLog", "&Add to Log Book", "", "on"},
    {1, "mnuExplore", "&Open Containing Folder", "", "on"},
    {1, "mnuReloadSingle", "Reload File", "", "on"},
    {1, "mnuRSendToGPS", "Send to &GPS...", "", "on"},
    {1, "mnuPropertiesSingle", "Properties", "", "on"},
    {1, "tmpsnakes", "Snakes", "", "hidden on"},
    {0, "mnuMultiTrack", "MultiTrack", "", "hidden menu"},
    {1, "mnuEnableMultiple", "Enable Selected", "", "on"},
    {1, "mnuDisableMultiple", "Disable Selected", "", "on"},
    {1, "mnuMergeFiles", "Merge Files and Save as...", "", "on"},
    {1, "mnuSaveMultiple", "Save All Selected Files", "", "on"},
    {1, "mnuRemoveMultiple", "Unload All Selected Files", "", "on"},
    {0, "mnuRight", "mnuRight", "", "hidden menu"},
    {1, "mnuName", "mnuName", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnuRight_Profile", "Profile (plus Playback)", "", "on"},
    {1, "mnuSpline", "Simplify/Split/Spline Track", "", "on"},
    {1, "mnuDeleteSeg", "Delete Track", "", "on"},
    {1, "mnuArea", "Compute Area", "", "on"},
    {1, "mnuHighlightInActive", "Highlight File in Active List", "", "on"},
    {1, "mnuEditTrack", "Track Properties", "", "on"},
    {1, "mnuLayer", "File Properties", "", "on"},
    {0, "mnuRight2", "mnuRight2", "", "hidden menu"},
    {1, "mnuName2", "mnuName2", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnuEditWp", "Edit Waypoint", "", "on"},
    {1, "mnuDelWp", "Delete Waypoint", "", "on"},
    {1, "mnuHighlightInActiveWP", "Highlight File in Active List", "", "on"},
    {1, "mnuOpenPhoto", "Open Photo/URL", "", "on"},
    {1, "mnuLayer2", "File Properties", "", "on"},
    {0, "mnuRight3", "mnuRight3", "", "hidden menu"},
    {1, "mnuName3", "mnuName3", "", "off"},
    {1, "", "", "", "-"},
    {1, "mnuReverse", "Reverse Last Segment", "", "on"},
    {1, "mnuRemoveSeg", "R&emove Last Segment (E key)", "", "on"},
    {1, "mnuClearSeg", "Clear All Segments", "", "on"},
    {1, "mnuSaveSegAs", "Save as...", "", "on"},
    {0, "mnuPictureRightClick", "mnuPictureRightClick", "", "hidden menu"},
    {1, "mnuPicName", "mnuPicName", "", "on"},
    {0, "mnuChoiceClick", "mnuChoiceClick", "", "hidden menu"},
    {1, "mnuChoice", "", "", "on"},
    {1, "mnuChoice", "", "", "on"},
    {1, "mnuChoice", "", "", "on"},
    {1, "mnuChoice", "", "", "on"},
    {1, "mnuChoice", "", "", "on"},
    {1, "mnuChoice", "", "", "on"},
    {1, "mnuChoice", "", "", "on"},
    {1, "mnuChoice", "", "", "on"},
    {1, "mnuChoice", "", "", "on"},
    {1, "mnuChoice", "", "", "on"},
};

// The checks run from the most special case to the plainest, and the first match decides. Traced
// through the table: mnuDebug is invisible and has a child, giving "hidden menu"; mnuTiger is
// invisible, childless and enabled, giving "hidden on"; mnuName3 is visible but disabled, giving
// "off".
std::string menuStateOf(const forms::Menu& entry)
{
    // A separator is known by its caption alone; whether it is visible or enabled does not enter
    // the table.
    if (entry.Caption() == "-")
        return "-";
    // An empty text stands for visible, and the branches below test for that instead of asking the
    // entry again.
    std::string state = entry.Visible() ? "" : "hidden";
    // A menu's own enabled state is left out here, so a disabled menu would still read "menu" and
    // pass.
    if (!entry.Children().empty())
        return state.empty() ? "menu" : state + " menu";
    // Reached only by entries without children, where an invisible one must still say whether it
    // is wired.
    if (!state.empty())
        return entry.Enabled() ? state + " on" : state;
    return entry.Enabled() ? "on" : "off";
}

// The portable format is the same on each platform and in each language. The native format could
// give a translated or symbolic key name, and the comparison would then depend on the machine. An
// entry without a shortcut gives an empty text.
std::string shortcutOf(const forms::Menu& entry)
{
    return entry.action()->shortcut().toString(QKeySequence::PortableText).toStdString();
}

// Walks the tree depth first, adding an entry's own row before its children's, which is the order
// the expected table is written in. Each entry adds exactly four texts and one row. The rows only
// point into the texts, so the caller must keep that vector alive, and must not let it grow past
// its reserve, for as long as it reads the rows.
void collectMenuRows(const forms::Menu& entry, int depth, std::vector<MenuRow>& rows, std::vector<std::string>& texts)
{
    // The texts live in `texts`, reserved ahead, so the rows' pointers stay valid.
    texts.push_back(entry.Caption() == "-" ? "" : entry.Name());
    // Taken at once, while back() is still this text. A reallocation would spoil even short texts,
    // because a short std::string usually keeps its characters inside the object that moves.
    const char* name = texts.back().c_str();
    texts.push_back(entry.Caption() == "-" ? "" : entry.Caption());
    const char* caption = texts.back().c_str();
    texts.push_back(shortcutOf(entry));
    const char* shortcut = texts.back().c_str();
    texts.push_back(menuStateOf(entry));
    rows.push_back({depth, name, caption, shortcut, texts.back().c_str()});
    // The child's depth is one more than this entry's, so a submenu inside a submenu needs no
    // special case.
    for (const forms::Menu* child : entry.Children())
        collectMenuRows(*child, depth + 1, rows, texts);
}

// Turns a row into one text, because comparing the const char* members directly would compare
// addresses, not words. A failure then also prints readable lines, for example: 1 mnuNew "&New"
// [Ctrl+N] on.
std::string describeRow(const MenuRow& row)
{
    return std::to_string(row.depth) + " " + row.name + " \"" + row.caption + "\" [" + row.shortcut + "] " + row.state;
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class MainMenuTree : public MainWindowTest { };

TEST_F(MainMenuTree, EveryEntryInOrderWithItsCaptionShortcutAndState)
{
    frmMainForm* form = start();
    // An ASSERT, since the menus are read next and a form that failed to load would only add
    // misleading failures.
    ASSERT_TRUE(form->IsLoaded());
    MainMenus& menus = form->menus();
    std::vector<MenuRow> rows;
    // Must stay in scope until describeRow has read the last row, as it owns the characters the
    // rows point to.
    std::vector<std::string> texts;
    // Four texts for each entry, with room for 400 entries; the table has fewer than 200 rows. If
    // the menus ever outgrow this number it must be raised, or the pointers already stored in the
    // rows would dangle.
    texts.reserve(4 * 400);
    // The order of the top menus comes from this list, not from the bar, so it must match the
    // table's order. A new top menu has to be added both here and there, because one missing from
    // both goes unnoticed. The bar's real order is the next test's concern.
    for (MenuId top : {MenuId::mnuFile, MenuId::mnuEdit, MenuId::mnuMap, MenuId::mnuToggles, MenuId::mnuGoto,
             MenuId::mnuAnalysis, MenuId::mnuGPS, MenuId::mnuOptions, MenuId::mnuWindow, MenuId::mnuDebug,
             MenuId::mnuHidden, MenuId::mnuHelp, MenuId::mnuSingleTrack, MenuId::mnuMultiTrack, MenuId::mnuRight,
             MenuId::mnuRight2, MenuId::mnuRight3, MenuId::mnuPictureRightClick, MenuId::mnuChoiceClick})
        collectMenuRows(menus[top], 0, rows, texts);

    // Both sides are rendered by the same function, so a difference can only come from the entries
    // themselves.
    std::vector<std::string> expected, found;
    for (const MenuRow& row : kExpectedMenus)
        expected.push_back(describeRow(row));
    for (const MenuRow& row : rows)
        found.push_back(describeRow(row));
    // Comparing whole vectors also checks their length: a missing or extra entry fails, as does
    // one that has moved.
    EXPECT_EQ(found, expected);
}

TEST_F(MainMenuTree, TheBarShowsTheMenusInOrderAndNothingElse)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    // The bar is found by its type in the window's widget tree, and asserted because the loop
    // dereferences it.
    auto* bar = form->window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> shown;
    // Hidden menus such as mnuDebug may have actions here too; only what the user would see is
    // compared.
    for (QAction* action : bar->actions())
        if (action->isVisible())
            shown.push_back(action->text().toStdString());
    EXPECT_EQ(shown,
        (std::vector<std::string>{
            "&File", "&Edit", "&Map", "&Toggles", "Go&to", "&Analysis", "&GPS", "&Options", "&Window", "&Help"}));
}

TEST_F(MainMenuTree, TheDeprecatedTileSetsShowWhenAskedFor)
{
    // Folder and settings file must exist before start(), since the settings are read while the
    // window is being built. Creating a folder that already exists is no error.
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    // With these settings mnuOldTopo and mnuAerial become visible; after a first start without a
    // file, the table above has both as "hidden on".
    testing_support::writeFile(iniPath, "[Settings]\r\nUseMSRMaps=1\r\nActiveTileSetsA=1023\r\n");
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    MainMenus& menus = form->menus();
    EXPECT_TRUE(menus[MenuId::mnuOldTopo].Visible());
    EXPECT_TRUE(menus[MenuId::mnuAerial].Visible());
    EXPECT_FALSE(menus[MenuId::mnuTiger].Visible()) << "hidden in the form whatever the tile sets";
}

// On a menu tree of its own, which no room has connected.
TEST_F(MainMenuTree, WiringAnEntryEnablesItAndATitleStaysDisabled)
{
    // Declared before the menus, which are built on a pointer to it, so it is destroyed after
    // them.
    forms::Form bare("frmMenus");
    MainMenus menus(&bare);
    // Counted rather than flagged, so a handler that ran twice for one trigger would fail too.
    int clicks = 0;
    EXPECT_FALSE(menus[MenuId::mnuCity].Enabled()) << "nobody has wired it yet";
    // Wiring does two things at once: it stores the handler and enables the entry. The handler
    // refers to this test's locals, so it may run only while the test does.
    menus.wire(MenuId::mnuCity, [&] { ++clicks; });
    EXPECT_TRUE(menus[MenuId::mnuCity].Enabled());
    menus[MenuId::mnuCity].action()->trigger();
    EXPECT_EQ(clicks, 1);

    // The title accepts a handler like any other entry, yet wiring must not enable it, because it
    // is a heading and not a command.
    menus.wire(MenuId::mnuName3, [&] { ++clicks; });
    EXPECT_FALSE(menus[MenuId::mnuName3].Enabled()) << "the segment menu's title names the tool only";

    // No entry has index -1, so a handler that never ran cannot be mistaken for a choice.
    int chosen = -1;
    // One handler serves the whole array and is told which entry was picked.
    menus.wire(MenuId::mnuChoice, [&](int index) { chosen = index; });
    // Index 9 is the last of the ten choices, so the wiring has reached the end of the array.
    // Triggering entry 3 then shows that the handler is given the entry's own index.
    EXPECT_TRUE(menus(MenuId::mnuChoice, 9).Enabled());
    menus(MenuId::mnuChoice, 3).action()->trigger();
    EXPECT_EQ(chosen, 3);
}

TEST_F(MainMenuTree, AnEntryIsReachedOnlyAsWhatItIs)
{
    frmMainForm* form = start();
    MainMenus& menus = form->menus();
    // The square brackets are for single entries, array() for control arrays, and the call with an
    // index for one element of an array. Using the wrong one throws instead of quietly returning
    // some entry.
    EXPECT_THROW(menus[MenuId::mnuShade], std::logic_error) << "a control array is reached by index";
    EXPECT_THROW(menus.array(MenuId::mnuFile), std::logic_error);
    // Array indexes start at 0, so 7 is the last of the eight shading entries and 0 is "Shading
    // OFF".
    EXPECT_EQ(menus(MenuId::mnuShade, 7).Caption(), "Temperature");
}

} // namespace
