// What the per-file window's three lists do on their own: Show Points, sorting by a column with
// the comparison its caption calls for, centring the map on rows, keys, and the right button's
// menus.
#include <optional>
#include <string>
#include <utility>

#include "app/shell/control_call.h"
#include "app/text/form_helpers.h"
#include "app/text/list_sort.h"
#include "app/trackwin/frmTrack.h"
#include "app/trackwin/track_calls.h"

namespace mapwright {
namespace {

constexpr int kDeleteKey = 46;
constexpr int kAKey = 65;

enum ListKind { kTrackList, kPointList, kWaypointList };

// How a column of one list compares its cells.
enum class SortKind { Text, Number, Date, Coordinate, UnitValue };
// The suffix length is passed on only for UnitValue; the other kinds ignore it.
struct ColumnSort {
    SortKind kind = SortKind::Text;
    int suffixLength = 0;
};

// Captions are compared exactly, so a renamed column silently falls back to text sorting unless
// its name is changed here too. The track list is settled first and never reaches the captions
// shared by the other two: "Elevation" gives a unit value with suffix 3 for points and waypoints,
// but plain text for tracks.
ColumnSort sortOfColumn(int listKind, const std::string& caption)
{
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (caption == n)
                return true;
        return false;
    };
    if (listKind == kTrackList) {
        if (caption == "Track #")
            return {SortKind::UnitValue, 0};
        if (caption == "Num Points")
            return {SortKind::Number, 0};
        if (caption == "Length")
            return {SortKind::UnitValue, 3};
        return {};
    }
    if (is({"Latitude", "Longitude"}))
        return {SortKind::Coordinate, 0};
    if (is({"Easting", "Northing", "Zone"}) || (listKind == kPointList && caption == "Pt#"))
        return {SortKind::Number, 0};
    if (caption == "Time")
        return {SortKind::Date, 0};
    if (caption == "Elevation")
        return {SortKind::UnitValue, 3};
    if (listKind == kPointList) {
        if (caption == "Track#")
            return {SortKind::UnitValue, 0};
        if (is({"Heart Rate", "Cadence"}))
            return {SortKind::UnitValue, 4};
        if (is({"Power", "Temperature"}))
            return {SortKind::UnitValue, 2};
    }
    return {};
}

int selectedCount(forms::ListView& list) { return static_cast<int>(list.SelectedIndexes().size()); }

void selectAll(forms::ListView& list)
{
    for (int i = 1; i <= list.ListItems.Count(); ++i)
        list.ListItems(i).Selected(true);
}

} // namespace

// Rows are taken from the bottom up and each fill replaces the one before, so with several tracks
// selected the topmost one is left showing. The row keys are only valid as track numbers once the
// rows are in step.
void frmTrackForm::mnuShowPoints_Click()
{
    bringRowsInStep();
    for (int i = tracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = tracks.ListItems(i);
        if (!row.Selected())
            continue;
        const int32_t index = RowKeyIndex(row);
        if (index < 0)
            continue;
        const long count = std::atol(row.SubItems(2).c_str());
        // The question may change warned, so the second test reads it afresh: a large track is
        // skipped only while warned is still 0. Once it is not 0, large tracks are filled without
        // asking.
        if (count >= kLargeTrackPoints && warned == 0)
            askLargeTable();
        if (count >= kLargeTrackPoints && warned == 0)
            continue;
        tracknamelbl.Caption("Track #" + std::to_string(index + 1) + " - " + row.Text());
        refillShownPoints(index);
        // The user may have closed the window during the fill, so the track list must not be read
        // further.
        if (!IsLoaded())
            return;
    }
}

// Safe to call while a fill is running, for instance from a pause in it: the track is then only
// noted, and the loop in runPointFills takes it up when the present request returns. Only the
// latest wish is kept, so asking for track 3 and then 5 during a fill goes on to 5 alone.
void frmTrackForm::refillShownPoints(int32_t track)
{
    emptyPointList();
    shownTrack_ = track;
    if (askedFill_.running)
        askedFill_.next = track;
    else
        runPointFills(track);
}

// Reads the count from the track's row, not from the control, and gives 0 when the track has no
// row.
int32_t frmTrackForm::trackPointCount(int32_t track) const
{
    const forms::ListItem* row = tracks.ListItems.Find("a" + std::to_string(track));
    return row ? static_cast<int32_t>(std::atol(row->SubItems(2).c_str())) : 0;
}

void frmTrackForm::runPointFills(int32_t track)
{
    // The window outlives its fill even when the user closes it in a pause.
    forms::BusyScope busy;
    askedFill_.running = true;
    // Resets the state on every way out, exceptions included. If running stayed true, later calls
    // of refillShownPoints would only note their track and nothing would be filled.
    struct Ended {
        AskedFill& fill;
        ~Ended()
        {
            fill.running = false;
            fill.next.reset();
        }
    } ended{askedFill_};
    // The exchange takes the noted track and clears it in one step, so each request is filled
    // once. The loop ends when none is waiting or the window has been closed.
    for (std::optional<int32_t> asked = track; asked && IsLoaded(); asked = std::exchange(askedFill_.next, {})) {
        const int32_t count = trackPointCount(*asked);
        // The track's points arrive one by one: their room is made once.
        pointRows_.reserve(count);
        points.ReserveRows(count);
        askedFill_.rowsWelcome = true;
        askedFill_.pace.start(count >= kLargeTrackPoints);
        points.Visible(false);
        // Repeated for every pass, since a pause in the previous one may have made another window
        // the target, and the rows arrive inside the request below.
        makeCurrentTarget();
        RequestTrackRows(fileArgument(), *asked);
        // Rows still collected but not yet listed are added here, unless the flag was cleared
        // during the request because they are no longer wanted.
        if (askedFill_.rowsWelcome)
            listNewPointRows();
        points.Visible(true);
    }
}

