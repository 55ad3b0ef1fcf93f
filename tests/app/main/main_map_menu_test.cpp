// The Map menu's tile sets, the land-ownership blend, Export View Parameters and the web pages
// against the recording control: each entry's exact calls, the keys reaching the map as keys. And
// the online servers' entries on the real engine, chosen with the mouse in the opened menu.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/port/tile_servers.h"

#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/main_window_on_engine.h"
#include "tests/app/support/scripted_dialogs.h"
#include "tests/support/user_input.h"

#include "app/files/tile_set_ids.h"
#include "app/main/main_menus.h"
#include "app/mapsources/frmDownloadDisabled.h"
#include "app/options/frmOptions.h"
#include "app/shell/settings_vars.h"

namespace main_map_menu_test {

using apptest::callTexts;
using apptest::MainWindowTest;
using apptest::pressedTool;
using mapwright::frmMainForm;
using mapwright::MenuId;

// Opens the web pages into a list instead of a browser.
class RecordingLauncher : public forms::ShellLauncher {
public:
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url.toString().toStdString());
        return browserStarts;
    }
    bool run(const std::vector<std::string>&, bool) override { return false; }
    std::vector<std::string> opened;
    bool browserStarts = true;
};

class MapMenu : public apptest::WithScriptedDialogs<MainWindowTest> {
protected:
    void TearDown() override
    {
        forms::SetShellLauncher(nullptr);
        WithScriptedDialogs::TearDown();
    }
    frmMainForm* startShown()
    {
        frmMainForm* form = start();
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->window()));
        return form;
    }
};

struct DirectCase {
    MenuId entry;
    std::vector<std::string> calls;
};

TEST_F(MapMenu, TheEntriesNamingTheirSetCallTheControlDirectly)
{
    frmMainForm* form = start();
    const DirectCase cases[] = {
        {mapwright::ServerEntryNamed("mnuNZtopo"), {"setTileSet(2210,-1)"}},
        {mapwright::ServerEntryNamed("mnuOpenTopo"), {"setTileSet(2170,-1)"}},
        // The deprecated topo's key is the drawing tool's in this window: no key is sent.
        {MenuId::mnuOldTopo, {"setTileSet(0,0)"}},
    };
    for (const DirectCase& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.entry));
        apptest::resetRecordingControl();
        form->menus()[row.entry].action()->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(callTexts(), row.calls);
        EXPECT_EQ(pressedTool(*form), "pan") << "no tool changed";
    }
}

TEST_F(MapMenu, KeyEntriesHandTheMapTheirKeyAfterTheCommandReturns)
{
    frmMainForm* form = start();
    struct Row {
        MenuId entry;
        std::vector<std::string> calls; // made by the entry itself
    };
    // The key goes to the map: "h" would have pressed the pan tool; these reach the control's own
    // key handling, which the recording control does not record, so only resetKeys shows.
    const Row rows[] = {
        {mapwright::ServerEntryNamed("mnuGterrain"), {"resetKeys()"}},
        {mapwright::ServerEntryNamed("mnuGaerials"), {"resetKeys()"}},
        {MenuId::mnuColorSpecial, {"resetKeys()"}},
        {mapwright::ServerEntryNamed("mnuGstreet"), {"resetKeys()"}},
        {mapwright::ServerEntryNamed("mnuTopo"), {}},
        {mapwright::ServerEntryNamed("mnuStreet"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.entry));
        apptest::resetRecordingControl();
        form->menus()[row.entry].action()->trigger();
        std::vector<std::string> made = callTexts();
        // Giving the map the focus may also reset its keys.
        std::erase_if(made, [&](const std::string& c) { return c == "resetKeys()" && row.calls.empty(); });
        if (!row.calls.empty()) {
            ASSERT_FALSE(made.empty());
            EXPECT_EQ(made.back(), row.calls.back());
        }
        QCoreApplication::processEvents();
    }
}

TEST_F(MapMenu, TheElevationKeyPassesThisWindowLikeAKeyOnTheMapWhateverHadTheFocus)
{
    frmMainForm* form = startShown();
    form->cmbTileSet.SetFocus();
    apptest::resetRecordingControl();
    form->menus()[MenuId::mnuElevation].action()->trigger();
    const auto during = callTexts();
    EXPECT_EQ(std::find(during.begin(), during.end(), "mergeFunc(1,)"), during.end())
        << "queued, not delivered inside the command";
    QCoreApplication::processEvents();
    const auto calls = callTexts();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "mergeFunc(1,)"), calls.end());
}

