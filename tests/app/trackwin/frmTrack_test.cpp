// The per-file window against the recording control: opened from the file list's row menu and
// the map, filled from the control's events, its lists' sorting and menus, the editing commands
// with the calls they make, copies dragged between two windows, and the file's own tools.
#include "app/trackwin/frmTrack.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/list_rows.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/modal_answer.h"
#include "tests/app/support/popup_menu.h"
#include "tests/app/support/recording_control.h"
#include "tests/app/support/tab_click.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/files/layer_list.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/trackwin/track_windows.h"

namespace {

using apptest::bstr;
using apptest::callsTo;
using apptest::LoadedFiles;
using apptest::raise;
using apptest::RecordedCall;
using apptest::recordedCalls;
using apptest::reportFile;
using apptest::Summary;
using mapwright::frmMainForm;
using mapwright::frmTrackForm;
using mapwright::MenuId;
using mapwright::TrackWindows;

// Numbers handed to raise, which plays the control firing an event. The values sent with them are
// positional, so the order and variant types in the helpers below matter as much as the number.
constexpr int kReturnLayerProp = 11;
constexpr int kReturnTrackPoint = 17;
constexpr int kReturnWayPoint = 20;
constexpr int kRequestLayerPropAtPoint = 48;
constexpr int kReturnTracks = 49;
// The tab of the track points' list, counted from 0.
constexpr int kTrackPointsTab = 1;

// Plays one row of a track. Tracks and points in this event count from 1, while the calls the
// window makes count from 0: a row sent as track 2, point 5 is deleted as "1", "4". The pairs (-1,
// -1) and (-2, -2) are no rows but the start and end of a fill.
void sendPoint(int32_t track, int32_t point, double x = 8.5, double y = 47.25, double ele = 410,
    const std::string& time = "Sat Mar 15 10:20:30 2008")
{
    // An elevation of -1 and an empty time are the values the window shows as "No Elevation Data"
    // and "No Time Data".
    raise(kReturnTrackPoint,
        {com::Variant::fromI4(track), com::Variant::fromI4(point), com::Variant::fromR8(x), com::Variant::fromR8(y),
            com::Variant::fromR8(ele), com::Variant::fromI2(32), bstr(time), com::Variant::fromI2(255),
            com::Variant::fromI2(255), com::Variant::fromR8(-1), com::Variant::fromR4(-300)});
}

// Unlike points, waypoints are numbered from 0 in the event as well, so the number sent here is
// the one that comes back in deletePoint and copyWaypoint.
void sendWaypoint(int32_t number, const std::string& name, const std::string& url = "")
{
    raise(kReturnWayPoint,
        {com::Variant::fromI4(number), com::Variant::fromR8(8.5), com::Variant::fromR8(47.25), com::Variant::fromR8(-1),
            com::Variant::fromI2(32), bstr(name), bstr("cmt"), bstr("desc"), bstr("type"), bstr(url), bstr("link text"),
            bstr("Flag"), bstr("")});
}

// The number counts from 0 and is shown one higher: 0 gives "Track #1", and 1 gives the row key
// "a1" and the cell "2".
void sendTrack(const std::string& name, int32_t points, int16_t number)
{
    raise(kReturnTracks,
        {bstr(name), com::Variant::fromR8(1500), com::Variant::fromI4(points), com::Variant::fromI4(0xFF), bstr(""),
            com::Variant::fromR8(0), com::Variant::fromR8(0), com::Variant::fromR8(0), bstr(""),
            com::Variant::fromI2(number), com::Variant::fromI2(0), com::Variant::fromI2(0)});
}

// Returns a copy, so it can be applied to an element of a list that lives only as long as the
// expression.
std::vector<std::string> args(const RecordedCall& call) { return call.args; }

// The coordinate setting and the current window are globals shared by the whole test program. The
// fixture pins the first and resets both, so that a test does not depend on which one ran before
// it.
class PerFileWindow : public LoadedFiles {
protected:
    void SetUp() override
    {
        LoadedFiles::SetUp();
        savedCoordinateType = mapwright::CoordinateType;
        // Type 1 is the layout with latitude in the third column, where elevation sits at sub-item
        // 4. Type 0 shifts the later columns by one, so an inherited setting would move the cells
        // the tests read.
        mapwright::CoordinateType = 1;
    }
    void TearDown() override
    {
        mapwright::CoordinateType = savedCoordinateType;
        // -1 means that no window is current. A leftover index would send the next test's events
        // to a slot of the window registry that this test had filled.
        mapwright::CurrentTrackWindow = -1;
        LoadedFiles::TearDown();
    }

