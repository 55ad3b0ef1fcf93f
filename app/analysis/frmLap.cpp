/*
 * Asks the control to split the chosen file into laps and lists the laps it reports. A change of
 * file, kind, unit or value leads to RunLapAnalysis, which converts the value and makes the
 * request. The rows come back one at a time through AddLapRow, which carries the running start
 * distance, row number and track number from one event to the next in lapRows. Each row also
 * stores its lap's plain start and end distances, and ShowSelectedLaps reads them back to send the
 * selected laps to the control.
 */
#include "app/analysis/frmLap.h"

#include <algorithm>
#include <cmath>

#include "platform/port/safe_file.h"

#include "app/analysis/analysis_common.h"
#include "app/files/file_question.h"
#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/control_events.h"
#include "app/shell/engine_calls.h"
#include "app/shell/form_subclass.h"
#include "app/shell/settings_vars.h"
#include "app/text/form_helpers.h"
#include "app/text/list_column_fit.h"
#include "app/text/list_sort.h"
#include "app/text/text_style.h"
#include "app/text/unit_text.h"
#include "app/text/widest_text.h"

namespace mapwright {
namespace {

constexpr double kMetresPerMile = 1609.344;
constexpr double kMetresPerKilometre = 1000;
// These three values are the positions in typecombo, the indexes into kValueCaptions and the base
// of the command sent to the control, so their order must match in all of those places.
constexpr int kFixedInterval = 0;
constexpr int kLapAnalysis = 1;
constexpr int kMovingIntervals = 2;
// Added to the kind's command when the control is to place waypoints at the lap ends as well.
constexpr int kWithWaypoints = 3;
// A recorded length above which a one-unit interval would give an unreadable number of rows.
constexpr double kLongFileMetres = 800000;
constexpr double kExportFailed = -1;
// The control's answer to a fixed interval that cuts the file into more laps than its points tell
// apart: it computed nothing and sent no row.
constexpr double kIntervalTooShort = -2;
constexpr const char* kIntervalTooShortText = "Interval too short for this file";
constexpr uint32_t kRefusalRed = 0x0000C0;
// The control's start-of-analysis row.
constexpr double kClearingRow = -1.0;
// The times of a lap on a track without times: its duration, stopped and transition times all.
constexpr int32_t kNoLapTime = -1;
constexpr long kLapExportFlags = 8202;

struct LapColumn {
    const char* caption;
    int width;
};
// The order is fixed by AddLapRow, which fills the cells by position, and by ShowSelectedLaps,
// which reads Track# from cell 15. laps_ColumnClick picks its sort by caption, so a renamed column
// must be renamed there too.
constexpr LapColumn kLapColumns[] = {{"Lap", 600}, {"Distance", 1000}, {"Moving Time", 1440}, {"Speed", 1000},
    {"Total Time", 1100}, {"Gain", 900}, {"Loss", 900}, {"Stopped Time", 1500}, {"Transition Time", 1600},
    {"Avg HR", 900}, {"Max HR", 900}, {"Avg Cad", 1000}, {"Max Cad", 1040}, {"Avg Power", 1200}, {"Max Power", 1240},
    {"Track#", 900}};

// The caption beside the value box, one for each kind of lap.
const std::vector<std::string> kValueCaptions = {"Distance Interval", "Minimum Lap Distance", "Minimum Stopped Time"};
// The row of the analysis frame, in twips: where the caption begins, its least width, and the gaps
// between the caption, the value box, its unit and the two buttons.
constexpr float kValueCaptionLeft = 3480, kValueCaptionLeastWidth = 1800;
constexpr float kCaptionToBox = 20, kBoxToUnit = 100, kUnitToButton = 220, kButtonGap = 200;
// A label's text stands this many pixels in from its edges.
constexpr int kLabelPaddingPixels = 4;

// The running values of the lap rows between the control's events.
struct LapRowState {
    // The number the next row will show; it starts again at 1 for each track.
    int32_t rowNumber = 1;
    // Where the next lap begins, in metres: the end of the row before it, or 0 at the start of a
    // track.
    double startDistance = 0;
    // Counted from 1, as the control sends it.
    double trackNumber = 1;
};
// Held outside the window because AddLapRow is a free function that can be called while the window
// is not loaded.
LapRowState lapRows;

// Gives a distance without a unit and with up to twelve decimals, so that forms::Val can read it
// back in ShowSelectedLaps; the text from FormatDistance is meant for display.
std::string plainNumber(double value)
{
    std::string text = forms::Format(value, "0.############");
    return text;
}

} // namespace

frmLapForm::frmLapForm() : ToolWindowForm("frmLap")
{
    Caption("Lap Analysis");
    Label3.Caption("File for analysis");
    pathlabel.FontName("Tahoma");
    pathlabel.FontSize(7);
    Label1.Caption("Analysis Type:");
    secondsbox.Text("Seconds");
    // A fixed label in the shape of a box: it takes the place of unitcombo for moving intervals,
    // whose value is in seconds and has no unit to choose.
    secondsbox.Enabled(false);
    ExportCMD.Caption("Export to Excel");
    wpcmd.Caption("Place Waypoints");
    errorlabel.Caption(kIntervalTooShortText);
    errorlabel.ForeColor(kRefusalRed);
    errorlabel.Visible(false);
    typecombo.Click = [this] { typecombo_Click(); };
    unitcombo.Click = [this] { RunLapAnalysis(false, "", false); };
    distbox.Change = [this] { RunLapAnalysis(false, "", false); };
    ExportCMD.Click = [this] { ExportCMD_Click(); };
    wpcmd.Click = [this] { RunLapAnalysis(false, "", true); };
    laps.ItemClick = [this](forms::ListItem&) { ShowSelectedLaps(false); };
    laps.KeyUp = [this](int&, int) { ShowSelectedLaps(false); };
    laps.DblClick = [this] { ShowSelectedLaps(true); };
    laps.ColumnClick = [this](forms::ColumnHeader& column) { laps_ColumnClick(column); };
}

void frmLapForm::Form_Load()
{
    Move(Left(), Top(), 14160, 6240);
    Label3.Move(120, 120, 1500, 255);
    LayerCombo.Move(1680, 80, 5000, 315);
    pathlabel.Move(6800, 140, 7000, 255);
    laps.Move(120, 480, 13800, 3700);
    Frame1.Move(120, 4200, 13800, 1000);
    Label1.Move(120, 300, 1320, 255);
    typecombo.Move(1440, 260, 1940, 315);
    placeValueRow();
    typecombo.AddItem("Fixed Interval");
    typecombo.AddItem("Lap Analysis");
    typecombo.AddItem("Moving Intervals");
    typecombo.ListIndex(kFixedInterval);
    // The first column is the row's own text, so SubItems(n) belongs to entry n of the table
    // counted from 0: SubItems(1) is Distance and SubItems(15) is Track#.
    for (const LapColumn& column : kLapColumns)
        laps.ColumnHeaders.Add(0, "", column.caption, static_cast<float>(column.width));
    laps.FullRowSelect(true);
    laps.MultiSelect(true);
    laps.LabelEdit(forms::lvwManual);
    unitcombo.AddItem("Mile(s)");
    unitcombo.AddItem("Kilometer(s)");
    unitcombo.ListIndex(Units == 0 ? 0 : 1);
    distbox.Text("1");
    SubclassForm(*this);
    // Comes last because it runs the first analysis, which needs the kind, the unit and a number
    // in distbox.
    LayerCombo_Click();
}

// The path comes from a hidden list and not from the text of the visible combo; with nothing
// selected it is empty.
std::string frmLapForm::chosenPath()
{
    const int index = hiddenfilenames.ListIndex();
    return index >= 0 ? hiddenfilenames.List(index) : std::string();
}

void frmLapForm::LayerCombo_Click()
{
    if (!IsLoaded())
        return;
    const int index = FollowChosenLayer(*this);
    const std::string path = chosenPath();
    pathlabel.Caption(index >= 0 && !path.empty() ? "Path: " + path : "");
    const int layer = FindLayerIndex(path);
    // Cut every kilometre, a 1,000 km file would give 1,000 rows; with 100 in the box it gives 10.
    if (layer >= 0 && Layers[static_cast<size_t>(layer)].Length > kLongFileMetres)
        distbox.Text("100");
    RunLapAnalysis(false, "", false);
}

// Every analysis goes through here: the plain listing, the export and the placing of waypoints. An
// unreadable, zero or negative value ends it before the control is called, leaving the rows of the
// previous run in the list.
void frmLapForm::RunLapAnalysis(bool exportFlag, const std::string& exportPath, bool waypoints)
{
    if (!IsLoaded() || typecombo.ListIndex() < 0)
        return;
    // Hidden before the value is read, so an old refusal does not stay beside a value that is no
    // longer analysed.
    errorlabel.Visible(false);
    const std::optional<double> typed = forms::ParseUserNumber(distbox.Text());
    if (!typed)
        return;
    double value = *typed;
    const int kind = typecombo.ListIndex();
    // The control gets metres for the two distance kinds: 2 miles become 3218.688. Moving
    // intervals are in seconds and are passed on as typed.
    if (kind != kMovingIntervals)
        value *= unitcombo.ListIndex() == 0 ? kMetresPerMile : kMetresPerKilometre;
    if (value <= 0)
        return;
    // The offset equals the number of kinds, so the two sets do not overlap: a fixed interval is
    // 0, or 3 with waypoints, and moving intervals are 2 or 5.
    const int command = kind + (waypoints ? kWithWaypoints : 0);
    // Clears any earlier reason, so that one found after the call belongs to this export.
    port::forgetLastSaveFailure();
    const double result = CallControl("requestLapAnalysis",
        {TextArg(chosenPath()), I4Arg(command), BoolArg(exportFlag), TextArg(exportPath), R8Arg(value), R8Arg(value),
            R8Arg(0), R8Arg(0)});
    // The system's reason, when the export gave one, says what to change ("No space left on device").
    if (result == kExportFailed) {
        const std::string reason = port::lastSaveFailure();
        forms::MsgBox("Could not open file for export.  Check that it is not open (e.g. in Excel)" +
                port::writeFailureLine(exportPath, reason),
            forms::vbCritical);
    }
    // Said in the window, not in a box: each keystroke runs the analysis, and a number on its way
    // to a longer one ("0.0001" to "0.00015") is refused as it passes.
    errorlabel.Visible(result == kIntervalTooShort);
}

// The caption as wide as the longest of the kinds' captions, the boxes and buttons after it.
void frmLapForm::placeValueRow()
{
    // Pixels are turned into twips after the padding is added. At 15 twips a pixel, a 150-pixel
    // caption needs (150 + 8) * 15 = 2370 twips, while one of 100 pixels needs 1620 and gets the
    // minimum of 1800.
    const auto captionWidth = std::max(kValueCaptionLeastWidth,
        static_cast<float>((WidestTextPixels(Label2.widget()->font(), kValueCaptions) + 2 * kLabelPaddingPixels) *
            forms::Screen.TwipsPerPixelX()));
    Label2.Move(kValueCaptionLeft, 300, captionWidth, 255);
    distbox.Move(Label2.Left() + captionWidth + kCaptionToBox, 260, 900, 315);
    const float unitLeft = distbox.Left() + distbox.Width() + kBoxToUnit;
    // The unit combo and the seconds box share one place, as typecombo_Click shows only one of
    // them at a time. The export button is placed after the combo, the wider of the two.
    unitcombo.Move(unitLeft, 260, 1680, 315);
    secondsbox.Move(unitLeft, 260, 1500, 315);
    ExportCMD.Move(unitcombo.Left() + unitcombo.Width() + kUnitToButton, 220, 1800, 400);
    wpcmd.Move(ExportCMD.Left() + ExportCMD.Width() + kButtonGap, 220, 1800, 400);
    errorlabel.Move(Label2.Left(), 660, wpcmd.Left() + wpcmd.Width() - Label2.Left(), 255);
}

void frmLapForm::typecombo_Click()
{
    const int kind = typecombo.ListIndex();
    if (kind < 0)
        return;
    Label2.Caption(kValueCaptions[static_cast<size_t>(kind)]);
    // Waypoints can be asked for with fixed and moving intervals, but not with lap analysis.
    wpcmd.Enabled(kind != kLapAnalysis);
    secondsbox.Visible(kind == kMovingIntervals);
    unitcombo.Visible(kind != kMovingIntervals);
    // The number left from a distance kind would be read as seconds, so moving intervals begin at
    // 30.
    if (kind == kMovingIntervals)
        distbox.Text("30");
    RunLapAnalysis(false, "", false);
}

// The export repeats the analysis with the file's path added, using the values in the window at
// that moment; cancelling the dialog runs nothing.
void frmLapForm::ExportCMD_Click()
{
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Save,
        .fileName = "laps.csv",
        .filter = "Comma Delimited (*.csv)|*.csv|Text file (*.txt)|*.txt",
        .flags = kLapExportFlags});
    if (chosen)
        RunLapAnalysis(true, *chosen, false);
}

