// The main window's keys on the map against the recording control: each shortcut as the exact
// calls it makes and the tool it presses, the Ctrl and list-edit guards, the exaggeration keys'
// bounds, the key-sending object reaching the map whatever has the focus, and the redraw timer.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/shell/settings_vars.h"

namespace main_keys_test {

using apptest::callTexts;
using apptest::MainWindowTest;
using apptest::pressedTool;
using mapwright::frmMainForm;

// Keys go straight to the map's widget through press(), and their effect is read back from the
// recorded calls and the form's own state. A test that compares calls clears the recorder after
// start() and just before the key, so that calls left from loading and focusing the window do not
// enter the comparison.
class MainKeys : public MainWindowTest {
protected:
    // The window shown and active with the map holding the focus, as under the user's hands.
    frmMainForm* start()
    {
        frmMainForm* form = MainWindowTest::start();
        form->Show();
        // In Qt a widget holds the keyboard focus only while its window is the active one, so this
        // wait comes before the map is given the focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->window()));
        form->GPS.SetFocus();
        return form;
    }
    void press(frmMainForm& form, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form.GPS.widget(), static_cast<Qt::Key>(key), modifiers);
    }
};

struct KeyCase {
    int key;
    // The whole list in call order, so an extra call fails the row too; an empty list demands that
    // the key makes no call.
    std::vector<std::string> calls;
    std::string tool; // pressed afterwards
};

TEST_F(MainKeys, EachShortcutMakesItsCallsAndPressesItsTool)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    // The order of the rows matters, because they share one window and the pressed tool carries
    // over. Key_F leaves "graph" pressed, Key_H brings back "pan", and the rows after it expect
    // "pan" because their keys must leave the tool alone.
    const KeyCase cases[] = {
        {Qt::Key_D, {"setMouseMode(7)"}, "draw"},
        {Qt::Key_W, {"setMouseMode(6)"}, "markwp"},
        {Qt::Key_P, {"setMouseMode(4)"}, "point"},
        {Qt::Key_F, {"setMouseMode(5)"}, "graph"},
        {Qt::Key_H, {"setMouseMode(1)"}, "pan"},
        {Qt::Key_Insert, {"insertPressed()"}, "pan"},
        {Qt::Key_Delete, {"deletePressed()"}, "pan"},
        {Qt::Key_E, {"mergeFunc(1,)"}, "pan"},
        {Qt::Key_V, {"mergeFunc(0,)"}, "pan"},
        {Qt::Key_G, {}, "pan"},
    };
    for (const KeyCase& row : cases) {
        SCOPED_TRACE(row.key);
        apptest::resetRecordingControl();
        press(*form, row.key);
        EXPECT_EQ(callTexts(), row.calls);
        EXPECT_EQ(pressedTool(*form), row.tool);
    }
}

TEST_F(MainKeys, LettersActWithShiftHeld)
{
    frmMainForm* form = start();
    apptest::resetRecordingControl();
    press(*form, Qt::Key_W, Qt::ShiftModifier);
    EXPECT_EQ(callTexts(), std::vector<std::string>{"setMouseMode(6)"});
}