    // The file's window opened from the file list's row menu.
    frmTrackForm* openFromRowMenu(frmMainForm* form, const std::string& path)
    {
        // The menu entry takes no argument and acts on the selected file, so the key has to be set
        // before the click.
        mapwright::SelectedLayerKey = path;
        form->menus()[MenuId::mnuPropertiesSingle].Click();
        const int i = mapwright::FindTrackWindow(path);
        // The registry keeps hold of the window and the caller only borrows it; the pointer must
        // not be used once the window is closed. Null comes back when no window is registered for
        // the path or the slot holds another kind of form.
        return i < 0 ? nullptr : dynamic_cast<frmTrackForm*>(TrackWindows[static_cast<size_t>(i)].window.get());
    }
    static void selectRows(forms::ListView& list, std::initializer_list<int> rows)
    {
        // Clearing first makes the result exactly the given rows, whatever an earlier step left
        // selected. Rows count from 1, hence the inclusive bound.
        for (int i = 1; i <= list.ListItems.Count(); ++i)
            list.ListItems(i).Selected(false);
        for (int r : rows)
            list.ListItems(r).Selected(true);
    }
    // Reads one column from top to bottom in display order, which is how the sorting tests see the
    // result. Column 0 is the item's own text; the sub-items start at 1.
    static std::vector<std::string> column(forms::ListView& list, int subItem)
    {
        std::vector<std::string> cells;
        for (int i = 1; i <= list.ListItems.Count(); ++i)
            cells.push_back(subItem == 0 ? list.ListItems(i).Text() : list.ListItems(i).SubItems(subItem));
        return cells;
    }

    int16_t savedCoordinateType = 1;
};

TEST_F(PerFileWindow, FilesBelowEightThousandPointsFillAtOnceAndLargerOnesWait)
{
    frmMainForm* form = start();
    const struct {
        const char* path;
        int32_t points;
        bool fills;
    } cases[] = {{"/p/below.gpx", 7999, true}, {"/p/limit.gpx", 8000, false}};
    // The two cases sit on either side of the limit: 7999 points fill the table on opening, 8000
    // leave it empty with the button offering to fill it.
    for (const auto& c : cases) {
        Summary s;
        s.points = c.points;
        reportFile(c.path, s);
        // Reset after the file is reported and before the window opens, so that only the calls
        // made by opening are compared.
        apptest::resetRecordingControl();
        frmTrackForm* window = openFromRowMenu(form, c.path);
        ASSERT_NE(window, nullptr) << c.path;
        EXPECT_EQ(window->Caption(), c.path);
        EXPECT_EQ(window->lblPath.Caption(), c.path);
        EXPECT_EQ(window->lblName.Caption(), std::filesystem::path(c.path).stem().string());
        // Searching backwards from position 0 can match nowhere else, so a result of 0 means that
        // the caption starts with this text.
        EXPECT_EQ(window->lblStats.Caption().rfind(std::to_string(c.points) + " points, ", 0), 0u);
        EXPECT_EQ(window->StaticRightClick_Layer, c.path);
        // The first request is made for both files; a small file adds two more, the last with -1
        // in place of a single track's number. Only arguments are compared, so this fixes their
        // order but not which of the two members made which call.
        std::vector<std::vector<std::string>> expected = {{c.path, "0"}};
        if (c.fills)
            expected.insert(expected.end(), {{c.path, "0"}, {c.path, "-1"}});
        std::vector<std::vector<std::string>> asked;
        for (const RecordedCall& call : recordedCalls())
            if (call.member == "getLayerProps" || call.member == "GetTrack")
                asked.push_back(call.args);
        EXPECT_EQ(asked, expected) << c.path;
        EXPECT_EQ(window->cmdRefresh.Caption(), c.fills ? "Refresh" : "Show Points (Fill Table)");
        EXPECT_EQ(mapwright::CurrentTrackWindow, mapwright::FindTrackWindow(c.path));
    }

    // The rows of a whole 7,999-point track, between the control's two sentinels.
    frmTrackForm* below = openFromRowMenu(form, "/p/below.gpx");
    // Point events carry no file path, so their rows go to the window that this index names. The
    // 8,000-point file was opened last, so the index is set explicitly to the smaller one before
    // any row is sent.
    mapwright::CurrentTrackWindow = mapwright::FindTrackWindow("/p/below.gpx");
    // The opening sentinel hides the list for the length of the fill and the closing one shows it
    // again. Neither may add a row, which the count of exactly 7999 below confirms.
    sendPoint(-1, -1);
    EXPECT_FALSE(below->points.Visible());
    for (int32_t i = 1; i <= 7999; ++i)
        sendPoint(1, i);
    sendPoint(-2, -2);
    EXPECT_TRUE(below->points.Visible());
    EXPECT_EQ(below->points.ListItems.Count(), 7999);
    EXPECT_EQ(below->points.ListItems(7999).SubItems(1), "7999");

    // Asking again only raises the open window.
    apptest::resetRecordingControl();
    EXPECT_EQ(openFromRowMenu(form, "/p/below.gpx"), below);
    EXPECT_TRUE(recordedCalls().empty());
    EXPECT_EQ(mapwright::TrackWindowCount(), 2);
}

TEST_F(PerFileWindow, RowsAreWrittenInTheWindowsLayoutEvenAfterTheSettingChanged)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
    ASSERT_NE(window, nullptr);
    // Headers count from 1 and include the item's own text, so header 3 stands above sub-item 2.
    EXPECT_EQ(window->points.ColumnHeaders(3).Text(), "Latitude");
    // These two fields hold the sub-item positions of the elevation and of the waypoint's link,
    // which differ between coordinate layouts. Code reading those cells has to go through them and
    // not through fixed numbers.
    EXPECT_EQ(window->TPeleIndex, 4);
    EXPECT_EQ(window->WPurlIndex, 7);
    sendPoint(1, 1);
    sendPoint(1, 2, 8.5, 47.25, -1, "");
    EXPECT_EQ(window->points.ListItems(2).SubItems(4), "No Elevation Data");
    EXPECT_EQ(window->points.ListItems(2).SubItems(5), "No Time Data");
    EXPECT_EQ(window->points.ListItems(2).SubItems(6), "No Data");