void frmLapForm::ShowSelectedLaps(bool centre)
{
    const std::string path = chosenPath();
    // Only a double-click turns on a track that is disabled; a plain selection leaves it as it is.
    // The Enabled test is needed because ToggleTrack would switch an enabled track off.
    if (centre) {
        const int layer = FindLayerIndex(path);
        if (layer >= 0 && !Layers[static_cast<size_t>(layer)].Enabled)
            ToggleTrack(path);
    }
    // List items count from 1. Each selected row makes its own call, so several laps can be sent
    // together.
    for (int i = 1; i <= laps.ListItems.Count(); ++i) {
        forms::ListItem& row = laps.ListItems(i);
        if (!row.Selected())
            continue;
        const double start = forms::Val(row.Tag);
        const double end = forms::Val(row.ToolTipText());
        // The Track# cell counts from 1 and the control's call from 0, so "2" is sent as 1.
        const auto track = static_cast<int32_t>(std::lround(forms::Val(row.SubItems(15)) - 1));
        CallControl(
            "showTrackInterval", {TextArg(path), I4Arg(track), R8Arg(start), R8Arg(end), R8Arg(centre ? -1.0 : 1.0)});
    }
}

void frmLapForm::laps_ColumnClick(forms::ColumnHeader& column)
{
    const int key = column.Index() - 1;
    int order = forms::lvwAscending;
    // A second click on the same column reverses the order, and a click on another column starts
    // ascending.
    if (laps.SortKey() == key)
        order = laps.SortOrder() == forms::lvwDescending ? forms::lvwAscending : forms::lvwDescending;
    laps.SortOrder(order);
    const std::string caption = column.Text();
    // The cells hold formatted text with units, so each group of columns needs a sort that
    // compares the values behind the text.
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (caption == name)
                return true;
        return false;
    };
    if (caption == "Lap")
        SortListByUnitValue(laps, key, order, 0);
    else if (is({"Distance", "Gain", "Loss"}))
        SortListByKey(laps, key, order, DistanceSortKey);
    else if (is({"Avg Cad", "Max Cad", "Avg HR", "Max HR"}))
        SortListByUnitValue(laps, key, order, 3);
    else if (is({"Avg Power", "Max Power"}))
        SortListByUnitValue(laps, key, order, 1);
    else if (caption == "Speed")
        SortListByKey(laps, key, order, SpeedSortKey);
    else if (is({"Moving Time", "Total Time", "Stopped Time", "Transition Time"}))
        SortListByDuration(laps, key, order, false);
    else {
        // Reached by Track#, the one caption not named above. Sorted is switched off again so that
        // rows added later stay in the order they arrive.
        laps.SortKey(key);
        laps.Sorted(true);
        laps.Sorted(false);
    }
    // Stored after every kind of sort, because the next click compares its column with this one to
    // decide on the direction.
    laps.SortKey(key);
}

