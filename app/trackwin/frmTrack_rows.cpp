// The per-file window's list columns in the two coordinate layouts, and the rows the control's
// events write into them. The control sends positions in the layout of the coordinate setting
// at the time it sends them, so a list whose columns were built for the other layout is rebuilt
// (and emptied) before such a row goes in: a row never shows a latitude under "Easting".
#include <string>
#include <vector>

#include "app/text/coordinate_text.h"
#include "app/text/list_column_fit.h"
#include "app/text/text_style.h"
#include "app/text/unit_text.h"
#include "app/text/widest_text.h"
#include "app/trackwin/frmTrack.h"

namespace mapwright {
namespace {

struct ColumnSpec {
    const char* caption;
    float width;
};

void addColumns(forms::ListView& list, std::initializer_list<ColumnSpec> columns)
{
    list.ColumnHeaders.Clear();
    for (const ColumnSpec& c : columns)
        list.ColumnHeaders.Add(0, c.caption, c.caption, c.width);
}

std::string rowKey(int32_t index) { return "a" + std::to_string(index); }

// The engine's time text of a point, to the millisecond where the point has a fraction of a
// second: "Thu May  2 09:00:00.836 2024".
constexpr const char* kPointClockFormat = "%a %b %e %H:%M:%S.888 %Y";

// Every text a time column may show: a point's time on any day of the year, or none.
const std::vector<std::string>& pointTimeTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all = ClockTextsOfAYear(kPointClockFormat);
        all.emplace_back(kNoTimeData);
        return all;
    }();
    return texts;
}

// Widens the column (counted from 1) to the widest of the texts it may show, so that a fill
// never shows one cut.
void widenToEvery(forms::ListView& list, int column, const std::vector<std::string>& texts)
{
    for (const std::string& text : texts)
        WidenColumnToText(list, column, text);
}

// A row keyed by the control's index; a key already taken (the control sent an index twice)
// gives a row without one, which the commands pass over.
forms::ListItem& addKeyedRow(forms::ListView& list, int32_t index, const std::string& text)
{
    const std::string key = rowKey(index);
    return list.ListItems.Add(0, list.ListItems.Find(key) ? std::string() : key, text);
}

} // namespace

void frmTrackForm::buildTrackColumns()
{
    addColumns(tracks, {{"Name", 5250}, {"Length", 2250}, {"Num Points", 2250}, {"Track #", 2250}});
}

void frmTrackForm::buildPointColumns(CoordinateLayout layout)
{
    pointLayout_ = layout;
    emptyPointList();
    points.RowSource(&pointRows_);
    if (layout == CoordinateLayout::Utm) {
        addColumns(points,
            {{"Track#", 900}, {"Pt#", 900}, {"Easting", 1050}, {"Northing", 1050}, {"Zone", 600}, {"Elevation", 1080},
                {"Time", 2700}, {"Heart Rate", 1200}, {"Cadence", 1020}, {"Power", 900}, {"Temperature", 1380}});
        TPeleIndex = 5;
    } else {
        addColumns(points,
            {{"Track#", 900}, {"Pt#", 900}, {"Latitude", 1500}, {"Longitude", 1500}, {"Elevation", 1080},
                {"Time", 2700}, {"Heart Rate", 1200}, {"Cadence", 1020}, {"Power", 900}, {"Temperature", 1380}});
        TPeleIndex = 4;
    }
    TPtimeIndex = static_cast<int16_t>(TPeleIndex + 1);
    widenToEvery(points, TPeleIndex + 1, {kNoElevationData});
    widenToEvery(points, TPtimeIndex + 1, pointTimeTexts());
    pointSort_ = {};
}

void frmTrackForm::buildWaypointColumns(CoordinateLayout layout)
{
    waypointLayout_ = layout;
    wpoints.ListItems.Clear();
    if (layout == CoordinateLayout::Utm) {
        addColumns(wpoints,
            {{"Name", 1500}, {"Easting", 1050}, {"Northing", 1050}, {"Zone", 600}, {"Elevation", 1080},
                {"Comment", 2250}, {"Description", 3000}, {"Type", 1500}, {"URL", 1500}, {"URL Name", 1500},
                {"Symbol", 1500}, {"Time", 2700}});
        WPeleIndex = 4;
    } else {
        addColumns(wpoints,
            {{"Name", 1500}, {"Latitude", 1500}, {"Longitude", 1500}, {"Elevation", 1080}, {"Comment", 2250},
                {"Description", 3000}, {"Type", 1500}, {"URL", 1500}, {"URL Name", 1500}, {"Symbol", 1500},
                {"Time", 2700}});
        WPeleIndex = 3;
    }
    WPcmtIndex = static_cast<int16_t>(WPeleIndex + 1);
    WPdescIndex = static_cast<int16_t>(WPeleIndex + 2);
    WPtypeIndex = static_cast<int16_t>(WPeleIndex + 3);
    WPurlIndex = static_cast<int16_t>(WPeleIndex + 4);
    WPurlnameIndex = static_cast<int16_t>(WPeleIndex + 5);
    WPsymbolIndex = static_cast<int16_t>(WPeleIndex + 6);
    WPtimeIndex = static_cast<int16_t>(WPeleIndex + 7);
    widenToEvery(wpoints, WPtimeIndex + 1, pointTimeTexts());
    waypointSort_ = {};
}

void frmTrackForm::addTrackRow(const std::string& name, double length, int32_t numPoints, int16_t trackNum)
{
    forms::ListItem& row = addKeyedRow(tracks, trackNum, name);
    if (trackNum == 0)
        tracknamelbl.Caption("Track #" + std::to_string(1) + " - " + name);
    row.SubItems(1, FormatDistance(length));
    row.SubItems(2, std::to_string(numPoints));
    row.SubItems(3, std::to_string(trackNum + 1));
}