    // The setting turns to UTM: the next rows carry eastings, and the columns follow them.
    mapwright::CoordinateType = 0;
    // Two rows in the old layout are in the list at this point. The first row after the change has
    // to clear them and rebuild the columns before it is added, hence a count of 1 and not 3.
    sendPoint(1, 1, 512345.678, 5234567.891);
    ASSERT_EQ(window->points.ListItems.Count(), 1) << "rows of the other layout are not mixed in";
    EXPECT_EQ(window->points.ColumnHeaders(3).Text(), "Easting");
    EXPECT_EQ(window->points.ListItems(1).SubItems(2), forms::Format(512345.678, "0######.00"));
    // 512345.678 is padded to seven whole digits, "0512345". Comparing just those leaves the
    // decimal sign and the rounding out of the check.
    EXPECT_EQ(window->points.ListItems(1).SubItems(2).substr(0, 7), "0512345");
    EXPECT_EQ(window->points.ListItems(1).SubItems(3).substr(0, 7), "5234567");
    // The sixth value of the event gets a column of its own in this layout. That is what pushes
    // elevation from 4 to 5 and the waypoint link from 7 to 8.
    EXPECT_EQ(window->points.ListItems(1).SubItems(4), "32");
    EXPECT_EQ(window->TPeleIndex, 5);
    sendWaypoint(0, "Summit", "http://127.0.0.1/summit");
    EXPECT_EQ(window->WPurlIndex, 8);
    EXPECT_EQ(window->wpoints.ListItems(1).SubItems(8), "http://127.0.0.1/summit");
    EXPECT_EQ(window->wpoints.ListItems(1).SubItems(4), "No Data");
}

// A point row's texts are made when the list first shows it, yet they read as the row was filled.
TEST_F(PerFileWindow, PointRowsShownLaterKeepTheUnitsAndCoordinatesOfTheirFill)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
    ASSERT_NE(window, nullptr);
    // The fixture restores the coordinate type but not the units, so this test keeps the old value
    // itself.
    const int16_t units = mapwright::Units;
    // The row arrives under one pair of settings and is read under another. Text made from the
    // settings in force at reading time would fail, so the row has to remember those of its fill.
    mapwright::Units = 1;
    mapwright::CoordinateType = 4;
    sendPoint(1, 1, 8.5, 47.25, 100, "");
    mapwright::Units = 0;
    mapwright::CoordinateType = 1;
    // Read as the list paints it, before the row is ever made an item.
    EXPECT_EQ(window->points.CellText(1, 4), "100 m ");
    EXPECT_EQ(window->points.CellText(1, 2), "47.25000");
    EXPECT_EQ(window->points.ListItems(1).SubItems(4), "100 m ");
    EXPECT_EQ(mapwright::Units, 0) << "the settings are the user's again afterwards";
    EXPECT_EQ(mapwright::CoordinateType, 1);
    // The checks since the value was saved are non-fatal ones, so this line is reached even if one
    // fails. An ASSERT among them would return early and leave the changed units to later tests.
    mapwright::Units = units;
}

TEST_F(PerFileWindow, TrackRowsInformationTextsAndSortingByTypedColumns)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
    ASSERT_NE(window, nullptr);
    // The eight texts go to the window's boxes in order: the fourth ends up in Text4 and the
    // eighth in Text8.
    raise(kReturnLayerProp,
        {bstr("n"), bstr("d"), bstr("au"), bstr("e@x"), bstr("http://127.0.0.1/"), bstr("u"), bstr("t"), bstr("k")});
    EXPECT_EQ(window->Text4.Text(), "e@x");
    EXPECT_EQ(window->Text8.Text(), "k");
    sendTrack("Morning", 120, 0);
    sendTrack("Evening", 30, 1);
    // The label stays with the first track although a second has arrived since.
    EXPECT_EQ(window->tracknamelbl.Caption(), "Track #1 - Morning");
    EXPECT_EQ(window->tracks.ListItems(2).Key(), "a1");
    EXPECT_EQ(column(window->tracks, 3), (std::vector<std::string>{"1", "2"}));

    // Chosen so that the two orders differ: sorted as text these would read 10, 2, 9.
    for (int32_t track : {9, 10, 2})
        sendPoint(track, 1);
    forms::ColumnHeader& trackColumn = window->points.ColumnHeaders(1);
    window->points_ColumnClick(trackColumn);
    EXPECT_EQ(column(window->points, 0), (std::vector<std::string>{"2", "9", "10"})) << "by number, not text";
    // A second click on the same header reverses the order. Clicking another header in between
    // makes the next click here ascending again, as the last check shows.
    window->points_ColumnClick(trackColumn);
    EXPECT_EQ(column(window->points, 0), (std::vector<std::string>{"10", "9", "2"}));
    window->points_ColumnClick(window->points.ColumnHeaders(2));
    window->points_ColumnClick(trackColumn);
    EXPECT_EQ(column(window->points, 0), (std::vector<std::string>{"2", "9", "10"})) << "another column resets";
}

