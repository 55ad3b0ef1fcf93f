// A custom WMS server removed in Custom WMS Servers on the real engine: the map leaves its tiles for
// a set that exists and the tile-set list names it, the number key the server was bound to changes
// the map no more, the engine asks the server for nothing more, and a settings file that still
// names a removed server's set starts the map on a set that exists. Read in the engine's view and
// its table of servers.
#include <QTest>
#include <gtest/gtest.h>
#include <string>

#include "terrakit/tiles/custom_wms.h"
#include "terrakit/view/view_state.h"

#include "tests/app/support/list_rows.h"
#include "tests/app/support/main_window_on_engine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/files/tile_set_combo.h"
#include "app/files/tile_set_ids.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/mapsources/frmWMS.h"
#include "app/shell/app_records.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/settings_vars.h"

namespace wms_removal_engine_test {

using mapwright::frmMainForm;
using mapwright::frmWMS;

// The built-in server bound to key 1, and its number in the control.
constexpr const char* kKeyOneServer = "Land Ownership BLM";
constexpr int kKeyOneNumber = 1;

class WmsRemovalOnTheEngine : public apptest::MainWindowOnEngine {
protected:
    static bool showsServer(int number)
    {
        return mapwright::WmsServerNumberOf(terrakit::view.TileSet) == number &&
            terrakit::view.TileSet >= mapwright::kFirstWmsTileSet &&
            terrakit::view.TileSet < mapwright::kLastWmsTileSet;
    }
    // The tile-set list names the set the map shows: a listed server's name, or a built-in set's
    // family.
    static void expectListNamesTheSetShown(frmMainForm* form)
    {
        const int id = terrakit::view.TileSet;
        std::string name = mapwright::tileSetFamilyOf(id);
        if (id >= mapwright::kFirstWmsTileSet && id < mapwright::kLastWmsTileSet) {
            name.clear();
            for (int i = 0; i < mapwright::WmsServerCount; ++i)
                if (mapwright::WmsServers[static_cast<size_t>(i)].InternalNum == mapwright::WmsServerNumberOf(id))
                    name = mapwright::WmsServers[static_cast<size_t>(i)].DispName;
            EXPECT_FALSE(name.empty()) << "the map shows set " << id << " of no listed server";
        }
        EXPECT_EQ(form->cmbTileSet.Text(), name) << "the map shows set " << id;
    }
    static void pressOnMap(frmMainForm* form, Qt::Key key)
    {
        QWidget* map = form->GPS.widget();
        testinput::click(map, testinput::centreOf(map));
        QTest::keyClick(map, key);
        forms_test::pumpFor(20);
    }
};

// Key 1 takes the map to the server's tiles; the server is removed while they show.
TEST_F(WmsRemovalOnTheEngine, ARemovedServersTilesAndKeyAreGone)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    apptest::showWithBoulderLoop(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    pressOnMap(form, Qt::Key_1);
    ASSERT_TRUE(showsServer(kKeyOneNumber)) << "key 1 shows set " << terrakit::view.TileSet;
    EXPECT_EQ(form->cmbTileSet.Text(), kKeyOneServer);

    form->menus()[mapwright::MenuId::mnuWMS].action()->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmWMS->window()));
    int row = 0;
    for (int r = 1; r <= frmWMS->wmsLV.ListItems.Count(); ++r)
        if (frmWMS->wmsLV.ListItems(r).Text() == kKeyOneServer)
            row = r;
    ASSERT_GT(row, 0);
    apptest::clickRow(frmWMS->wmsLV, row);
    boxes->answer(forms::vbYes);
    testinput::click(frmWMS->cmdRemove.widget());
    ASSERT_EQ(boxes->asked().size(), 1u);
    forms_test::pumpFor(20);

    EXPECT_FALSE(showsServer(kKeyOneNumber)) << "the map left the removed server's tiles";
    expectListNamesTheSetShown(form);
    EXPECT_TRUE(terrakit::customWms[kKeyOneNumber].customWmsServer.empty()) << "the engine asks the server no more";
    const int16_t shown = terrakit::view.TileSet;
    pressOnMap(form, Qt::Key_1);
    EXPECT_EQ(terrakit::view.TileSet, shown) << "key 1 changes the map no more";
    expectListNamesTheSetShown(form);
}

// A settings file written before a server was removed names that server's set (its number held by
// no listed server): the map starts on a set that exists and the list names it.
TEST_F(WmsRemovalOnTheEngine, AMapSavedOnARemovedServersSetStartsOnOneThatExists)
{
    // The built-in servers but the one numbered 1, as a removal leaves them.
    std::string servers = "[CustomWMS]\r\n";
    int n = 0;
    for (const mapwright::WmsServerRecord& server : mapwright::BuiltInWmsServers()) {
        if (server.InternalNum == kKeyOneNumber)
            continue;
        const std::string at = std::to_string(n++);
        servers += "Server" + at + "=" + server.Server + "\r\nActive" + at + "=" + std::to_string(server.Active) +
            "\r\nRequest" + at + "=" + server.Request + "\r\nInternalNum" + at + "=" +
            std::to_string(server.InternalNum) + "\r\nDispName" + at + "=" + server.DispName + "\r\nShortcut" + at +
            "=" + std::to_string(server.Shortcut) + "\r\nDownload" + at + "=" + std::to_string(server.Download) +
            "\r\n";
    }
    testing_support::writeFile(iniPath,
        testing_support::readFile(iniPath) + servers +
            "[Map State]\r\nTileSet=" + std::to_string(mapwright::WmsTileSetId(kKeyOneNumber, 2)) + "\r\n");
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    apptest::showWithBoulderLoop(form);
    forms_test::pumpFor(20);
    EXPECT_FALSE(showsServer(kKeyOneNumber)) << "the map shows set " << terrakit::view.TileSet;
    expectListNamesTheSetShown(form);
}

} // namespace wms_removal_engine_test
