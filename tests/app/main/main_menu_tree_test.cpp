// The main window's menus as the user meets them after start-up, entry by entry against the
// written-out table below: the bar's order, every caption, shortcut and separator, the hidden
// entries, and the entries whose window or command is not part of the program yet, disabled.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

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
    int depth;
    const char* name;
    const char* caption;
    const char* shortcut;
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
    {1, "mnuExportParams", "Export &View Parameters", "", "off"},
    {1, "mnuOrder", "Order Printed &Map...", "", "off"},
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
    {1, "mnuMyTopo", "Topo - [M] &MyTopo", "", "off"},
    {1, "mnuUSGStopomap", "Topo - [G] US&GS Topo", "", "off"},
    {1, "mnuTopo", "Topo - [T] US &Topo", "", "off"},
    {1, "mnuGterrain", "Topo - [9] GE Terrain", "", "off"},
    {1, "mnuCanTopo", "Topo - [N] Ca&nadian Topo", "", "off"},
    {1, "mnuNZtopo", "Topo - [Z] NZ / OZ Topo", "", "off"},
    {1, "mnuOpenTopo", "Topo - OpenTopoMap", "", "off"},
    {1, "mnuLandOwner", "Blend - [A] LandOwnership (US)", "", "off"},
    {1, "mnuOldTopo", "Topo - [D] MSRMaps (deprecated)", "", "hidden"},
    {1, "mnuGaerials", "Aerial - [7] GE Aerials", "", "off"},
    {1, "mnuColorSpecial", "Aerial - [C] &Color Aerial", "", "off"},
    {1, "mnuUSGSImage", "Aerial - [U] &USGS Aerial Imagery", "", "off"},
    {1, "mnuLandsat", "Aerial - [L] &LandSat", "", "off"},
    {1, "mnuAerial", "Aerial - [B] &B/W Aerial (deprecated)", "", "hidden"},
    {1, "mnuGstreet", "Street - [8] G Street", "", "off"},
    {1, "mnuStreet", "Street - [S] &Street", "", "off"},
    {1, "mnuTiger", "Switch to T&IGER [I]", "", "hidden"},
    {1, "mnuOpenCycle", "Street - [Y] Open Cycle Map", "", "off"},
    {1, "mnuElevation", "Misc - [E] &Elevation", "", "off"},
    {1, "", "", "", "-"},
    {1, "mnuCombo", "C&ombo/Blend Mode [O]", "", "menu"},
    {2, "mnuCombo2", "Switch to C&ombo/Blend Mode [O]", "", "off"},
    {2, "mnuComboOpts", "Combo Options", "", "off"},
    {0, "mnuToggles", "&Toggles", "", "menu"},
    {1, "mnuShowTracks", "Show Tracks", "", "off"},
    {1, "mnuShowWaypoints", "Show Waypoints", "", "off"},
    {1, "mnuShowTrackNames", "Show Track Names", "", "off"},
    {1, "mnuShowTiles", "Show Maps", "", "off"},
    {1, "mnuShowPhotos", "Show Photos", "", "off"},
    {1, "mnuShadeTracks", "Track Shading", "", "menu"},
    {2, "mnuShade", "Shading OFF", "", "off"},
    {2, "mnuShade", "Elevation", "", "off"},
    {2, "mnuShade", "Speed", "", "off"},
    {2, "mnuShade", "Grade", "", "off"},
    {2, "mnuShade", "Heart Rate", "", "off"},
    {2, "mnuShade", "Cadence", "", "off"},
    {2, "mnuShade", "Power", "", "off"},
    {2, "mnuShade", "Temperature", "", "off"},
    {1, "mnuShadeRelief", "Shaded Relief", "", "off"},
    {1, "mnuTogDownload", "Toggle Downloading", "", "off"},
    {1, "mnuShowArrows", "Show Arrows", "", "off"},
    {1, "mnuToggle3D", "Toggle 2D/&3D [3]", "", "off"},
    {1, "", "", "", "-"},
    {1, "mnToggleLandOwner", "Land Ownership Blend", "", "off"},
    {1, "mnuGoogle", "Open Google Maps Mode", "", "hidden on"},
    {0, "mnuGoto", "Go&to", "", "menu"},
    {1, "mnuGo", "&Goto Coordinate..", "", "off"},
    {1, "mnuCity", "&Find Address/City..", "Ctrl+F", "off"},
    {0, "mnuAnalysis", "&Analysis", "", "menu"},
    {1, "mnuProfileTool", "&Elevation Profile", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnuAdvancedTracks", "Advanced Track Tools", "", "off"},
    {1, "cmdClimb", "&Climbing Analysis", "", "off"},
    {1, "cmdLap", "L&ap Analysis", "", "off"},
    {1, "mnuAthlete", "&Run Analysis", "", "off"},
    {1, "mnuPower", "&Power Analysis", "", "off"},
    {1, "mnuGeosnap", "&Geosnap", "", "on"},
    {1, "", "", "", "-"},
    {1, "cmdCalender", "&Log Book", "", "off"},
    {1, "MakeNetwork", "Make &Network", "", "off"},
    {1, "cmdMultiPlay", "&Multi-Playback", "", "off"},
    {1, "cmdSim", "&Trail Simulation", "", "hidden"},
    {1, "mnuSPOT", "&SPOT Replays", "", "hidden"},
    {0, "mnuGPS", "&GPS", "", "menu"},
    {1, "GPSxfer", "&GPS Transfer", "Ctrl+G", "off"},
    {1, "mnuTrack", "&Live Tracking", "", "off"},
    {0, "mnuOptions", "&Options", "", "menu"},
    {1, "mnuPreferences", "&Preferences", "Ctrl+R", "off"},
    {1, "mnu3D", "&3d Settings", "", "on"},
    {1, "mnuImageProps", "&Combo Blending", "", "off"},
    {1, "mnuElevTiles", "Shaded Relief / &Elevation Tiles", "", "on"},
    {0, "mnuWindow", "&Window", "", "menu"},
    {1, "mnuLayers", "G&IS Layers", "Ctrl+I", "off"},
    {1, "mnuUserMap", "&User Map Library", "Ctrl+U", "off"},
    {1, "mnuWMS", "&WMS Custom Servers", "", "off"},
    {1, "mnuScale", "&Shading Scale", "", "off"},
    {1, "mnuNudge", "&Correct Map Offset", "", "off"},
    {1, "mnuBatchDownload", "&Batch Download Tool", "", "off"},
    {0, "mnuDebug", "&Debug", "", "hidden menu"},
    {1, "mnuDebugDialog", "Debug Dialog", "", "on"},
    {0, "mnuHidden", "Hidden", "", "hidden menu"},
    {1, "mnuNimbo", "Poly/GPX Stat Tool", "", "off"},
    {0, "mnuHelp", "&Help", "", "menu"},
    {1, "Help2", "&Help", "", "off"},
    {1, "mnuCheckUpdate", "Check for &Updates", "", "off"},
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
    {2, "mnuRAdvanced", "Advanced Track Tools", "", "off"},
    {2, "mnuRClimb", "&Climbing Analysis", "", "off"},
    {2, "mnuRGeosnap", "G&eosnap", "", "on"},
    {2, "mnuRLap", "L&ap Analysis", "", "off"},
    {2, "mnuRPower", "&Power Analysis", "", "off"},
    {2, "mnuRRun", "&Run Analysis", "", "off"},
    {2, "mnuRightAddLog", "&Add to Log Book", "", "off"},
    {1, "mnuExplore", "&Open Containing Folder", "", "on"},
    {1, "mnuReloadSingle", "Reload File", "", "on"},
    {1, "mnuRSendToGPS", "Send to &GPS...", "", "off"},
    {1, "mnuPropertiesSingle", "Properties", "", "on"},
    {1, "tmpsnakes", "Snakes", "", "hidden"},
    {0, "mnuMultiTrack", "MultiTrack", "", "hidden menu"},
    {1, "mnuEnableMultiple", "Enable Selected", "", "on"},
    {1, "mnuDisableMultiple", "Disable Selected", "", "on"},
    {1, "mnuMergeFiles", "Merge Files and Save as...", "", "on"},
    {1, "mnuSaveMultiple", "Save All Selected Files", "", "on"},
    {1, "mnuRemoveMultiple", "Unload All Selected Files", "", "on"},
    {0, "mnuRight", "mnuRight", "", "hidden menu"},
    {1, "mnuName", "mnuName", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnuRight_Profile", "Profile (plus Playback)", "", "off"},
    {1, "mnuSpline", "Simplify/Split/Spline Track", "", "off"},
    {1, "mnuDeleteSeg", "Delete Track", "", "off"},
    {1, "mnuArea", "Compute Area", "", "off"},
    {1, "mnuHighlightInActive", "Highlight File in Active List", "", "on"},
    {1, "mnuEditTrack", "Track Properties", "", "off"},
    {1, "mnuLayer", "File Properties", "", "on"},
    {0, "mnuRight2", "mnuRight2", "", "hidden menu"},
    {1, "mnuName2", "mnuName2", "", "on"},
    {1, "", "", "", "-"},
    {1, "mnuEditWp", "Edit Waypoint", "", "off"},
    {1, "mnuDelWp", "Delete Waypoint", "", "off"},
    {1, "mnuHighlightInActiveWP", "Highlight File in Active List", "", "on"},
    {1, "mnuOpenPhoto", "Open Photo/URL", "", "off"},
    {1, "mnuLayer2", "File Properties", "", "on"},
    {0, "mnuRight3", "mnuRight3", "", "hidden menu"},
    {1, "mnuName3", "mnuName3", "", "off"},
    {1, "", "", "", "-"},
    {1, "mnuReverse", "Reverse Last Segment", "", "off"},
    {1, "mnuRemoveSeg", "R&emove Last Segment (E key)", "", "off"},
    {1, "mnuClearSeg", "Clear All Segments", "", "off"},
    {1, "mnuSaveSegAs", "Save as...", "", "on"},
    {0, "mnuPictureRightClick", "mnuPictureRightClick", "", "hidden menu"},
    {1, "mnuPicName", "mnuPicName", "", "off"},
    {0, "mnuChoiceClick", "mnuChoiceClick", "", "hidden menu"},
    {1, "mnuChoice", "", "", "off"},
    {1, "mnuChoice", "", "", "off"},
    {1, "mnuChoice", "", "", "off"},
    {1, "mnuChoice", "", "", "off"},
    {1, "mnuChoice", "", "", "off"},
    {1, "mnuChoice", "", "", "off"},
    {1, "mnuChoice", "", "", "off"},
    {1, "mnuChoice", "", "", "off"},
    {1, "mnuChoice", "", "", "off"},
    {1, "mnuChoice", "", "", "off"},
};

std::string menuStateOf(const forms::Menu& entry)
{
    if (entry.Caption() == "-")
        return "-";
    std::string state = entry.Visible() ? "" : "hidden";
    if (!entry.Children().empty())
        return state.empty() ? "menu" : state + " menu";
    if (!state.empty())
        return entry.Enabled() ? state + " on" : state;
    return entry.Enabled() ? "on" : "off";
}

std::string shortcutOf(const forms::Menu& entry)
{
    return entry.action()->shortcut().toString(QKeySequence::PortableText).toStdString();
}

void collectMenuRows(const forms::Menu& entry, int depth, std::vector<MenuRow>& rows, std::vector<std::string>& texts)
{
    // The texts live in `texts`, reserved ahead, so the rows' pointers stay valid.
    texts.push_back(entry.Caption() == "-" ? "" : entry.Name());
    const char* name = texts.back().c_str();
    texts.push_back(entry.Caption() == "-" ? "" : entry.Caption());
    const char* caption = texts.back().c_str();
    texts.push_back(shortcutOf(entry));
    const char* shortcut = texts.back().c_str();
    texts.push_back(menuStateOf(entry));
    rows.push_back({depth, name, caption, shortcut, texts.back().c_str()});
    for (const forms::Menu* child : entry.Children())
        collectMenuRows(*child, depth + 1, rows, texts);
}

std::string describeRow(const MenuRow& row)
{
    return std::to_string(row.depth) + " " + row.name + " \"" + row.caption + "\" [" + row.shortcut + "] " + row.state;
}

class MainMenuTree : public MainWindowTest { };

TEST_F(MainMenuTree, EveryEntryInOrderWithItsCaptionShortcutAndState)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    MainMenus& menus = form->menus();
    std::vector<MenuRow> rows;
    std::vector<std::string> texts;
    texts.reserve(4 * 400);
    for (MenuId top : {MenuId::mnuFile, MenuId::mnuEdit, MenuId::mnuMap, MenuId::mnuToggles, MenuId::mnuGoto,
             MenuId::mnuAnalysis, MenuId::mnuGPS, MenuId::mnuOptions, MenuId::mnuWindow, MenuId::mnuDebug,
             MenuId::mnuHidden, MenuId::mnuHelp, MenuId::mnuSingleTrack, MenuId::mnuMultiTrack, MenuId::mnuRight,
             MenuId::mnuRight2, MenuId::mnuRight3, MenuId::mnuPictureRightClick, MenuId::mnuChoiceClick})
        collectMenuRows(menus[top], 0, rows, texts);

    std::vector<std::string> expected, found;
    for (const MenuRow& row : kExpectedMenus)
        expected.push_back(describeRow(row));
    for (const MenuRow& row : rows)
        found.push_back(describeRow(row));
    EXPECT_EQ(found, expected);
}