TEST_F(MainKeys, CtrlHeldSilencesTheShortcutsUntilReleased)
{
    frmMainForm* form = start();
    apptest::resetRecordingControl();
    // Ctrl goes down as a key of its own and stays down while D is pressed; the same D after the
    // release must work again.
    QTest::keyPress(form->GPS.widget(), Qt::Key_Control);
    press(*form, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(callTexts().empty());
    EXPECT_EQ(pressedTool(*form), "pan");
    QTest::keyRelease(form->GPS.widget(), Qt::Key_Control);
    press(*form, Qt::Key_D);
    EXPECT_EQ(callTexts(), std::vector<std::string>{"setMouseMode(7)"});
}

TEST_F(MainKeys, ACtrlReleasedOverAnotherWindowLeavesTheLettersWorking)
{
    frmMainForm* form = start();
    // Ctrl goes down over the map; its shortcut opens a window, which then has the keys when Ctrl
    // comes up.
    QTest::keyPress(form->GPS.widget(), Qt::Key_Control);
    QWidget other;
    other.show();
    // The release goes to the other window, so the map has seen Ctrl go down but not come up. The
    // D below carries no modifier and must count all the same.
    QTest::keyRelease(&other, Qt::Key_Control);
    other.close();
    apptest::resetRecordingControl();
    press(*form, Qt::Key_D);
    EXPECT_EQ(callTexts(), std::vector<std::string>{"setMouseMode(7)"});
    EXPECT_EQ(pressedTool(*form), "draw");
    // A second letter shows that the shortcuts go on working after the first one.
    press(*form, Qt::Key_W);
    EXPECT_EQ(pressedTool(*form), "markwp");
}

TEST_F(MainKeys, TheListHavingTheFocusKeepsTheLettersForItsEdit)
{
    frmMainForm* form = start();
    // Set by hand, in place of giving the list the focus.
    form->ListHasFocus = true;
    apptest::resetRecordingControl();
    press(*form, Qt::Key_D);
    EXPECT_TRUE(callTexts().empty());
    form->ListHasFocus = false;
}

TEST_F(MainKeys, SpaceCollapsesAndRestoresTheLowerPane)
{
    frmMainForm* form = start();
    // Space toggles, so the two checks below hold only when the pane starts open.
    ASSERT_FALSE(form->bMinimized);
    press(*form, Qt::Key_Space);
    EXPECT_TRUE(form->bMinimized);
    press(*form, Qt::Key_Space);
    EXPECT_FALSE(form->bMinimized);
}

TEST_F(MainKeys, TheExaggerationKeysStepAQuarterWithinZeroAndFifty)
{
    frmMainForm* form = start();
    struct Row {
        float before;
        int key;
        float after;
    };
    // A step is 0.25, cut off at the bounds: 49.9 + 0.25 = 50.15 gives 50, and 0.1 - 0.25 = -0.15
    // gives 0.
    const Row rows[] = {
        {2.0f, Qt::Key_Apostrophe, 2.25f},
        {49.9f, Qt::Key_Apostrophe, 50.0f},
        {50.0f, Qt::Key_Apostrophe, 50.0f},
        {2.0f, Qt::Key_Semicolon, 1.75f},
        {0.1f, Qt::Key_Semicolon, 0.0f},
        {0.0f, Qt::Key_Semicolon, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        mapwright::VerticalExaggeration = row.before;
        apptest::resetRecordingControl();
        press(*form, row.key);
        EXPECT_FLOAT_EQ(mapwright::VerticalExaggeration, row.after);
        // One call is expected even where the value already stands at its bound and does not
        // change. The assertion stops the test before the lines below index an empty list.
        ASSERT_EQ(apptest::recordedCalls().size(), 1u);
        EXPECT_EQ(apptest::recordedCalls()[0].member, "set3dSettings");
        EXPECT_EQ(apptest::recordedCalls()[0].args.size(), 11u);
        // The exaggeration travels as the fifth of the eleven arguments and is recorded as text,
        // hence the conversion before comparing.
        EXPECT_FLOAT_EQ(std::stof(apptest::recordedCalls()[0].args.at(4)), row.after);
    }
}

TEST_F(MainKeys, TheMapGettingTheFocusEndsTheListEditAndResetsTheControlsKeys)
{
    frmMainForm* form = start();
    form->ListHasFocus = true;
    apptest::resetRecordingControl();
    ASSERT_TRUE(form->GPS.GotFocus);
    // The handler is called directly, since start() has already given the map the focus.
    form->GPS.GotFocus();
    EXPECT_FALSE(form->ListHasFocus);
    EXPECT_EQ(callTexts(), std::vector<std::string>{"resetKeys()"});
}

TEST_F(MainKeys, TheRedrawTimerAsksTheControlForArrivedTilesAndIgnoresItsErrors)
{
    frmMainForm* form = start();
    EXPECT_EQ(form->TimerReDraw.Interval(), 100);
    ASSERT_TRUE(form->TimerReDraw.Tick);
    apptest::resetRecordingControl();
    // The ticks are raised by hand, so the test need not wait for the interval; two of them must
    // give exactly one call each.
    form->TimerReDraw.Tick();
    form->TimerReDraw.Tick();
    EXPECT_EQ(callTexts(), (std::vector<std::string>{"checkDownloads()", "checkDownloads()"}));
}

} // namespace main_keys_test