// A click on the column sorted last flips the order, and any other column starts ascending. From
// column 2 ascending, a second click on it gives descending, and a click on column 3 then gives
// ascending. Each list passes its own state, so the lists do not affect one another.
void frmTrackForm::sortList(forms::ListView& list, SortState& state, forms::ColumnHeader& column, int listKind)
{
    const int position = column.SubItemIndex();
    if (state.column == position)
        state.order = state.order == forms::lvwDescending ? forms::lvwAscending : forms::lvwDescending;
    else
        state = {position, forms::lvwAscending};
    const ColumnSort sort = sortOfColumn(listKind, column.Text());
    switch (sort.kind) {
    case SortKind::Number: SortListByNumber(list, position, state.order); break;
    case SortKind::Date: SortListByDate(list, position, state.order); break;
    case SortKind::Coordinate: SortListByCoordinate(list, position, state.order); break;
    case SortKind::UnitValue: SortListByUnitValue(list, position, state.order, sort.suffixLength); break;
    case SortKind::Text:
        list.SortKey(position);
        list.SortOrder(state.order);
        // Switching Sorted on sorts by the key and order just set; switching it off again keeps
        // that arrangement without holding later rows to it.
        list.Sorted(true);
        list.Sorted(false);
        break;
    }
}

void frmTrackForm::tracks_ColumnClick(forms::ColumnHeader& column) { sortList(tracks, trackSort_, column, kTrackList); }

void frmTrackForm::points_ColumnClick(forms::ColumnHeader& column) { sortList(points, pointSort_, column, kPointList); }

void frmTrackForm::wpoints_ColumnClick(forms::ColumnHeader& column)
{
    sortList(wpoints, waypointSort_, column, kWaypointList);
}

void frmTrackForm::tracks_DblClick()
{
    // Must come before the keys are read: after a deletion the rows still carry the old numbers,
    // and the map would centre on another track.
    bringRowsInStep();
    for (int i = 1; i <= tracks.ListItems.Count(); ++i) {
        forms::ListItem& row = tracks.ListItems(i);
        if (row.Selected() && RowKeyIndex(row) >= 0)
            CentreMapOnPoint(fileArgument(), RowKeyIndex(row), kWholeTrack);
    }
}

void frmTrackForm::points_DblClick()
{
    bringRowsInStep();
    // The selection is read after the rows are brought in step, as that may rebuild the list. The
    // cells count from 1 and the control from 0, so a row showing 3 and 12 is sent as track 2,
    // point 11.
    for (int i : points.SelectedIndexes()) {
        const auto track = static_cast<int32_t>(std::atol(points.CellText(i, 0).c_str()) - 1);
        const auto point = static_cast<int32_t>(std::atol(points.CellText(i, 1).c_str()) - 1);
        CentreMapOnPoint(fileArgument(), track, point);
    }
}

void frmTrackForm::wpoints_DblClick()
{
    bringRowsInStep();
    for (int i = 1; i <= wpoints.ListItems.Count(); ++i) {
        forms::ListItem& row = wpoints.ListItems(i);
        // For a waypoint, kFileWaypoints stands in the track's place and the row's index in the
        // point's.
        if (row.Selected() && RowKeyIndex(row) >= 0)
            CentreMapOnPoint(fileArgument(), kFileWaypoints, RowKeyIndex(row));
    }
}

void frmTrackForm::points_KeyDown(int& KeyCode, int Shift)
{
    if (KeyCode == kDeleteKey)
        mnuDelPoints_Click();
    else if (KeyCode == kAKey && Shift == forms::vbCtrlMask)
        selectAll(points);
}

void frmTrackForm::wpoints_KeyDown(int& KeyCode, int Shift)
{
    if (KeyCode == kDeleteKey)
        mnuDelWp_Click();
    else if (KeyCode == kAKey && Shift == forms::vbCtrlMask)
        selectAll(wpoints);
}

// The command itself converts every selected point; hiding the menu item is what keeps it to one
// at a time.
void frmTrackForm::preparePointMenu() { mnuConvWaypoint.Visible(selectedCount(points) <= 1); }

void frmTrackForm::prepareTrackMenu()
{
    // An empty selection counts as single too, so both items stay visible and their commands then
    // find no row to act on.
    const bool single = selectedCount(tracks) <= 1;
    mnuTrackProps.Visible(single);
    mnuShowPoints.Visible(single);
}

// Returns whether the menu should open at all, which needs a row under the pointer. The row serves
// only for that test, as the commands work on the selection.
bool frmTrackForm::prepareWaypointMenu(forms::ListItem* underPointer)
{
    if (!underPointer)
        return false;
    mnuEdWp.Visible(selectedCount(wpoints) <= 1);
    return true;
}

void frmTrackForm::tracks_MouseDown(int Button, int, float, float)
{
    if (Button != forms::vbRightButton)
        return;
    // The items are shown or hidden before the menu opens, so that it reflects the selection at
    // this click.
    prepareTrackMenu();
    PopupMenu(mnutRightClick);
}

void frmTrackForm::points_MouseDown(int Button, int, float, float)
{
    if (Button != forms::vbRightButton)
        return;
    preparePointMenu();
    PopupMenu(mnuRightClick);
}

void frmTrackForm::wpoints_MouseDown(int Button, int, float X, float Y)
{
    if (Button != forms::vbRightButton)
        return;
    if (prepareWaypointMenu(wpoints.HitTest(X, Y)))
        PopupMenu(mnuwRightClick);
}

} // namespace mapwright