void frmTrackForm::pointFillStarts()
{
    // A fill this window asked for shows its rows itself; markers that come while it runs are
    // those of another fill run in one of its pauses (the waypoints').
    if (askedFill_.running)
        return;
    points.Visible(false);
    pointFillOpen_ = true;
    // A fill into an emptied list starts the kept points afresh.
    if (points.ListItems.Count() == 0 && pointRows_.count() > 0)
        forgetPointRows();
}

void frmTrackForm::pointFillEnds()
{
    if (askedFill_.running)
        return;
    pointFillOpen_ = false;
    listNewPointRows();
    points.Visible(true);
}

void frmTrackForm::emptyPointList()
{
    points.ListItems.Clear();
    forgetPointRows();
    askedFill_.rowsWelcome = false;
}

void frmTrackForm::forgetPointRows()
{
    pointRows_.clear(pointLayout_);
    pointRowsListed_ = 0;
}

void frmTrackForm::listNewPointRows()
{
    points.AddSourceRows(pointRowsListed_, pointRows_.count() - pointRowsListed_);
    pointRowsListed_ = pointRows_.count();
    WidenColumnToText(points, 1, std::to_string(pointRows_.largestTrack()));
    WidenColumnToText(points, 2, std::to_string(pointRows_.largestPoint()));
}

void frmTrackForm::addPointRow(int32_t trackNum, int32_t pointNum, double x, double y, double ele, int16_t zone,
    const std::string& time, double hr, double cad, double power, double temp)
{
    const CoordinateLayout layout = LayoutOfCoordinateType(CoordinateType);
    if (layout != pointLayout_) {
        buildPointColumns(layout);
        // The setting changed in a pause of this window's fill: the track is asked for again,
        // so that the list holds all of it in the new layout.
        if (askedFill_.running && shownTrack_ >= 0)
            askedFill_.next = shownTrack_;
    }
    if (askedFill_.running && !askedFill_.rowsWelcome)
        return;
    // The row's texts are made when the list shows it.
    pointRows_.add({trackNum, pointNum, x, y, ele, zone, hr, cad, power, temp}, time);
    if (askedFill_.running) {
        if (askedFill_.pace.pauseDue(pointRows_.count()))
            pauseFill();
    } else if (!pointFillOpen_) {
        listNewPointRows();
    }
}

void frmTrackForm::pauseFill()
{
    const bool listing = pointRows_.count() > pointRowsListed_;
    if (listing) {
        listNewPointRows();
        points.Visible(true);
    }
    // What the user does meanwhile may ask the control for other rows, for this window or
    // another; the rest of this call's rows still belong to this window.
    const int target = CurrentTrackWindow;
    forms::DoEvents();
    // What came while the list painted its new rows is answered before the fill goes on.
    if (listing)
        forms::DoEvents();
    CurrentTrackWindow = target;
    askedFill_.pace.paused();
}

void frmTrackForm::addWaypointRow(int32_t number, double easting, double northing, double ele, int16_t zone,
    const std::string& name, const std::vector<std::string>& texts)
{
    const CoordinateLayout layout = LayoutOfCoordinateType(CoordinateType);
    if (layout != waypointLayout_)
        buildWaypointColumns(layout);
    forms::ListItem& row = addKeyedRow(wpoints, number, name);
    if (layout == CoordinateLayout::LatLong) {
        row.SubItems(1, FormatCoordinate(northing, true));
        row.SubItems(2, FormatCoordinate(easting, false));
    } else {
        row.SubItems(1, forms::Format(easting, kUtmPositionMask));
        row.SubItems(2, forms::Format(northing, kUtmPositionMask));
        row.SubItems(3, forms::Format(zone, kUtmZoneMask));
    }
    row.SubItems(WPeleIndex, ele == kMissingElevation ? std::string("No Data") : FormatElevation(ele));
    const int16_t positions[] = {
        WPcmtIndex, WPdescIndex, WPtypeIndex, WPurlIndex, WPurlnameIndex, WPsymbolIndex, WPtimeIndex};
    for (size_t i = 0; i < std::size(positions) && i < texts.size(); ++i)
        row.SubItems(positions[i], texts[i]);
}

void frmTrackForm::showFileInformation(const std::vector<std::string>& texts)
{
    forms::TextBox* boxes[8] = {&Text1, &Text2, &Text3, &Text4, &Text5, &Text6, &Text7, &Text8};
    for (size_t i = 0; i < 8; ++i)
        boxes[i]->Text(i < texts.size() ? texts[i] : std::string());
}

void frmTrackForm::selectPointRow(int32_t track, int32_t point)
{
    // The map names the point in the numbers of the file as it is now.
    bringRowsInStep();
    // The cells are read where they are, so a long list does not become a million items.
    points.SelectedItem(nullptr);
    forms::ListItem* found = nullptr;
    for (int i = 1; i <= points.ListItems.Count() && !found; ++i)
        if (std::atol(points.CellText(i, 0).c_str()) == track + 1 &&
            std::atol(points.CellText(i, 1).c_str()) == point + 1)
            found = &points.ListItems(i);
    if (found) {
        found->Selected(true);
        found->EnsureVisible();
        forms::IgnoreErrors([this] { points.SetFocus(); });
    }
    TabStrip1.SelectedItem(TabStrip1.Tabs(2));
}

int32_t RowKeyIndex(const forms::ListItem& row)
{
    const std::string& key = row.Key();
    return key.size() > 1 ? static_cast<int32_t>(std::atol(key.c_str() + 1)) : -1;
}

} // namespace mapwright
