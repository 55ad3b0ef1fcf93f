// The loaded-file list: one row per record of Layers, keyed by the file's path. Showing and
// hiding, renaming, sorting, centring and the row menus.
#include "app/files/layer_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "platform/port/file_formats.h"
#include "platform/port/paths.h"
#include "platform/port/safe_file.h"

#include "app/files/files_pane.h"
#include "app/files/tool_windows.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/shell/status_line.h"
#include "app/text/form_helpers.h"
#include "app/text/list_sort.h"
#include "app/text/path_helpers.h"
#include "app/text/unit_text.h"

namespace mapwright {

std::string SelectedLayerKey;
std::string RightClickLayer;
int32_t RightClickTrack = 0;
int32_t RightClickSegment = 0;

namespace {

// The colour column shows a bar of ten full blocks in the file's colour.
std::string colorBarText()
{
    constexpr int kColorBarBlocks = 10;
    std::string bar;
    for (int i = 0; i < kColorBarBlocks; ++i)
        bar += "\u2588";
    return bar;
}

int iconOf(const LayerRecord& r)
{
    const std::string ext = std::string(port::extensionOf(r.Path));
    if (ext == ".tcx")
        return r.Modified ? 5 : 4;
    if (ext == ".crs")
        return r.Modified ? 7 : 6;
    if (r.IsGraph)
        return 3;
    return r.Modified ? 2 : 1;
}

// Two paths name the same file when they reach the same device and inode (a case-only rename
// on a volume that ignores letter case).
bool sameFileOnDisk(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
        sa.st_ino == sb.st_ino;
}

// A rename onto another file that exists on disk (not loaded) would destroy it: the user is asked,
// naming it, and the file is copied into the backup folder before it is written over.
bool mayReplaceUnloadedFile(const std::string& old, const std::string& renamed)
{
    // A name the system cannot take is no file to replace: the save says why it fails.
    std::error_code unreachable;
    if (!std::filesystem::exists(renamed, unreachable) || sameFileOnDisk(old, renamed))
        return true;
    const std::string name = std::filesystem::path(renamed).filename().string();
    if (forms::MsgBox(name + " already exists.\r\nDo you want to replace it?", forms::vbYesNo | forms::vbExclamation) !=
        forms::vbYes)
        return false;
    const std::string tracks =
        DefaultTrackDirectory.empty() ? std::filesystem::path(renamed).parent_path().string() : DefaultTrackDirectory;
    const std::string folder = tracks + "/backup";
    std::string reason;
    if (!port::keepCopyIn(folder, renamed, &reason).empty())
        return true;
    forms::MsgBox("No copy of " + renamed + " could be made in " + folder + ", so it was not replaced." +
            port::writeFailureLine(folder, reason),
        forms::vbExclamation);
    return false;
}

// An empty name would make the file a hidden one with only its extension for a name.
bool isBlankName(const std::string& name)
{
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); });
}

// The file under its new name in its own folder, with its own extension. The folder is all before
// the last separator, also for a hidden file whose name is only an extension (".gpx").
std::string renamedPath(const std::string& old, const std::string& name)
{
    const size_t separator = old.find_last_of(port::kPathSeparator);
    const std::string folder = separator == std::string::npos ? std::string() : old.substr(0, separator + 1);
    return folder + name + GetFilename(old, 3);
}

// The typed sort of each column caption; nothing for the columns that sort as text.
std::optional<SortKeyOf> typedSortOf(int id)
{
    switch (id) {
    case colPoints: return SortKeyOf(NumberSortKey);
    case colLength:
    case colClimb:
    case colUpDist:
    case colDownDist:
    case colFlatDist:
    case colDescend: return SortKeyOf(DistanceSortKey);
    case colAvgSpeed:
    case colMaxSpeed: return SortKeyOf(SpeedSortKey);
    case colUpGrade:
    case colDownGrade: return SortKeyOf([](const std::string& c) { return UnitValueSortKey(c, 2); });
    case colToughness:
    case colEffort: return SortKeyOf([](const std::string& c) { return UnitValueSortKey(c, 0); });
    case colMovingTime:
    case colTotalTime:
    case colStoppedTime:
    case colUpTime:
    case colDownTime:
    case colFlatTime:
    case colPace: return SortKeyOf(DurationSortKey);
    case colDate: return SortKeyOf(MonthDayYearSortKey);
    default: return std::nullopt;
    }
}

} // namespace