void frmLapForm::Form_Resize()
{
    if (WindowState() == forms::vbMinimized)
        return;
    // The limits keep the sizes positive: just above 2200 the list is still about 155 high, and
    // just above 300 it is about 100 wide.
    if (ScaleHeight() > 2200)
        laps.Height(ScaleHeight() - 2045);
    if (ScaleWidth() > 300)
        laps.Width(ScaleWidth() - 200);
    // The frame follows the list's bottom edge, so the list must be sized first. No height is
    // given.
    Frame1.Move(Frame1.Left(), laps.Top() + laps.Height() + 10, ScaleWidth() - 200);
}

void frmLapForm::Form_Unload(int& /*Cancel*/)
{
    // Sent with no path and no track. An error here is swallowed so that UnsubclassForm, the
    // counterpart of the call in Form_Load, still runs.
    forms::IgnoreErrors([] {
        CallControl("showTrackInterval", {TextArg(""), I4Arg(-1), R8Arg(-1), R8Arg(-1), R8Arg(-1)});
    });
    UnsubclassForm(*this);
}

// Takes one event of the control: either the clearing row that opens an analysis or one finished
// lap, whose first number is the distance at its end. The lap's start is not sent; it is the end
// of the row before.
void AddLapRow(const EventArgs& e)
{
    const double dist = e.number(0);
    if (dist == kClearingRow) {
        lapRows = {};
        if (IsFormLoaded(frmLap))
            frmLap->laps.ListItems.Clear();
        return;
    }
    const double extra = e.number(6);
    // A higher track number means the previous track is finished, so distance and numbering start
    // afresh. This relies on the laps arriving in ascending track order.
    if (extra > lapRows.trackNumber) {
        lapRows.startDistance = 0;
        lapRows.rowNumber = 1;
        lapRows.trackNumber = extra;
    }
    if (!IsFormLoaded(frmLap))
        return;
    const int32_t duration = e.i4(1);
    const int32_t stopped = e.i4(5);
    const int32_t transition = e.i4(4);
    // Without this test an untimed lap would give -1 - (-1) = 0 seconds of moving time and look
    // like a real value.
    const bool timed = !(duration == kNoLapTime && stopped == kNoLapTime && transition == kNoLapTime);
    const int32_t moving = duration - stopped;
    auto timeText = [timed](int32_t seconds) { return timed ? FormatDuration(seconds) : std::string(kNoTimeData); };
    forms::ListItem& row = frmLap->laps.ListItems.Add(0, "", std::to_string(lapRows.rowNumber));
    // Written before startDistance moves on, since ShowSelectedLaps takes the start from here and
    // the end from the tooltip.
    row.Tag = plainNumber(lapRows.startDistance);
    row.ToolTipText(plainNumber(dist));
    row.SubItems(1, FormatDistance(dist));
    row.SubItems(2, timeText(moving));
    // A lap without moving time would divide by zero, so its speed cell stays empty. Otherwise the
    // result is metres per hour: 1609.344 m in 600 s gives 9656.064.
    if (timed && moving != 0)
        row.SubItems(3, FormatSpeed((dist - lapRows.startDistance) / (moving / 3600.0), UsePace));
    // Must come after the speed, which still needs this lap's start.
    lapRows.startDistance = dist;
    row.SubItems(4, timeText(duration));
    row.SubItems(5, FormatElevation(e.number(2)));
    row.SubItems(6, FormatElevation(e.number(3)));
    row.SubItems(7, timeText(stopped));
    row.SubItems(8, timeText(transition));
    row.SubItems(9, FormatHeartRate(e.i4(7)));
    row.SubItems(10, FormatHeartRate(e.i4(8)));
    row.SubItems(11, FormatCadence(e.i4(9)));
    row.SubItems(12, FormatCadence(e.i4(10)));
    row.SubItems(13, FormatPower(e.i4(11)));
    row.SubItems(14, FormatPower(e.i4(12)));
    row.SubItems(15, std::to_string(static_cast<int32_t>(extra)));
    // Header columns count from 1 and cells from 0, hence the minus one. Done for each row, so the
    // columns fit the text received so far.
    for (int column = 1; column <= frmLap->laps.ColumnHeaders.Count(); ++column)
        WidenColumnToText(frmLap->laps, column, ListCellText(row, column - 1));
    ++lapRows.rowNumber;
}

} // namespace mapwright