TEST_F(MapMenu, TheLandOwnershipToggleBlendsAndGoesBack)
{
    frmMainForm* form = start();
    mapwright::CurrentTileSet = 2050;
    mapwright::AlphaBlendValue = 1;
    mapwright::BrightnessPro = 0;
    mapwright::ContrastPro = 0;
    mapwright::Sharpness = 0;
    forms::Menu& toggle = form->menus()[MenuId::mnToggleLandOwner];
    apptest::resetRecordingControl();
    toggle.action()->trigger();
    std::vector<std::string> calls = callTexts();
    std::erase(calls, "resetKeys()");
    EXPECT_EQ(calls, (std::vector<std::string>{"setImageProps(2050,2190,0.5,0,0,0,0)", "setTileSet(37,0)"}));
    EXPECT_TRUE(toggle.Checked());
    EXPECT_EQ(form->oldLandTileset, 2050);
    mapwright::CurrentTileSet = 37; // the control's answer
    apptest::resetRecordingControl();
    toggle.action()->trigger();
    EXPECT_EQ(callTexts(), std::vector<std::string>{"setTileSet(2050,0)"});
    EXPECT_FALSE(toggle.Checked());
    EXPECT_EQ(mapwright::CurrentTileSet, 2050);
}

TEST_F(MapMenu, TheMapEntryBlendsWithoutTheToggleWhoseNextUseGoesToItsOwnSet)
{
    frmMainForm* form = start();
    mapwright::CurrentTileSet = 2190;
    mapwright::NewComboTileset1 = 55;
    mapwright::AlphaBlendValue = 0.3;
    form->menus()[mapwright::ServerEntryNamed("mnuLandOwner")].action()->trigger();
    EXPECT_EQ(mapwright::NewComboTileset1, 55) << "the overlay shown keeps the previous base";
    EXPECT_DOUBLE_EQ(mapwright::AlphaBlendValue, 0.3);
    EXPECT_FALSE(form->menus()[MenuId::mnToggleLandOwner].Checked());
    mapwright::CurrentTileSet = 37;
    apptest::resetRecordingControl();
    form->menus()[MenuId::mnToggleLandOwner].action()->trigger();
    EXPECT_EQ(callTexts(), std::vector<std::string>{"setTileSet(0,0)"});
}

TEST_F(MapMenu, ExportViewParametersWritesWhereTheUserChoseWithTheWindowsSize)
{
    frmMainForm* form = start();
    dialogs->files.push_back(forms::FileAnswer{{dir.file("here.mwv")}, 1});
    form->Move(form->Left(), form->Top(), 15 * 800, 15 * 600);
    apptest::resetRecordingControl();
    form->menus()[MenuId::mnuExportParams].action()->trigger();
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].title, "Export View Parameters to...");
    EXPECT_EQ(dialogs->fileRequests[0].fileName, "view.mwv");
    const std::string w = std::to_string(static_cast<int>(form->Width() / 15));
    const std::string h = std::to_string(static_cast<int>(form->Height() / 15));
    EXPECT_EQ(
        callTexts(), std::vector<std::string>{"exportViewParams(" + dir.file("here.mwv") + "," + w + "," + h + ")"});
    EXPECT_TRUE(boxes->asked().empty());
}

TEST_F(MapMenu, ExportViewParametersCancelledWritesNothingAndAFailureSaysWhere)
{
    frmMainForm* form = start();
    dialogs->files.push_back(std::nullopt);
    apptest::resetRecordingControl();
    form->menus()[MenuId::mnuExportParams].action()->trigger();
    EXPECT_TRUE(callTexts().empty());
    EXPECT_TRUE(boxes->asked().empty());

    dialogs->files.push_back(forms::FileAnswer{{dir.file("v.mwv")}, 1});
    apptest::scriptAnswer("exportViewParams", -1);
    form->menus()[MenuId::mnuExportParams].action()->trigger();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error writing to \"" + dir.file("v.mwv") + "\"");
}

TEST_F(MapMenu, HelpAndUpdatesOpenTheirWebPages)
{
    frmMainForm* form = start();
    auto launcher = std::make_shared<RecordingLauncher>();
    forms::SetShellLauncher(launcher);
    form->menus()[MenuId::Help2].action()->trigger();
    form->menus()[MenuId::mnuCheckUpdate].action()->trigger();
    ASSERT_EQ(launcher->opened.size(), 2u);
    EXPECT_EQ(launcher->opened[0].rfind("https://", 0), 0u);
    EXPECT_NE(launcher->opened[0].find("/manual.php"), std::string::npos);
    EXPECT_EQ(launcher->opened[1].rfind("https://", 0), 0u);
}