TEST_F(PerFileWindow, ThreeSelectedPointsGiveThreeFlagsAndTheClosingCallAndNoRefill)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
    ASSERT_NE(window, nullptr);
    for (int32_t i = 1; i <= 5; ++i)
        sendPoint(2, i);
    // The key press below reaches the list through the window's focus, so the window has to be
    // active before the rows are clicked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    apptest::clickTab(window->TabStrip1, kTrackPointsTab);
    ASSERT_TRUE(window->points.view()->isVisible());
    apptest::clickRow(window->points, 1);
    // The plain click above starts a new selection; Control adds to it without dropping the
    // earlier rows.
    apptest::clickRow(window->points, 3, Qt::ControlModifier);
    apptest::clickRow(window->points, 5, Qt::ControlModifier);
    apptest::resetRecordingControl();
    // The key goes to the window, which hands it to the control with the focus.
    QTest::keyClick(window->window()->windowHandle(), Qt::Key_Delete);

    std::vector<std::vector<std::string>> deletes;
    for (const RecordedCall& call : callsTo("deletePoint"))
        deletes.push_back(args(call));
    // Rows 1, 3 and 5 of track 2 become points 0, 2 and 4 of track 1, sent from the highest down.
    // The last call, with 0 and -1, names no point and closes the batch.
    EXPECT_EQ(deletes,
        (std::vector<std::vector<std::string>>{
            {"/p/a.gpx", "1", "4"}, {"/p/a.gpx", "1", "2"}, {"/p/a.gpx", "1", "0"}, {"/p/a.gpx", "0", "-1"}}));
    // No list is asked for: a fill would compact the file, and Undo could bring the points back
    // no more. The rows go.
    EXPECT_TRUE(callsTo("getLayerProps").empty());
    EXPECT_TRUE(callsTo("GetTrack").empty());
    EXPECT_EQ(window->points.ListItems.Count(), 2);
    // The list has to accept input again once the deletion is over.
    EXPECT_TRUE(window->points.Enabled());
}

// A deletion flags its objects and takes their rows out; the lists are asked for again only before
// the window next names rows to the control (Refresh here), since a fill compacts the file and
// Undo could bring nothing back after it.
TEST_F(PerFileWindow, DeletedWaypointsAndTracksAreSentAndTheirRowsGo)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
    ASSERT_NE(window, nullptr);
    // The recording control answers a request for the lists with no rows, so the test plays them
    // itself, here and again after the refresh.
    const auto fillRows = [] {
        for (int16_t t = 0; t < 3; ++t)
            sendTrack("T" + std::to_string(t), 10, t);
        sendWaypoint(0, "A");
        sendWaypoint(1, "B");
    };
    // Writes each call as its name and the arguments after the path, a third one only where there
    // is one. The second is read unchecked, so each call recorded since the reset must have at
    // least two.
    const auto sent = [] {
        std::vector<std::string> calls;
        for (const RecordedCall& call : recordedCalls())
            calls.push_back(call.member + "(" + call.args[1] + (call.args.size() > 2 ? "," + call.args[2] : "") + ")");
        return calls;
    };
    fillRows();
    selectRows(window->tracks, {1, 3});
    apptest::resetRecordingControl();
    window->mnuDeleteTrack_Click();
    // A track is deleted by sending its number plus one, negated, so that track 0 can be told
    // apart from no sign at all: rows 1 and 3 hold numbers 0 and 2, giving -1 and -3. The higher
    // one goes first.
    EXPECT_EQ(sent(), (std::vector<std::string>{"requestEditTrack(-3)", "requestEditTrack(-1)"}));
    EXPECT_EQ(window->tracks.ListItems.Count(), 1);

    window->cmdRefresh_Click();
    EXPECT_EQ(callsTo("getLayerProps").size(), 2u) << "brought in step, then refreshed";
    fillRows();
    selectRows(window->wpoints, {2});
    apptest::resetRecordingControl();
    window->mnuDelWp_Click();
    // A waypoint is deleted through the same call as a point, with -1 in the track's place and the
    // waypoint's own number after it. The closing call is the same as for points.
    EXPECT_EQ(sent(), (std::vector<std::string>{"deletePoint(-1,1)", "deletePoint(0,-1)"}));
    EXPECT_EQ(window->wpoints.ListItems.Count(), 1);
    EXPECT_EQ(window->points.ListItems.Count(), 0);
}

