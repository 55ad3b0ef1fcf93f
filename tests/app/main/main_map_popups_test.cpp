// The map's pop-up menus against the recording control: the control's request shows the menu of
// its kind with its caption once the request's handler has returned, and the entries that act on
// the clicked object without a dialog make their exact calls.
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/popup_menu.h"

#include "app/files/layer_list.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/control_events.h"
#include "app/text/unit_text.h"

namespace main_map_popups_test {

using apptest::callTexts;
using apptest::MainWindowTest;
using apptest::menuShownFor;
using mapwright::ControlEvent;
using mapwright::frmMainForm;
using mapwright::MenuId;

// The fixture feeds map events to the running main window and the tests read the outcome in three
// places: the entries of the menu that opened, the RightClick globals and the calls recorded by
// the control. A request stores its target first and its menu opens later from the event loop, so
// tests of shown menus start with startShown and wait through menuShownFor. Tests of single
// entries need only start: they set the target globals themselves and trigger the action directly.
class MapPopups : public MainWindowTest {
protected:
    // The activation check is an EXPECT because gtest's ASSERT macros work only in functions
    // returning void, and this one returns the form.
    frmMainForm* startShown()
    {
        frmMainForm* form = start();
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->window()));
        return form;
    }

    // Raises the event and frees its texts afterwards, as the control does.
    static void raise(ControlEvent event, std::vector<com::Variant> args)
    {
        EXPECT_TRUE(apptest::raiseRecordedControlEvent(static_cast<int>(event), args));
        // The texts are freed before the menu opens, so the handler must copy what the menu will
        // show; a kept pointer would dangle.
        for (com::Variant& arg : args)
            com::VariantClear(arg);
    }
    static void requestPopup(int kind, const std::string& layer, const std::string& caption, int track, int segment)
    {
        // The arguments go by position: a 16-bit kind, two texts, then track and segment as 32-bit
        // numbers.
        raise(ControlEvent::requestPopup,
            {com::Variant::fromI2(static_cast<int16_t>(kind)), mapwright::TextArg(layer), mapwright::TextArg(caption),
                com::Variant::fromI4(track), com::Variant::fromI4(segment)});
    }
    // Choices arrive one event at a time with indexes from 0; an empty text with index -1 ends the
    // list and brings up the menu.
    static void clickChoice(const std::string& text, int index)
    {
        raise(ControlEvent::returnClickChoice,
            {mapwright::TextArg(text), com::Variant::fromI2(static_cast<int16_t>(index))});
    }
};

TEST_F(MapPopups, EachKindShowsItsMenuWithItsCaptionAndEntries)
{
    startShown();
    struct Row {
        int kind;
        const char* caption;
        std::vector<std::string> shown;
    };
    // The first text of each row is the menu's title. Kinds 1 and 2 take it from the request,
    // while 3, 4 and 6 are sent an empty caption and have a fixed title. Separators are not
    // listed.
    const Row rows[] = {
        {1, "Track 2 of walk.gpx",
            {"Track 2 of walk.gpx", "Profile (plus Playback)", "Simplify/Split/Spline Track", "Delete Track",
                "Compute Area", "Highlight File in Active List", "Track Properties", "File Properties"}},
        {2, "Cairn in walk.gpx",
            {"Cairn in walk.gpx", "Edit Waypoint", "Delete Waypoint", "Highlight File in Active List", "Open Photo/URL",
                "File Properties"}},
        {3, "",
            {"Merge Tool Menu", "Reverse Last Segment", "R&emove Last Segment (E key)", "Clear All Segments",
                "Save as..."}},
        {4, "", {"Draw Track Menu", "R&emove Last Segment (E key)", "Clear All Segments", "Save as..."}},
        {6, "", {"Select Save as.. to save download area", "Save as..."}},
    };
    // All kinds run in one window, in this order, so each must undo what the one before left: kind
    // 4 has to hide the Reverse entry that kind 3 has just shown.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(menuShownFor([&] { requestPopup(row.kind, "/d/walk.gpx", row.caption, 1, 40); }), row.shown);
    }
    EXPECT_EQ(mapwright::RightClickLayer, "/d/walk.gpx");
    EXPECT_EQ(mapwright::RightClickTrack, 1);
    EXPECT_EQ(mapwright::RightClickSegment, 40);
}

TEST_F(MapPopups, KindZeroOnlyKeepsTheTargetAndShowsNothing)
{
    frmMainForm* form = startShown();
    // Values planted beforehand make an unwanted write visible, as kind 0 may change the target
    // but neither of these fields.
    form->PopupMenuKind = 2;
    form->PopupMenuCaption = "before";
    requestPopup(0, "/d/other.gpx", "ignored", 5, 9);
    // Gives a menu queued by mistake its chance to run before the fields are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->PopupMenuKind, 2);
    EXPECT_EQ(form->PopupMenuCaption, "before");
    EXPECT_EQ(mapwright::RightClickLayer, "/d/other.gpx");
    EXPECT_EQ(mapwright::RightClickTrack, 5);
    EXPECT_EQ(mapwright::RightClickSegment, 9);
}