void FilesPaneForm::updateRow(int16_t index)
{
    forms::ErrorTrap trap("modMain", "updateRow");
    trap([&] {
        const LayerRecord& r = Layers.at(static_cast<size_t>(index));
        forms::ListItem* row = activeTracks.ListItems.Find(r.Path);
        if (!row)
            return;
        row->Text(r.Name);
        auto cell = [&](int id, const std::function<std::string()>& text) {
            const ListColumn& c = ListColumns[id];
            if (c.show && c.realpos > 1)
                trap([&] { showValueCell(*row, id, text()); });
        };
        if (r.Length >= 0)
            cell(colLength, [&] { return FormatDistance(r.Length); });
        cell(colPoints, [&] { return std::to_string(r.NumPoints); });
        if (ListColumns[colColor].show && ListColumns[colColor].realpos > 1)
            trap([&] {
                forms::ListSubItem& bar = row->ListSubItems(ListColumns[colColor].realpos - 1);
                bar.Text(colorBarText());
                bar.ForeColor(static_cast<uint32_t>(r.Color));
            });
        // The path is as long as the folders make it: its column keeps the width it was given.
        if (const ListColumn& path = ListColumns[colPath]; path.show && path.realpos > 1)
            trap([&] { row->SubItems(path.realpos - 1, r.Path); });
        cell(colTotalTime, [&] { return r.TotalTime; });
        const bool noClimb = !GivesElevations(r);
        cell(colClimb, [&] { return noClimb ? std::string(kNoData) : FormatElevation(r.Climb); });
        cell(colDescend, [&] { return noClimb ? std::string(kNoData) : FormatElevation(r.Descend); });
        cell(colDate, [&] { return r.Date; });
        cell(colAvgSpeed, [&] { return FormatSpeed(r.AvgSpeed, UsePace); });
        cell(colMaxSpeed, [&] { return FormatSpeed(r.MaxSpeed, UsePace); });
        cell(colMovingTime, [&] { return r.MovingTime; });
        cell(colPace, [&] { return r.Pace; });
        cell(colStoppedTime, [&] { return r.StoppedTime; });
        cell(colFlatTime, [&] { return r.FlatTime; });
        cell(colDownTime, [&] { return r.DownTime; });
        cell(colUpTime, [&] { return r.UpTime; });
        cell(colUpDist, [&] { return FormatDistance(r.UpDist); });
        cell(colDownDist, [&] { return FormatDistance(r.DownDist); });
        cell(colFlatDist, [&] { return FormatDistance(r.FlatDist); });
        cell(colUpGrade, [&] { return noClimb ? std::string(kNoData) : FormatPercent(r.UpGrade); });
        cell(colDownGrade, [&] { return noClimb ? std::string(kNoData) : FormatPercent(r.DownGrade); });
        cell(colToughness, [&] { return FormatAbsNumber(r.Toughness); });
        cell(colEffort, [&] { return FormatAbsNumber(r.Effort); });
        row->SmallIcon(iconOf(r));
        row->Checked(r.Enabled);
    });
}

void FilesPaneForm::sortByColumn(int id, int order)
{
    const std::optional<SortKeyOf> keyOf = typedSortOf(id);
    if (!keyOf) {
        activeTracks.Sorted(true);
        activeTracks.Sorted(false);
        return;
    }
    const ListColumn& c = ListColumns[id];
    SortListByKey(activeTracks, c.realpos - 1, order, *keyOf);
}

void FilesPaneForm::activeTracks_ColumnClick(forms::ColumnHeader& column)
{
    const int clicked = column.Index();
    if (clicked == activeTracks.SortKey() + 1) {
        activeTracks.SortOrder(activeTracks.SortOrder() == 1 ? 0 : 1);
    } else {
        activeTracks.SortKey(clicked - 1);
        activeTracks.SortOrder(0);
    }
    const int order = activeTracks.SortOrder();
    int id = 0;
    for (int i = 1; i <= kListColumnCount; ++i)
        if (ListColumns[i].show && ListColumns[i].Caption == column.Text())
            id = i;
    sortByColumn(id, order);
    activeTracks.SortKey(clicked - 1);
    activeTracks.SortOrder(order);
}

void FilesPaneForm::renameRow(forms::ListItem& row, const std::string& newText, int& Cancel, bool& stop)
{
    const std::string old = row.Key();
    const std::string renamed = renamedPath(old, newText);
    // The name confirmed as it was is no rename.
    if (renamed == old)
        return;
    if (FindLayerIndex(renamed) != -1) {
        forms::MsgBox(
            "Error, path : " + renamed + ", is already present and loaded in Mapwright.", forms::vbExclamation);
        Cancel = 1;
        stop = true;
        return;
    }
    const int i = FindLayerIndex(old);
    double result = -1;
    // An export-only name would be written as an export while the file stays under its old
    // path, so such a file is not renamed.
    if (i != -1 && !port::isExportOnlyTarget(old) && !port::isExportOnlyTarget(renamed)) {
        const int answer =
            forms::MsgBox("Rename " + Layers[static_cast<size_t>(i)].Path + " to " + renamed + "?", forms::vbYesNo);
        if (answer != forms::vbYes || !mayReplaceUnloadedFile(old, renamed)) {
            Cancel = 1;
            stop = true;
            return;
        }
        result = SaveFileSaying(old, renamed);
        // No to the control's own question about power values is the user's cancel.
        if (result == kSaveLayerDeclined) {
            Cancel = 1;
            stop = true;
            return;
        }
    }
    if (!SaveLayerWrote(result)) {
        // The save's own reason, when it gave one, says what to change ("File name too long").
        const std::string reason = port::lastSaveFailure();
        forms::MsgBox("Error renaming file: " + old + ", file remains as originally named." +
                port::writeFailureLine(renamed, reason),
            forms::vbExclamation);
        Cancel = 1;
        return;
    }
    // Only a different file is given up: on a volume that ignores letter case a case-only
    // rename names the file just written. A file that keeps only part of the data leaves the
    // old one, which holds the rest, where it is.
    if (!sameFileOnDisk(old, renamed) && result != kSaveLayerKeptPart)
        std::remove(old.c_str());
    fileWrittenUnderNewName();
    row.Key(renamed);
    LayerRecord& record = Layers[static_cast<size_t>(i)];
    record.Path = renamed;
    record.Name = newText;
    if (result == kSaveLayerKeptPart)
        record.Modified = true;
    fileRenamed(old, renamed);
    RefillToolWindowLists();
}

