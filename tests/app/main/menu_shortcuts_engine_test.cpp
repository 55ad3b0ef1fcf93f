// A menu's Ctrl shortcut pressed on the map, on the real engine: Ctrl+G opens the GPS transfer
// window and nothing else, the map keeping the set it shows; G alone is the map's, and brings up
// the USGS topographic maps without opening a window.
#include <QApplication>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/port/tile_servers.h"

#include "terrakit/view/view_state.h"

#include "tests/app/support/main_window_on_engine.h"
#include "tests/support/user_input.h"

#include "app/gps/frmGPSDialog.h"
#include "app/main/frmMain.h"

namespace menu_shortcuts_engine_test {

using mapwright::frmMainForm;

constexpr int kWaitMs = 20000;
// An online server's tile sets: a block of ids from this one, one block per server row.
constexpr int kFirstServerSet = 2000, kSetsPerServer = 20;

class MenuShortcutsOnTheMap : public apptest::MainWindowOnEngine {
protected:
    static QSet<QWidget*> shownWindows()
    {
        QSet<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown.insert(w);
        return shown;
    }
    static bool showsServersSet(const char* caption)
    {
        const int first = kFirstServerSet + kSetsPerServer * port::TileServerWithCaption(caption);
        return terrakit::view.TileSet >= first && terrakit::view.TileSet < first + kSetsPerServer;
    }
    // The main window in front again and the map taking the keys, as after the user's click on it.
    static void backOnTheMap(frmMainForm* form)
    {
        form->window()->activateWindow();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return QApplication::activeWindow() == form->window(); }, kWaitMs))
            << "the main window never came back";
        QWidget* map = form->GPS.widget();
        testinput::click(map, testinput::centreOf(map), Qt::LeftButton);
        ASSERT_TRUE(map->hasFocus());
    }
};

TEST_F(MenuShortcutsOnTheMap, CtrlGOpensTheGpsTransferAloneAndGAloneBringsUpTheUsgsTopo)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    apptest::showWithBoulderLoop(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    ASSERT_NO_FATAL_FAILURE(backOnTheMap(form));
    QWidget* map = form->GPS.widget();
    ASSERT_FALSE(showsServersSet("USGS Topo"));
    const int16_t shownSet = terrakit::view.TileSet;
    const QSet<QWidget*> before = shownWindows();

    QTest::keyPress(map, Qt::Key_Control);
    QTest::keyClick(map, Qt::Key_G, Qt::ControlModifier);
    QTest::keyRelease(map, Qt::Key_Control);
    ASSERT_TRUE(forms_test::pumpUntil(
        [] { return mapwright::GPSDialog.loaded() && mapwright::GPSDialog.loaded()->Visible(); }, kWaitMs))
        << "the GPS transfer window never opened";
    forms_test::pumpFor(20);
    EXPECT_EQ(shownWindows() - before, QSet<QWidget*>{mapwright::GPSDialog->window()}) << "one window opened";
    EXPECT_EQ(terrakit::view.TileSet, shownSet) << "the map kept its set";

    mapwright::GPSDialog->Hide();
    ASSERT_NO_FATAL_FAILURE(backOnTheMap(form));
    const QSet<QWidget*> beforeG = shownWindows();
    QTest::keyClick(map, Qt::Key_G);
    ASSERT_TRUE(forms_test::pumpUntil([] { return showsServersSet("USGS Topo"); }, kWaitMs))
        << "G never brought up the USGS topographic maps";
    EXPECT_EQ(shownWindows(), beforeG) << "G opened a window";
}

} // namespace menu_shortcuts_engine_test