TEST_F(MapPopups, TwoQuickRequestsShowOnlyTheSecond)
{
    startShown();
    // Both requests are raised without returning to the event loop, so the second overwrites the
    // first before a menu can open.
    const auto shown = menuShownFor([&] {
        requestPopup(1, "/d/a.gpx", "first track", 0, 3);
        requestPopup(2, "/d/a.gpx", "second waypoint", 0, 0);
    });
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "second waypoint");
}

TEST_F(MapPopups, TheChoiceMenuShowsExactlyTheLatestChoices)
{
    frmMainForm* form = startShown();
    // The longer list comes first: entries 3 and 4 must disappear again when the next list has
    // only three.
    const auto five = menuShownFor([&] {
        for (int i = 0; i < 5; ++i)
            clickChoice("object " + std::to_string(i), i);
        clickChoice("", -1);
    });
    EXPECT_EQ(five.size(), 5u);
    const auto three = menuShownFor(
        [&] {
            clickChoice("track A", 0);
            clickChoice("track B", 1);
            clickChoice("waypoint C", 2);
            clickChoice("", -1);
        },
        "track B");
    EXPECT_EQ(three, (std::vector<std::string>{"track A", "track B", "waypoint C"}));
    // After choices 0, 1 and 2 this field reads 2, so it follows the last index and is not the
    // number of entries.
    EXPECT_EQ(form->PopupChoiceCount, 2);
    EXPECT_EQ(form->PopupMenuCaption, "Choose desired object...");
}

TEST_F(MapPopups, PickingAChoiceTellsTheControlItsIndex)
{
    startShown();
    menuShownFor(
        [&] {
            clickChoice("track A", 0);
            clickChoice("track B", 1);
            // Clearing here leaves only the calls made after the list ended, which include the
            // answer to the pick.
            apptest::resetRecordingControl();
            clickChoice("", -1);
        },
        "track B");
    std::vector<std::string> calls = callTexts();
    // The focus going back to the map resets its keys.
    std::erase(calls, "resetKeys()");
    EXPECT_EQ(calls, std::vector<std::string>{"makeChoice(1)"});
}

struct EntryCase {
    MenuId entry;
    int track;
    std::vector<std::string> calls;
};

TEST_F(MapPopups, TheEntriesWithoutADialogMakeTheirCalls)
{
    frmMainForm* form = start();
    // The track is sent negated, in two ways. Deleting sends -(track + 1), so 0 becomes -1 and 3
    // becomes -4; opening a photo sends -track, so 5 becomes -5 and 0 stays 0. The other entries
    // here pass no track.
    const EntryCase cases[] = {
        {MenuId::mnuDeleteSeg, 0, {"requestEditTrack(/d/walk.gpx,-1)"}},
        {MenuId::mnuDeleteSeg, 3, {"requestEditTrack(/d/walk.gpx,-4)"}},
        {MenuId::mnuDelWp, 3, {"deletePressed()"}},
        {MenuId::mnuOpenPhoto, 5, {"requestWPDialog(/d/walk.gpx,-5)"}},
        {MenuId::mnuOpenPhoto, 0, {"requestWPDialog(/d/walk.gpx,0)"}},
        {MenuId::mnuReverse, 0, {"mergeFunc(0,)"}},
        {MenuId::mnuRemoveSeg, 0, {"mergeFunc(1,)"}},
        {MenuId::mnuClearSeg, 0, {"mergeFunc(2,)"}},
    };
    for (const EntryCase& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.entry));
        mapwright::RightClickLayer = "/d/walk.gpx";
        mapwright::RightClickTrack = row.track;
        apptest::resetRecordingControl();
        // QAction::trigger does nothing on a disabled entry, so this also proves the entry is
        // wired.
        form->menus()[row.entry].action()->trigger();
        EXPECT_EQ(callTexts(), row.calls);
    }
}

TEST_F(MapPopups, OpenPhotoReportsAFileNoLongerLoaded)
{
    frmMainForm* form = start();
    // The handler takes -1 as failure and must report it in exactly one box.
    apptest::scriptAnswer("requestWPDialog", -1);
    mapwright::RightClickLayer = "/d/gone.gpx";
    mapwright::RightClickTrack = 2;
    form->menus()[MenuId::mnuOpenPhoto].action()->trigger();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error opening URL / Photo for this waypoint.");
}

TEST_F(MapPopups, ComputeAreaShowsTheAreaInTheUsersUnits)
{
    frmMainForm* form = start();
    mapwright::RightClickLayer = "/d/walk.gpx";
    mapwright::RightClickTrack = 1;
    apptest::resetRecordingControl();
    apptest::scriptAnswer("computeArea", 20000);
    form->menus()[MenuId::mnuArea].action()->trigger();
    EXPECT_EQ(callTexts(), std::vector<std::string>{"computeArea(/d/walk.gpx,1)"});
    ASSERT_EQ(boxes->asked().size(), 1u);
    // The expected text is built with FormatArea, so the test holds for whatever units are set; it
    // proves that the control's 20000 arrives unchanged, not how areas are written.
    EXPECT_EQ(boxes->asked()[0].prompt, "Area inside track: " + mapwright::FormatArea(20000));
}

} // namespace main_map_popups_test