void FilesPaneForm::activeTracks_AfterLabelEdit(int& Cancel, std::string& NewString)
{
    forms::ListItem* edited = activeTracks.SelectedItem();
    // A rename keeps the file in its folder: a separator in the name would move it to another
    // folder (or fail for want of one).
    const char* refusal = isBlankName(NewString)                    ? "a file name cannot be empty"
        : NewString.find(port::kPathSeparator) != std::string::npos ? "a file name cannot contain \"/\""
                                                                    : nullptr;
    if (refusal) {
        forms::MsgBox("Error renaming file: " + (edited ? edited->Key() : std::string()) + ", " + refusal +
                "; file remains as originally named.",
            forms::vbExclamation);
        Cancel = 1;
        ListHasFocus = false;
        return;
    }
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        if (!row.Selected() && &row != edited)
            continue;
        int cancelRow = 0;
        bool stop = false;
        renameRow(row, NewString, cancelRow, stop);
        if (cancelRow && &row == edited)
            Cancel = 1;
        if (stop) {
            Cancel = 1;
            break;
        }
        if (!cancelRow && &row != edited)
            row.Text(NewString);
    }
    ListHasFocus = false;
}

void FilesPaneForm::enableSelectedFiles()
{
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        if (row.Selected() && !row.Checked())
            ToggleTrack(row.Key());
    }
    RepaintMap();
}

void FilesPaneForm::disableSelectedFiles()
{
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        if (row.Selected() && row.Checked())
            ToggleTrack(row.Key());
    }
    RepaintMap();
}

void FilesPaneForm::centerOnSelectedFiles()
{
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        if (!row.Selected())
            continue;
        const int index = FindLayerIndex(row.Key());
        if (index >= 0 && !Layers[static_cast<size_t>(index)].Enabled)
            ToggleTrack(row.Key());
        SetMapPos(0, 0, 0, row.Key());
    }
    SetShowWaypoints(true);
    SetShowTracks(true);
    forms::IgnoreErrors([&] {
        setViewToggle("ToggleTrack", true);
        setViewToggle("ToggleWaypoints", true);
        setViewToggle("Toggle3d", false);
    });
    ShowTracks = true;
    ShowWaypoints = true;
}

void FilesPaneForm::activeTracks_KeyDown(int& KeyCode, int Shift)
{
    if (KeyCode == 65 && Shift == forms::vbCtrlMask)
        for (int i = 1; i <= activeTracks.ListItems.Count(); ++i)
            activeTracks.ListItems(i).Selected(true);
}

void FilesPaneForm::activeTracks_MouseDown(int Button, int /*Shift*/, float X, float Y)
{
    if (Button != forms::vbRightButton)
        return;
    forms::ListItem* hit = activeTracks.HitTest(X, Y);
    if (!hit)
        return;
    // Rows are told apart by their files, not their names: two files of one name from two folders
    // are two rows, and the one-file menu acts on the one pointed at.
    if (activeTracks.SelectedIndexes().size() >= 2) {
        showFileRowMenu(true);
        return;
    }
    SelectedLayerKey = hit->Key();
    showFileRowMenu(false);
}

void FilesPaneForm::highlightInActiveList()
{
    for (int i = 1; i <= activeTracks.ListItems.Count(); ++i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        const bool picked = row.Key() == RightClickLayer;
        row.Selected(picked);
        if (picked)
            row.EnsureVisible();
    }
    if (!bMinimized)
        forms::IgnoreErrors([&] { activeTracks.SetFocus(); });
}

ShownFileList FilesPaneForm::shownFileList()
{
    ShownFileList shown;
    for (int i = 1; i <= activeTracks.ListItems.Count(); ++i)
        shown.rowKeys.push_back(activeTracks.ListItems(i).Key());
    for (int i = 1; i <= activeTracks.ColumnHeaders.Count(); ++i)
        shown.headerWidths.push_back(activeTracks.ColumnHeaders(i).Width());
    return shown;
}

} // namespace mapwright