TEST_F(PerFileWindow, TwoWaypointsDraggedToAnotherWindowAreCopiedOneCallEach)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    reportFile("/p/b.gpx");
    frmTrackForm* a = openFromRowMenu(form, "/p/a.gpx");
    // Sent before the second window opens, while the first is still current; afterwards the rows
    // would land in the other window.
    for (int32_t i = 0; i < 3; ++i)
        sendWaypoint(i, "W" + std::to_string(i));
    frmTrackForm* b = openFromRowMenu(form, "/p/b.gpx");
    ASSERT_TRUE(a && b);
    for (frmTrackForm* w : {a, b}) {
        w->Show();
        w->TabStrip1.SelectedItem(w->TabStrip1.Tabs(3));
    }
    selectRows(a->wpoints, {1, 3});

    // Plays a drag arriving and being released over the waypoint list, and returns the action the
    // drop event ends with. The events go to the viewport, since that is the widget on which a Qt
    // item view receives them. The mime data stays the caller's, so one object can be dropped
    // twice.
    auto drop = [](frmTrackForm* onto, QMimeData* mime) {
        QWidget* site = onto->wpoints.view()->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(site, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(site, &dropped);
        return dropped.dropAction();
    };
    // mimeData creates a new object that the caller owns, hence the unique_ptr. It is taken from
    // the view's real selection, so the model's own encoding of the rows is part of what is
    // tested.
    std::unique_ptr<QMimeData> rows(
        a->wpoints.view()->model()->mimeData(a->wpoints.view()->selectionModel()->selectedRows()));
    apptest::resetRecordingControl();
    EXPECT_EQ(drop(b, rows.get()), Qt::CopyAction);
    std::vector<std::vector<std::string>> copies;
    for (const RecordedCall& call : callsTo("copyWaypoint"))
        copies.push_back(args(call));
    // Each call names the source file, the target file and the waypoint's number. Rows 1 and 3 are
    // numbers 0 and 2; the unselected row 2 must not appear.
    EXPECT_EQ(
        copies, (std::vector<std::vector<std::string>>{{"/p/a.gpx", "/p/b.gpx", "0"}, {"/p/a.gpx", "/p/b.gpx", "2"}}));
    EXPECT_EQ(mapwright::CurrentTrackWindow, mapwright::FindTrackWindow("/p/b.gpx"));

    // Back onto its own list, or text from elsewhere: nothing is copied.
    apptest::resetRecordingControl();
    drop(a, rows.get());
    QMimeData text;
    text.setText("copy");
    drop(b, &text);
    EXPECT_TRUE(callsTo("copyWaypoint").empty());
}

TEST_F(PerFileWindow, ACancelledColourDialogLeavesTheChosenColourToBeSent)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    // Each case lists the answers to successive dialogs, where nullopt is Cancel. With no dialog
    // nothing is sent; green followed by Cancel sends green; green followed by the original 0xFF
    // sends nothing, so it is the final colour that counts and not whether a dialog was used.
    const struct {
        std::vector<std::optional<uint32_t>> choices;
        bool sends;
        uint32_t shown;
    } cases[] = {
        {{}, false, 0xFF},
        {{0x00FF00u, std::nullopt}, true, 0x00FF00u},
        {{0x00FF00u, 0xFFu}, false, 0xFFu},
    };
    for (const auto& c : cases) {
        frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
        ASSERT_NE(window, nullptr);
        window->Text1.Text("New name");
        for (const auto& choice : c.choices) {
            // The answer is queued before the click because the dialog takes it while the click is
            // being handled.
            dialogs->colors.push_back(choice);
            testinput::click(window->picColor, window->picColor.widget()->rect().center());
        }
        apptest::resetRecordingControl();
        window->cmdOK_Click();
        std::vector<std::string> members;
        for (const RecordedCall& call : recordedCalls())
            members.push_back(call.member);
        if (c.sends) {
            ASSERT_FALSE(callsTo("setColor").empty());
            // Arguments are recorded as decimal text, so 0x00FF00 is compared as "65280".
            EXPECT_EQ(args(callsTo("setColor")[0])[1], std::to_string(c.shown));
        } else {
            EXPECT_TRUE(callsTo("setColor").empty());
        }
        ASSERT_EQ(callsTo("setLayerProps").size(), 1u);
        EXPECT_EQ(args(callsTo("setLayerProps")[0])[0], "New name");
        EXPECT_EQ(args(callsTo("setLayerProps")[0])[8], "/p/a.gpx");
        EXPECT_EQ(mapwright::FindTrackWindow("/p/a.gpx"), -1) << "OK closes";
        // The second argument tells the uses of this call apart: closing the window sends "3",
        // while the button that starts an assignment sends "1".
        ASSERT_FALSE(callsTo("requestClimbingStats").empty()) << "closing stops an elevation assignment";
        EXPECT_EQ(args(callsTo("requestClimbingStats")[0])[1], "3");
    }
}

