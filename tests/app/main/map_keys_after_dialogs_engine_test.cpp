// The map's keys after a shortcut opened a window, on the real engine: Ctrl goes down on the map,
// the shortcut's window takes the keys (Ctrl comes up there), and once the main window is back in
// front the map has left its Ctrl state: the wheel zooms by the full step and the mouse tool
// chosen before Ctrl is the tool again. Read in the engine's view.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

#include "tests/app/support/main_window_on_engine.h"
#include "tests/support/user_input.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"

namespace map_keys_after_dialogs_engine_test {

using mapwright::frmMainForm;

// The zoom tool's mouse mode in the engine.
constexpr int kZoomBoxMode = 2;
constexpr int kWaitMs = 20000;

class MapKeysAfterADialog : public apptest::MainWindowOnEngine {
protected:
    // The window a shortcut opened, once it is the active one.
    static QWidget* activeOtherWindow(QWidget* main)
    {
        QWidget* active = QApplication::activeWindow();
        return active && active != main ? active : nullptr;
    }
    // One notch of the wheel towards the user over the map: how many times farther it shows.
    static double zoomOutOfOneNotch(QWidget* map)
    {
        const double before = terrakit::view.UTMzoom;
        testinput::wheel(map, -1);
        forms_test::pumpFor(20);
        return terrakit::view.UTMzoom / before;
    }
};

// Ctrl held on the map, a shortcut pressed with it; the window it opens takes the keys and Ctrl is
// let go there; the user closes a modal dialog with Escape and leaves another window open.
TEST_F(MapKeysAfterADialog, AShortcutsWindowLeavesTheMapOutOfItsCtrlState)
{
    struct Row {
        const char* what;
        Qt::Key key;
        // A modal dialog is closed with Escape; the user leaves another window open and goes back.
        bool modal;
    };
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    apptest::showWithBoulderLoop(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    QWidget* map = form->GPS.widget();
    testinput::click(map, testinput::centreOf(map), Qt::LeftButton);
    forms::Toolbar& tools = form->menus().Toolbar1;
    testinput::click(tools.bar()->widgetForAction(tools.Buttons("zoom").action()));
    ASSERT_EQ(terrakit::paintInputs.mouseMode, kZoomBoxMode);
    const double fullStep = zoomOutOfOneNotch(map);
    ASSERT_GT(fullStep, 1.3);

    for (const Row& row : {Row{"Preferences (Ctrl+R)", Qt::Key_R, true}, Row{"Export View (Ctrl+E)", Qt::Key_E, false},
             Row{"Find Address/City (Ctrl+F)", Qt::Key_F, false}, Row{"User Map Library (Ctrl+U)", Qt::Key_U, false},
             Row{"GIS Layers (Ctrl+I)", Qt::Key_I, false}}) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(map->hasFocus());
        QTest::keyPress(map, Qt::Key_Control);
        ASSERT_EQ(terrakit::view.ctrlDown, 1) << "the map saw Ctrl go down";
        bool closed = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* other = activeOtherWindow(form->window());
            if (!other || closed)
                return;
            closed = true;
            QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : other;
            QTest::keyRelease(keys, row.key, Qt::ControlModifier);
            QTest::keyRelease(keys, Qt::Key_Control);
            if (row.modal)
                QTest::keyClick(keys, Qt::Key_Escape);
        });
        poll.start();
        // Pressed alone: a click with Ctrl would also let Ctrl go on the map.
        QTest::keyPress(map, row.key, Qt::ControlModifier);
        ASSERT_TRUE(forms_test::pumpUntil([&] { return closed; }, kWaitMs)) << "no window opened";
        poll.stop();
        // The window manager hands the main window the keys again when the dialog has gone or the
        // user clicks on the main window (the offscreen platform has no manager to do it).
        form->window()->activateWindow();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return QApplication::activeWindow() == form->window(); }, kWaitMs))
            << "the main window never came back";
        forms_test::pumpFor(20);
        EXPECT_EQ(terrakit::view.ctrlDown, 0);
        EXPECT_EQ(terrakit::paintInputs.mouseMode, kZoomBoxMode) << "the zoom tool is the tool again";
        EXPECT_NEAR(zoomOutOfOneNotch(map), fullStep, 0.01) << "the wheel zooms by the full step";
    }
}

} // namespace map_keys_after_dialogs_engine_test