TEST_F(MainMenuTree, TheBarShowsTheMenusInOrderAndNothingElse)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    auto* bar = form->window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> shown;
    for (QAction* action : bar->actions())
        if (action->isVisible())
            shown.push_back(action->text().toStdString());
    EXPECT_EQ(shown,
        (std::vector<std::string>{
            "&File", "&Edit", "&Map", "&Toggles", "Go&to", "&Analysis", "&GPS", "&Options", "&Window", "&Help"}));
}

TEST_F(MainMenuTree, TheDeprecatedTileSetsShowWhenAskedFor)
{
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    testing_support::writeFile(iniPath, "[Settings]\r\nUseMSRMaps=1\r\nActiveTileSetsA=1023\r\n");
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    MainMenus& menus = form->menus();
    EXPECT_TRUE(menus[MenuId::mnuOldTopo].Visible());
    EXPECT_TRUE(menus[MenuId::mnuAerial].Visible());
    EXPECT_FALSE(menus[MenuId::mnuTiger].Visible()) << "hidden in the form whatever the tile sets";
}

TEST_F(MainMenuTree, WiringAnEntryEnablesItAndATitleStaysDisabled)
{
    frmMainForm* form = start();
    MainMenus& menus = form->menus();
    int clicks = 0;
    ASSERT_FALSE(menus[MenuId::mnuGo].Enabled());
    menus.wire(MenuId::mnuGo, [&] { ++clicks; });
    EXPECT_TRUE(menus[MenuId::mnuGo].Enabled());
    menus[MenuId::mnuGo].action()->trigger();
    EXPECT_EQ(clicks, 1);

    menus.wire(MenuId::mnuName3, [&] { ++clicks; });
    EXPECT_FALSE(menus[MenuId::mnuName3].Enabled()) << "the segment menu's title names the tool only";

    int chosen = -1;
    menus.wire(MenuId::mnuChoice, [&](int index) { chosen = index; });
    EXPECT_TRUE(menus(MenuId::mnuChoice, 9).Enabled());
    menus(MenuId::mnuChoice, 3).action()->trigger();
    EXPECT_EQ(chosen, 3);
}

TEST_F(MainMenuTree, AnEntryIsReachedOnlyAsWhatItIs)
{
    frmMainForm* form = start();
    MainMenus& menus = form->menus();
    EXPECT_THROW(menus[MenuId::mnuShade], std::logic_error) << "a control array is reached by index";
    EXPECT_THROW(menus.array(MenuId::mnuFile), std::logic_error);
    EXPECT_EQ(menus(MenuId::mnuShade, 7).Caption(), "Temperature");
}

} // namespace