// Qt's own colour dialog opens at the file's colour (not at black); a chosen colour replaces the
// swatch's and Cancel keeps it.
TEST_F(PerFileWindow, TheColourDialogOpensAtTheFilesColour)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    constexpr uint32_t kFileColour = 0xFF;
    const QColor kGreen(0, 200, 0);
    const struct {
        const char* name;
        bool accept;
        uint32_t kept;
    } cases[] = {{"cancelled", false, kFileColour}, {"chosen", true, forms::FromQColor(kGreen)}};
    // Without the scripted service the window falls back to Qt's own dialog, which is the one
    // under test here. The service is put back at the end.
    forms::SetDialogService(nullptr);
    for (const auto& c : cases) {
        frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
        ASSERT_NE(window, nullptr) << c.name;
        ASSERT_EQ(window->picColor.BackColor(), kFileColour) << c.name;
        QColor opened;
        // Set up before the click, since the dialog has to be answered while the click is still
        // waiting for it. The colour found in the dialog on opening is written to the variable
        // passed in.
        const auto answer = apptest::answerColourDialog(opened, c.accept ? std::optional(kGreen) : std::nullopt);
        testinput::click(window->picColor, window->picColor.widget()->rect().center());
        EXPECT_TRUE(answer->answered()) << c.name;
        EXPECT_EQ(forms::FromQColor(opened), kFileColour) << c.name;
        EXPECT_EQ(window->picColor.BackColor(), c.kept) << c.name;
        // Closing the window discards its swatch colour, so the next case starts again from the
        // file's own.
        forms::Unload(*window);
    }
    forms::SetDialogService(dialogs);
}

// Notes what would have been opened and reports success, so that no browser or viewer starts
// during the test.
class RecordingLauncher : public forms::ShellLauncher {
public:
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url.toString().toStdString());
        return true;
    }
    bool run(const std::vector<std::string>& argv, bool) override
    {
        // The last argument is the thing to open; the list must not be empty.
        opened.push_back(argv.back());
        return true;
    }
    std::vector<std::string> opened;
};

TEST_F(PerFileWindow, LinksOpenOnlyAsWebAddressesOrExistingPictures)
{
    const std::string picture = dir.file("summit.jpg");
    testing_support::writeFile(picture, "\xFF\xD8\xFF");
    // The refused links each fail in a different way: a picture name without a file, a path that
    // is not a picture, a scheme other than http or https, and no text at all.
    const struct {
        std::string link;
        bool opens;
    } cases[] = {{"http://127.0.0.1/summit", true}, {"https://127.0.0.1/a?b=c", true}, {picture, true},
        {dir.file("missing.jpg"), false}, {"/etc/passwd", false}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}, {"", false}, {"ftp://127.0.0.1/x", false}};
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
    ASSERT_NE(window, nullptr);
    int32_t n = 0;
    for (const auto& c : cases) {
        auto launcher = std::make_shared<RecordingLauncher>();
        forms::SetShellLauncher(launcher);
        window->Text5.Text(c.link);
        // The link is tried by both routes, the file's own link box and the menu of a waypoint, so
        // an accepted link is opened twice and a refused one not at all.
        window->cmdGotoURL_Click();
        sendWaypoint(n, "W", c.link);
        // Waypoints pile up from case to case, so the one just sent is the last row.
        selectRows(window->wpoints, {window->wpoints.ListItems.Count()});
        window->mnuGotoURL_Click();
        // Detached before the check; the shared pointer held here keeps the recorded list
        // readable.
        forms::SetShellLauncher(nullptr);
        EXPECT_EQ(launcher->opened.size(), c.opens ? 2u : 0u) << c.link;
        ++n;
    }
}

TEST_F(PerFileWindow, RefreshOnTheWayPointsTabAsksOnceAboutALargeFile)
{
    frmMainForm* form = start();
    Summary s;
    // Below the 8,000 limit for filling on opening, yet enough for Refresh on this tab to ask
    // first.
    s.points = 5000;
    reportFile("/p/big.gpx", s);
    frmTrackForm* window = openFromRowMenu(form, "/p/big.gpx");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->cmdRefresh.Visible());
    window->TabStrip1.SelectedItem(window->TabStrip1.Tabs(3));
    EXPECT_TRUE(window->cmdRefresh.Visible());
    // The frame of the chosen tab is moved into view, and the others are pushed past the left edge
    // instead of being hidden.
    EXPECT_EQ(window->PicFrame2.Left(), 240);
    EXPECT_LT(window->PicFrame0.Left(), 0);
    // One answer for two refreshes: the first question sets warned, which keeps the second refresh
    // from asking again. Both still request the points, hence two GetTrack calls.
    boxes->answer(forms::vbYes);
    apptest::resetRecordingControl();
    window->cmdRefresh_Click();
    window->cmdRefresh_Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, mapwright::kLargeTableQuestion);
    EXPECT_EQ(callsTo("GetTrack").size(), 2u);
    EXPECT_EQ(window->warned, -1);
}

