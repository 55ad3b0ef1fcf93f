// The view switches and track shading against the recording control: each button, each Toggles
// entry and each shading choice as the exact calls it makes, the button and the tick in step,
// and the control's word that downloading stopped.
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include "platform/port/numbers.h"

#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/control_events.h"

namespace main_view_switches_test {

using apptest::callTexts;
using apptest::MainWindowTest;
using mapwright::frmMainForm;
using mapwright::MenuId;

// Every call since the last reset as "member(arg,arg)".
bool pressed(frmMainForm& form, int button)
{
    return form.menus().ToolbarSelectShow.Buttons(button).Value() == forms::tbrPressed;
}

// The index of the ticked shading entry, 0 to 7, or -1 when none is ticked. A second tick fails
// the test without stopping it, and the later index is returned.
int tickedShade(frmMainForm& form)
{
    int ticked = -1;
    for (int i = 0; i < 8; ++i)
        if (form.menus()(MenuId::mnuShade, i).Checked()) {
            EXPECT_EQ(ticked, -1) << "one shading entry ticked at a time";
            ticked = i;
        }
    return ticked;
}

class ViewSwitches : public MainWindowTest { };

// One switch as its two controls see it: the toolbar button, the menu entry that must match it,
// and the exact calls expected in each direction.
struct SwitchCase {
    int button;
    MenuId entry;
    std::vector<std::string> offCalls; // switching from on (the start) to off
    std::vector<std::string> onCalls;
};

TEST_F(ViewSwitches, EachButtonAndItsEntryMakeTheSameCallAndStayInStep)
{
    // The interval must not be zero here: the arrows row expects it back with its sign turned,
    // -170 for hidden and 170 for shown.
    mapwright::ArrowInterval = 170;
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    // Built after the start from the live settings, so the expected text follows whatever alpha,
    // size and colour the program holds by then.
    const std::string arrowSettings =
        std::to_string(mapwright::ArrowAlpha) + "," + port::formatShortest(mapwright::ArrowSize);
    const std::string arrowColor = std::to_string(mapwright::Colors[15]);
    // On travels as -1 and off as 0, except for the arrows, whose state is the sign of the
    // interval. An argument left out appears as nothing between its commas, as in
    // cmdDebug(10010,,,0,0).
    const SwitchCase cases[] = {
        {mapwright::kToggleTrack, MenuId::mnuShowTracks, {"setShowTracks(0)"}, {"setShowTracks(-1)"}},
        {mapwright::kToggleWaypoints, MenuId::mnuShowWaypoints, {"setShowWayPoints(0)"}, {"setShowWayPoints(-1)"}},
        {mapwright::kToggleTrackNames, MenuId::mnuShowTrackNames, {"cmdDebug(10010,,,0,0)"},
            {"cmdDebug(10010,,,-1,0)"}},
        {mapwright::kTogglePhotos, MenuId::mnuShowPhotos, {"setShowPhotos(0)"}, {"setShowPhotos(-1)"}},
        {mapwright::kToggleDownloading, MenuId::mnuTogDownload, {"setDownloading(0)"}, {"setDownloading(-1)"}},
        {mapwright::kToggleArrows, MenuId::mnuShowArrows,
            {"setArrowProps(" + arrowSettings + ",-170," + arrowColor + ")", "forcepaint(0)"},
            {"setArrowProps(" + arrowSettings + ",170," + arrowColor + ")", "forcepaint(0)"}},
    };
    for (const SwitchCase& row : cases) {
        SCOPED_TRACE(row.button);
        forms::ToolbarButton& button = form->menus().ToolbarSelectShow.Buttons(row.button);
        forms::Menu& entry = form->menus()[row.entry];
        // Both must start switched on, since the first half of each row expects the calls for
        // switching off.
        ASSERT_TRUE(pressed(*form, row.button));
        ASSERT_TRUE(entry.Checked());
        // From the toolbar: the click flips the button first.
        apptest::resetRecordingControl();
        button.action()->trigger();
        EXPECT_EQ(callTexts(), row.offCalls);
        EXPECT_FALSE(pressed(*form, row.button));
        EXPECT_FALSE(entry.Checked());
        // From the menu: the same state change the other way.
        apptest::resetRecordingControl();
        // The toolbar click left the switch off, so this turns it on again, and each row ends in
        // the state it began with.
        entry.action()->trigger();
        EXPECT_EQ(callTexts(), row.onCalls);
        EXPECT_TRUE(pressed(*form, row.button));
        EXPECT_TRUE(entry.Checked());
    }
}

TEST_F(ViewSwitches, ShowMapsTwiceShowsNoMapThenTheComboSet)
{
    frmMainForm* form = start();
    forms::Menu& entry = form->menus()[MenuId::mnuShowTiles];
    apptest::resetRecordingControl();
    // The maps start shown, so the first trigger hides them by sending set 36, and the second
    // sends the set the box names.
    entry.action()->trigger();
    EXPECT_EQ(callTexts(), std::vector<std::string>{"setTileSet(36,-1)"});
    EXPECT_FALSE(entry.Checked());
    EXPECT_FALSE(mapwright::ShowTiles);
    apptest::resetRecordingControl();
    entry.action()->trigger();
    // Read after the second trigger, so the expected call follows the box's present choice rather
    // than a fixed number.
    const std::string shown = std::to_string(form->comboTileSet());
    EXPECT_EQ(callTexts(), std::vector<std::string>{"setTileSet(" + shown + ",-1)"});
    EXPECT_TRUE(entry.Checked());
    EXPECT_TRUE(pressed(*form, mapwright::kToggleMap));
}

TEST_F(ViewSwitches, ReliefSendsItsWholeSettingAndFollowsTheButton)
{
    frmMainForm* form = start();
    ASSERT_FALSE(mapwright::ShadeRelief);
    ASSERT_FALSE(form->menus()[MenuId::mnuShadeRelief].Checked()) << "the load sets the tick from the setting";
    apptest::resetRecordingControl();
    form->menus()[MenuId::mnuShadeRelief].action()->trigger();
    // Fatal, because the next line takes the first call. It also proves that one click sends one
    // call.
    ASSERT_EQ(apptest::recordedCalls().size(), 1u);
    const apptest::RecordedCall& call = apptest::recordedCalls()[0];
    EXPECT_EQ(call.member, "setRelief");
    EXPECT_EQ(call.args.at(0), "-1");
    EXPECT_EQ(call.args.at(1), std::to_string(mapwright::ReliefDetail));
    EXPECT_TRUE(mapwright::ShadeRelief);
    EXPECT_TRUE(pressed(*form, mapwright::kToggleRelief));
}

TEST_F(ViewSwitches, ThreeDFromTheMenuLeavesItsButtonAlone)
{
    frmMainForm* form = start();
    apptest::resetRecordingControl();
    // Noted before the trigger, because the check is that the button does not move, whichever way
    // it stood.
    const bool before = pressed(*form, mapwright::kToggle3d);
    form->menus()[MenuId::mnuToggle3D].action()->trigger();
    EXPECT_EQ(pressed(*form, mapwright::kToggle3d), before);
    EXPECT_FALSE(form->menus()[MenuId::mnuToggle3D].Checked());
}

TEST_F(ViewSwitches, ArrowsAtIntervalZeroStayHiddenWhileTheTickFollows)
{
    mapwright::ArrowInterval = 0;
    frmMainForm* form = start();
    // Set again after the start, so the test runs with zero whatever the start does to the
    // setting.
    mapwright::ArrowInterval = 0;
    forms::ToolbarButton& button = form->menus().ToolbarSelectShow.Buttons(mapwright::kToggleArrows);
    // Put up by hand so that the click, which flips the button first, takes the path that switches
    // arrows on.
    button.Value(forms::tbrUnpressed);
    button.action()->trigger();
    // Shown and hidden differ only in sign, as 170 and -170 do, and zero has no sign to turn. The
    // tick therefore follows the button while the interval stays 0.
    EXPECT_EQ(mapwright::ArrowInterval, 0);
    EXPECT_TRUE(form->menus()[MenuId::mnuShowArrows].Checked());
}

// ---- Track shading ----

struct ShadeCase {
    // Index in the shading menu: 0 is no shading, and entry n shades by quantity n - 1.
    int entry;
    std::vector<std::string> calls;
    int ticked;
    bool buttonPressed;
};

TEST_F(ViewSwitches, EachShadingEntryTicksItselfPressesTheButtonAndShades)
{
    mapwright::SpeedLimit = 80.5;
    mapwright::MinSpeed = 0.5;
    frmMainForm* form = start();
    mapwright::SpeedLimit = 80.5;
    mapwright::MinSpeed = 0.5;
    // Entry 2 sends type 1, entry 7 sends type 6, and entry 0 sends no type at all. Entry 1 comes
    // twice in a row to show that choosing the ticked entry again repeats its calls and does not
    // switch shading off.
    const ShadeCase cases[] = {
        {2, {"setShadeType(1,80.5,0.5)", "setShadeTracks(-1)"}, 2, true},
        {0, {"setShadeTracks(0)"}, 0, false},
        {1, {"setShadeType(0,80.5,0.5)", "setShadeTracks(-1)"}, 1, true},
        {1, {"setShadeType(0,80.5,0.5)", "setShadeTracks(-1)"}, 1, true},
        {7, {"setShadeType(6,80.5,0.5)", "setShadeTracks(-1)"}, 7, true},
    };
    for (const ShadeCase& row : cases) {
        SCOPED_TRACE(row.entry);
        apptest::resetRecordingControl();
        form->menus()(MenuId::mnuShade, row.entry).action()->trigger();
        EXPECT_EQ(callTexts(), row.calls);
        EXPECT_EQ(tickedShade(*form), row.ticked);
        EXPECT_EQ(pressed(*form, mapwright::kToggleShading), row.buttonPressed);
        // The setting, the button and the tick must agree after each choice; entry 0 is the one
        // that leaves shading off.
        EXPECT_EQ(mapwright::ShadeTracks, row.buttonPressed);
    }
}

TEST_F(ViewSwitches, ShadingOffKeepsTheQuantityForTheButtonToBringBack)
{
    frmMainForm* form = start();
    form->menus()(MenuId::mnuShade, 3).action()->trigger(); // grade
    form->menus()(MenuId::mnuShade, 0).action()->trigger();
    EXPECT_EQ(tickedShade(*form), 0);
    // Entry 3 stored quantity 2, and entry 0 must not overwrite it, or the button would have
    // nothing to bring back.
    EXPECT_EQ(mapwright::ShadeBy, 2);
    apptest::resetRecordingControl();
    form->menus().ToolbarSelectShow.Buttons(mapwright::kToggleShading).action()->trigger();
    // No setShadeType call is expected, only the switch. The tick returns to entry 3, which is the
    // kept quantity 2 plus one.
    EXPECT_EQ(callTexts(), std::vector<std::string>{"setShadeTracks(-1)"});
    EXPECT_EQ(tickedShade(*form), 3);
}

TEST_F(ViewSwitches, TheButtonsDropDownShadesByItsQuantityAndNoneSwitchesShadingOff)
{
    mapwright::SpeedLimit = 80.5;
    mapwright::MinSpeed = 0.5;
    frmMainForm* form = start();
    mapwright::SpeedLimit = 80.5;
    mapwright::MinSpeed = 0.5;
    forms::ToolbarButton& button = form->menus().ToolbarSelectShow.Buttons(mapwright::kToggleShading);
    // Fatal, because the rows below reach up to the fourth entry of the drop-down.
    ASSERT_EQ(button.ButtonMenuCount(), 4);
    QMenu* dropDown = button.action()->menu();
    ASSERT_NE(dropDown, nullptr);
    struct Row {
        int entry;
        std::vector<std::string> calls;
        int ticked;
    };
    // The drop-down has its own order: its entry 3 sends type 1 and ticks menu entry 2, its entry
    // 4 sends type 3 and ticks 4. Unlike the menu entries, these repaint instead of sending
    // setShadeTracks(-1). The last row repeats the first with shading off: the type is still sent,
    // but the tick stays at 0.
    const Row rows[] = {
        {3, {"setShadeType(1,80.5,0.5)", "forcepaint(0)"}, 2},
        {4, {"setShadeType(3,80.5,0.5)", "forcepaint(0)"}, 4},
        {2, {"setShadeType(0,80.5,0.5)", "forcepaint(0)"}, 1},
        {1, {"setShadeTracks(0)"}, 0},
        {3, {"setShadeType(1,80.5,0.5)", "forcepaint(0)"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        apptest::resetRecordingControl();
        // Rows count entries from 1 and the action list from 0, so entry 3 is action 2.
        dropDown->actions().at(row.entry - 1)->trigger();
        EXPECT_EQ(callTexts(), row.calls);
        EXPECT_EQ(tickedShade(*form), row.ticked);
    }
    EXPECT_FALSE(mapwright::ShadeTracks) << "a quantity chosen while off does not switch shading on";
    EXPECT_EQ(dropDown->actions().at(0)->text().toStdString(), "No Track Shading");
}

// ---- The control stops downloading ----

TEST_F(ViewSwitches, TheControlStoppingDownloadsReleasesTheToggleWhichSwitchesThemBackOn)
{
    frmMainForm* form = start();
    ASSERT_TRUE(pressed(*form, mapwright::kToggleDownloading));
    // The event comes from the control's side, with no arguments, so button and tick must change
    // without any click.
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(static_cast<int>(mapwright::ControlEvent::disableInternet), {}));
    EXPECT_FALSE(pressed(*form, mapwright::kToggleDownloading));
    EXPECT_FALSE(form->menus()[MenuId::mnuTogDownload].Checked());
    apptest::resetRecordingControl();
    // Sending -1 proves that the entry took downloads to be off. Had the event changed only the
    // look of the button, this trigger would have sent 0.
    form->menus()[MenuId::mnuTogDownload].action()->trigger();
    EXPECT_EQ(callTexts(), std::vector<std::string>{"setDownloading(-1)"});
    EXPECT_TRUE(pressed(*form, mapwright::kToggleDownloading));
    EXPECT_TRUE(form->menus()[MenuId::mnuTogDownload].Checked());
}

} // namespace main_view_switches_test