// One setting names the product's site: the menus' pages, the Options dialog's help and the
// download notice all lead there; and a page no browser could be started for is said.
TEST_F(MapMenu, EveryHelpLinkLeadsToTheOneProductSiteAndAFailedBrowserIsSaid)
{
    frmMainForm* form = start();
    const std::string saved = mapwright::ProductWebSite;
    mapwright::ProductWebSite = "https://maps.example.net/";
    auto launcher = std::make_shared<RecordingLauncher>();
    forms::SetShellLauncher(launcher);
    form->menus()[MenuId::Help2].action()->trigger();
    form->menus()[MenuId::mnuCheckUpdate].action()->trigger();
    mapwright::frmOptions->cmdHelp.Click();
    EXPECT_EQ(launcher->opened,
        (std::vector<std::string>{"https://maps.example.net/manual.php", "https://maps.example.net/download.php",
            "https://maps.example.net/manual.php#preferences"}));
    EXPECT_NE(
        mapwright::frmDownloadDisabled->lblVersion.Caption().find("https://maps.example.net/"), std::string::npos);
    EXPECT_TRUE(boxes->asked().empty());

    launcher->browserStarts = false;
    form->menus()[MenuId::Help2].action()->trigger();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_NE(boxes->asked()[0].prompt.find("No web browser could be started to show "
                                            "https://maps.example.net/manual.php"),
        std::string::npos)
        << boxes->asked()[0].prompt;
    forms::Unload(*mapwright::frmOptions);
    forms::Unload(*mapwright::frmDownloadDisabled);
    mapwright::ProductWebSite = saved;
}

// The engine's drawing inputs and shown set, which the entries change, are put back for the
// suites after this one.
class MapMenuOnTheEngine : public apptest::MainWindowOnEngine {
protected:
    void SetUp() override
    {
        MainWindowOnEngine::SetUp();
        savedInputs_ = terrakit::paintInputs;
        savedTileSet_ = terrakit::view.TileSet;
    }
    void TearDown() override
    {
        MainWindowOnEngine::TearDown();
        terrakit::paintInputs = savedInputs_;
        terrakit::view.TileSet = savedTileSet_;
    }

    // The Map menu opened with a click on its title in the menu bar.
    QMenu* openMapMenu(frmMainForm& form)
    {
        auto* bar = form.window()->findChild<QMenuBar*>();
        QAction* title = form.menus()[MenuId::mnuMap].action();
        testinput::click(bar, bar->actionGeometry(title).center());
        QMenu* menu = form.menus()[MenuId::mnuMap].submenu();
        EXPECT_TRUE(forms_test::pumpUntil([&] { return menu->isVisible(); })) << "the Map menu opened";
        return menu;
    }

    terrakit::PaintInputs savedInputs_;
    int16_t savedTileSet_ = 0;
};

// The shown entry of the opened menu with that caption; none when the menu shows no such entry.
QAction* shownEntry(QMenu& menu, const std::string& caption)
{
    for (QAction* action : menu.actions())
        if (action->isVisible() && !menu.actionGeometry(action).isEmpty() && action->text().toStdString() == caption)
            return action;
    return nullptr;
}

// What a server's entry brought up: its set, or the blend with its set over the map.
bool showsServersSet(int server, port::MapMenuChoice choice)
{
    if (choice == port::kMenuBlendOver)
        return mapwright::CurrentTileSet == terrakit::kComboTileSet &&
            terrakit::paintInputs.comboTileSet2 == mapwright::OnlineTileSetId(server);
    return mapwright::CurrentTileSet >= mapwright::kFirstOnlineTileSet &&
        mapwright::OnlineTileSetIndexOf(mapwright::CurrentTileSet) == server;
}

// The settings file's line that starts so, as another program reads it; empty when none does.
std::string settingsLine(const std::string& path, const std::string& start)
{
    std::istringstream lines(testing_support::readFile(path));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0)
            return line.substr(0, line.find_last_not_of('\r') + 1);
    return {};
}

// The menu follows the servers' rows: each row's shown entry is in the opened Map menu with the
// row's caption, and a click on it there brings up that server's set, which the settings keep.
TEST_F(MapMenuOnTheEngine, EveryServerEntryShowsItsCaptionAndBringsUpItsServersSet)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    int entries = 0;
    int32_t last = 0;
    for (int server = 0; server < port::kTileServerRowCount; ++server) {
        const port::MapMenuEntry& entry = port::kTileServerRows[server].menu;
        if (entry.choice == port::kNoMenuEntry)
            continue;
        SCOPED_TRACE(entry.caption);
        QMenu* menu = openMapMenu(*form);
        ASSERT_NE(menu, nullptr);
        QAction* shown = shownEntry(*menu, entry.caption);
        if (entry.hidden) {
            EXPECT_EQ(shown, nullptr) << "declared hidden";
            menu->close();
            continue;
        }
        ASSERT_NE(shown, nullptr) << "in the opened Map menu";
        testinput::click(menu, menu->actionGeometry(shown).center());
        EXPECT_TRUE(forms_test::pumpUntil([&] { return showsServersSet(server, entry.choice); }))
            << "the map shows set " << mapwright::CurrentTileSet;
        EXPECT_FALSE(menu->isVisible());
        last = mapwright::CurrentTileSet;
        ++entries;
    }
    EXPECT_GE(entries, 2);
    forms::Unload(*form);
    EXPECT_EQ(settingsLine(iniPath, "TileSet="), "TileSet=" + std::to_string(last)) << "the last chosen set is kept";
}

} // namespace main_map_menu_test