TEST_F(PerFileWindow, AClickedTrackPointOpensTheWindowOnItsTrackAndSelectsIt)
{
    start();
    reportFile("/p/a.gpx");
    apptest::resetRecordingControl();
    // The event counts from 0, so this is the second track and its sixth point.
    raise(kRequestLayerPropAtPoint, {bstr("/p/a.gpx"), com::Variant::fromI4(1), com::Variant::fromI4(5)});
    const int i = mapwright::FindTrackWindow("/p/a.gpx");
    ASSERT_GE(i, 0);
    auto* window = dynamic_cast<frmTrackForm*>(TrackWindows[static_cast<size_t>(i)].window.get());
    ASSERT_NE(window, nullptr);
    std::vector<std::string> asked;
    for (const RecordedCall& call : recordedCalls())
        if (call.member == "getLayerProps" || call.member == "GetTrack")
            asked.push_back(call.member + " " + call.args[1]);
    EXPECT_EQ(asked, (std::vector<std::string>{"getLayerProps 0", "GetTrack 1"})) << "that track only";
    EXPECT_EQ(window->TabStrip1.SelectedItem()->Key(), "Points");

    for (int32_t p = 1; p <= 8; ++p)
        sendPoint(2, p);
    // The window is open and filled by now, so the same request has a row to select. Index 5 is
    // the point sent as 6, which is row 6.
    raise(kRequestLayerPropAtPoint, {bstr("/p/a.gpx"), com::Variant::fromI4(1), com::Variant::fromI4(5)});
    std::vector<int> selected;
    for (int r = 1; r <= window->points.ListItems.Count(); ++r)
        if (window->points.ListItems(r).Selected())
            selected.push_back(r);
    EXPECT_EQ(selected, std::vector<int>{6});
}

// The waypoint menu acts on the row right-clicked, whatever other rows share its name: outside the
// selection it becomes the selection, inside a selection of several it keeps them all (and then
// edits none).
TEST_F(PerFileWindow, TheWaypointMenuSelectsTheRowRightClickedWhateverItsName)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
    ASSERT_NE(window, nullptr);
    sendWaypoint(0, "Hut");
    sendWaypoint(1, "Hut");
    sendWaypoint(2, "Lake");
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    apptest::clickTab(window->TabStrip1, 2);
    // Right-clicks a row and tells whether the menu that appeared offers editing, which depends on
    // the selection as it stands after the click.
    const auto rightClick = [&](int row) {
        const std::vector<std::string> menu = apptest::menuShownFor([&] {
            testinput::click(
                window->wpoints.view()->viewport(), apptest::rowPlace(window->wpoints, row), Qt::RightButton);
        });
        return std::find(menu.begin(), menu.end(), "Edit Waypoint") != menu.end();
    };
    const struct {
        std::vector<int> selected;
        int rightClicked;
        std::vector<int> selectedAfter;
        bool editable;
    } cases[] = {
        {{1}, 2, {2}, true},
        {{1, 2}, 1, {1, 2}, false},
        {{1, 2}, 3, {3}, true},
        {{3}, 3, {3}, true},
    };
    for (const auto& c : cases) {
        // A plain click first, so that the selection left by the previous case is dropped.
        apptest::clickRow(window->wpoints, c.selected.front());
        for (size_t i = 1; i < c.selected.size(); ++i)
            apptest::clickRow(window->wpoints, c.selected[i], Qt::ControlModifier);
        ASSERT_EQ(window->wpoints.SelectedIndexes(), c.selected);
        EXPECT_EQ(rightClick(c.rightClicked), c.editable) << "right-clicked row " << c.rightClicked;
        EXPECT_EQ(window->wpoints.SelectedIndexes(), c.selectedAfter) << "right-clicked row " << c.rightClicked;
    }
    EXPECT_FALSE(window->prepareWaypointMenu(nullptr)) << "no menu over the empty part";
}

TEST_F(PerFileWindow, TheMapMenusOpenTheRightClickedFilesWindow)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    // The map's menus take their file from this global, where the file list's menu uses
    // SelectedLayerKey.
    mapwright::RightClickLayer = "/p/a.gpx";
    for (MenuId entry : {MenuId::mnuName, MenuId::mnuLayer, MenuId::mnuName2, MenuId::mnuLayer2}) {
        form->menus()[entry].Click();
        EXPECT_GE(mapwright::FindTrackWindow("/p/a.gpx"), 0);
        // The first entry opens the window and the other three have to find it again, so the count
        // stays at 1.
        EXPECT_EQ(mapwright::TrackWindowCount(), 1);
    }
}

