// The mouse-tool toolbar: its eleven buttons and pictures, the one pressed button, and the menu
// entries and clicks that choose a tool, against the recording control.
#include "app/main/main_mouse_tools.h"

#include <QAction>
#include <QImage>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"

namespace {

using apptest::MainWindowTest;
using apptest::pressedTool;
using mapwright::frmMainForm;
using mapwright::MenuId;

// The first argument of each recorded setMouseMode call, kept as text and in the order the
// recorder lists them. A call recorded without arguments makes at(0) throw, which fails the test.
std::vector<std::string> modesSent()
{
    std::vector<std::string> modes;
    for (const std::vector<std::string>& args : apptest::argumentsOfCalls("setMouseMode"))
        modes.push_back(args.at(0));
    return modes;
}

// Counts the pixels more than half opaque: each comparison adds 0 or 1. A null image has no rows,
// so it counts 0.
int drawnToolPixels(const QImage& picture)
{
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            drawn += qAlpha(picture.pixel(x, y)) > 128;
    return drawn;
}

class MouseTools : public MainWindowTest { };

TEST_F(MouseTools, ElevenButtonsInOrderEachWithItsTipAndPictures)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    forms::Toolbar& bar = form->menus().Toolbar1;
    const std::pair<const char*, const char*> expected[] = {{"pan", "Pan Map (H)"}, {"zoom", "Zoom Box"},
        {"rect", "Select Points"}, {"point", "Select Point (P)"}, {"graph", "Profile and Playback Tool (F)"},
        {"markwp", "Mark WayPoint (W)"}, {"draw", "Draw Track (D)"}, {"cuttrack", "Cut Track - Scissors"},
        {"reload", "Load Maps Tool"}, {"merge", "Join Tracks Tool"}, {"info", "Info tool"}};
    // Fatal, because the loop below asks for buttons 1 to 11 and reads as many rows of the table.
    ASSERT_EQ(bar.ButtonCount(), 11);
    std::vector<QImage> seen;
    // Buttons count from 1 and the table from 0, so button 1 is checked against expected[0],
    // "pan".
    for (int i = 1; i <= 11; ++i) {
        forms::ToolbarButton& button = bar.Buttons(i);
        SCOPED_TRACE(button.Key());
        EXPECT_EQ(button.Key(), expected[i - 1].first);
        EXPECT_EQ(button.ToolTipText(), expected[i - 1].second);
        // One picture number serves both lists, the normal and the hot. Below 1 there is no
        // picture to look up, so the test stops here.
        ASSERT_GE(button.Image(), 1);
        const QImage normal = form->menus().toolPictures.Picture(button.Image()).toImage();
        const QImage hot = form->menus().toolHotPictures.Picture(button.Image()).toImage();
        ASSERT_EQ(normal.size(), QSize(20, 20)) << "the picture is in the program's resources";
        ASSERT_EQ(hot.size(), QSize(20, 20));
        EXPECT_GT(drawnToolPixels(normal), 40) << "a picture, not a blank";
        EXPECT_GT(drawnToolPixels(hot), drawnToolPixels(normal)) << "the hot picture lights the button";
        // Compared with the earlier pictures only, and added afterwards, so each pair is compared
        // once and no picture with itself.
        for (const QImage& other : seen)
            EXPECT_NE(normal, other) << "each tool has its own picture";
        seen.push_back(normal);
    }
}

TEST_F(MouseTools, PanIsPressedAtStartWithoutTellingTheControl)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    EXPECT_EQ(pressedTool(*form), "pan");
    // Nothing is reset in this test, so a mode sent during the start would show up here.
    EXPECT_TRUE(modesSent().empty());
}

TEST_F(MouseTools, EachToolEntryPressesItsButtonAloneAndSendsItsMode)
{
    frmMainForm* form = start();
    // Pan comes last on purpose of the check: it is pressed at the start, and only after another
    // tool does its row show a real change.
    const struct {
        MenuId entry;
        const char* tool;
        const char* mode;
    } rows[] = {{MenuId::mnuDrawTrack, "draw", "7"}, {MenuId::mnuMarkWP, "markwp", "6"},
        {MenuId::mnuSelectPoint, "point", "4"}, {MenuId::mnuSelectPoints, "rect", "3"},
        {MenuId::mnuCutTracks, "cuttrack", "8"}, {MenuId::mnuMergeTracks, "merge", "10"},
        {MenuId::mnuProfileTool, "graph", "5"}, {MenuId::mnuPan, "pan", "1"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tool);
        // Without a reset for each row the modes would pile up: the second row would read "7", "6"
        // instead of "6".
        apptest::resetRecordingControl();
        form->menus()[row.entry].action()->trigger();
        EXPECT_EQ(pressedTool(*form), row.tool);
        EXPECT_EQ(modesSent(), std::vector<std::string>{row.mode});
    }
}

TEST_F(MouseTools, AClickOnAButtonChoosesItsToolEvenWhenPressedAlready)
{
    frmMainForm* form = start();
    forms::Toolbar& bar = form->menus().Toolbar1;
    apptest::resetRecordingControl();
    bar.Buttons("info").action()->trigger();
    EXPECT_EQ(pressedTool(*form), "info");
    bar.Buttons("info").action()->trigger();
    EXPECT_EQ(pressedTool(*form), "info") << "a second click keeps it pressed";
    // Two clicks send the mode twice, so the second is not dropped as a repeat. The outer
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(modesSent(), (std::vector<std::string>{"11", "11"}));
}

TEST_F(MouseTools, AnUnknownToolReleasesEveryButtonAndSendsNothing)
{
    frmMainForm* form = start();
    apptest::resetRecordingControl();
    // Calls the chooser directly, past menu and toolbar. The key differs from "pan" only in its
    // capital, and pan was pressed at the start, so an empty answer means it was released.
    mapwright::SetMouseTool(*form, "Pan");
    EXPECT_TRUE(pressedTool(*form).empty()) << "keys are case-sensitive";
    EXPECT_TRUE(modesSent().empty());
}

TEST_F(MouseTools, UndoAsksTheControl)
{
    frmMainForm* form = start();
    apptest::resetRecordingControl();
    form->menus()[MenuId::mnuUndo].action()->trigger();
    // The whole list of calls is compared, so undo may make no other call beside this one.
    EXPECT_EQ(apptest::calledMembers(), std::vector<std::string>{"doUndo"});
}

} // namespace