TEST_F(PerFileWindow, TheFilesToolsSendTheirCommandsAndAFailedAssignmentIsReported)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
    ASSERT_NE(window, nullptr);
    const struct {
        forms::CommandButton* button;
        const char* command;
    } tools[] = {{&window->cmd_strip, "1"}, {&window->Command1, "2"}, {&window->cmdSmooth, "201"}};
    for (const auto& tool : tools) {
        apptest::resetRecordingControl();
        tool.button->Click();
        ASSERT_EQ(callsTo("cmdDebug").size(), 1u) << tool.command;
        EXPECT_EQ(args(callsTo("cmdDebug")[0]), (std::vector<std::string>{tool.command, "/p/a.gpx", "", "0", "0"}));
    }
    EXPECT_TRUE(boxes->asked().empty());

    // Three answers from the control must bring one message between them, which is why the boxes
    // are counted after the loop and not inside it.
    for (double result : {0.0, -2.0, -1.0}) {
        apptest::resetRecordingControl();
        apptest::scriptAnswer("requestClimbingStats", result);
        window->cmd_addelevation.Click();
        ASSERT_EQ(callsTo("requestClimbingStats").size(), 1u);
        EXPECT_EQ(args(callsTo("requestClimbingStats")[0])[1], "1");
        // The button has to be usable again after each answer, the failed one included.
        EXPECT_TRUE(window->cmd_addelevation.Enabled());
    }
    ASSERT_EQ(boxes->asked().size(), 1u) << "only the failure is reported";
    EXPECT_EQ(boxes->asked()[0].prompt, "Error assigning new elevations to tracks");
}

TEST_F(PerFileWindow, RefreshOnTheTrackPointsTabShowsTheFirstTrackAndLargeTracksAsk)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    frmTrackForm* window = openFromRowMenu(form, "/p/a.gpx");
    ASSERT_NE(window, nullptr);
    window->TabStrip1.SelectedItem(window->TabStrip1.Tabs(2));
    apptest::resetRecordingControl();
    window->cmdRefresh_Click();
    // The recording control sends no rows: the track list stays empty and no track is asked for.
    EXPECT_TRUE(callsTo("GetTrack").empty());
    sendTrack("Big", 8000, 0);
    sendTrack("Small", 7999, 1);
    // 8000 is the first size that asks, the same limit as for filling on opening. The second
    // track, with 7999, goes through without a question, so the count of boxes stays at 1.
    window->tracks.ListItems(1).Selected(true);
    boxes->answer(forms::vbNo);
    window->mnuShowPoints_Click();
    EXPECT_EQ(boxes->asked().size(), 1u);
    EXPECT_TRUE(callsTo("GetTrack").empty()) << "No skips the large track";
    window->tracks.ListItems(1).Selected(false);
    window->tracks.ListItems(2).Selected(true);
    window->mnuShowPoints_Click();
    EXPECT_EQ(boxes->asked().size(), 1u);
    ASSERT_EQ(callsTo("GetTrack").size(), 1u);
    // The row's number goes out counted from 0, while the label below shows it counted from 1.
    EXPECT_EQ(args(callsTo("GetTrack")[0]), (std::vector<std::string>{"/p/a.gpx", "1"}));
    EXPECT_EQ(window->tracknamelbl.Caption(), "Track #2 - Small");
}

TEST_F(PerFileWindow, RefreshInTheOlderOfTwoWindowsFillsThatWindow)
{
    frmMainForm* form = start();
    reportFile("/p/a.gpx");
    reportFile("/p/b.gpx");
    frmTrackForm* older = openFromRowMenu(form, "/p/a.gpx");
    frmTrackForm* newer = openFromRowMenu(form, "/p/b.gpx");
    ASSERT_TRUE(older && newer);
    EXPECT_EQ(mapwright::CurrentTrackWindow, mapwright::FindTrackWindow("/p/b.gpx"));
    // The window has to make itself current before it asks: the answers carry no path and would
    // otherwise fill the newer window.
    older->cmdRefresh_Click();
    EXPECT_EQ(mapwright::CurrentTrackWindow, mapwright::FindTrackWindow("/p/a.gpx"));
    raise(kReturnLayerProp, {bstr("Older"), bstr(""), bstr(""), bstr(""), bstr(""), bstr(""), bstr(""), bstr("")});
    sendTrack("Older track", 5, 0);
    EXPECT_EQ(older->Text1.Text(), "Older");
    EXPECT_EQ(older->tracks.ListItems.Count(), 1);
    EXPECT_EQ(newer->Text1.Text(), "");
    EXPECT_EQ(newer->tracks.ListItems.Count(), 0);

    // Closed, the window leaves the registry; the next request opens a new one.
    forms::Unload(*older);
    EXPECT_EQ(mapwright::FindTrackWindow("/p/a.gpx"), -1);
    // The newer window is still open but does not become current in its place.
    EXPECT_EQ(mapwright::CurrentTrackWindow, -1);
    frmTrackForm* reopened = openFromRowMenu(form, "/p/a.gpx");
    ASSERT_NE(reopened, nullptr);
    // The new window starts blank; the name the closed one received is not carried over.
    EXPECT_EQ(reopened->Text1.Text(), "");
}

} // namespace
