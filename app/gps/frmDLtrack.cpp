/*
 * Shows the tracks of the control's download layer as rows and turns the user's choices into
 * commands on that layer. Rows count from 1 and the layer's tracks from 0, so each command sends
 * the row number less one. After a merge, a removal or a folder load, the list is emptied and
 * asked for again, and the rows come back through addTrackRow. A folder load runs in the
 * background while Timer1 polls it; the running timer also marks the load as unfinished, and the
 * commands on the layer refuse until it stops. Unloading the window discards the layer.
 */
#include "app/gps/frmDLtrack.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "app/files/file_question.h"
#include "app/files/files_pane.h"
#include "app/files/save_formats.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/gps_choices.h"
#include "app/gps/gps_shared.h"
#include "app/gps/receiver_jobs.h"
#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/form_subclass.h"
#include "app/shell/settings_vars.h"
#include "app/text/path_helpers.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

// Form_Resize puts the width back to this value, so the fixed positions in the constructor have to
// fit within it.
constexpr int32_t kWindowWidth = 11325;
constexpr int32_t kLeastHeight = 4650;
// The list's top, and the room the folder panel takes below it (twips).
constexpr int32_t kListTop = 525;
// Taken off the list's height and off the place of Exit, but only while the folder panel shows.
constexpr int32_t kPanelRoom = 700;
constexpr int32_t kPanelAboveBottom = 750;
constexpr int kDlPollMs = 500;
constexpr long kDlSaveFlags = 8202;
constexpr const char* kNoTracksToSave = "There are no downloaded tracks to save.";

// The kinds of track file a folder load reads, matched in any letter case.
bool isTrackFileName(std::string name)
{
    // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a
    // letter outside ASCII can be.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const std::string_view extension : {".tcx", ".fit", ".gpx"})
        if (name.ends_with(extension))
            return true;
    return false;
}

// Looks at the folder's own entries without going into subfolders, and stops at the first match. A
// folder that can't be read gives false, the same as one without track files.
bool holdsTrackFiles(const std::string& folder)
{
    // The error_code forms keep a missing folder or a pulled drive from throwing. A plain
    // range-for would still throw on a failed step, hence the explicit increment(error).
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from the loop's own error, so one entry whose type can't be read is passed
        // over instead of ending the search.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && isTrackFileName(it->path().filename().string()))
            return true;
    }
    return false;
}

// What the user is told of a folder load that added no track.
std::string nothingLoadedMessage(const std::string& folder)
{
    // The folder is searched again only now, after the load, to tell a folder without track files
    // from one whose files gave no new track.
    if (!holdsTrackFiles(folder))
        return "The folder \"" + folder + "\" holds no track files (.tcx, .fit or .gpx).";
    return "No tracks were added from the folder \"" + folder + "\".";
}

// YYYY-MM-DD as the log book writes its dates (MM-DD-YYYY).
std::string logBookDate(const std::string& tag)
{
    // Shorter text has no month and day to cut out, and size() - 5 would wrap round to a huge
    // position; it goes back unchanged.
    if (tag.size() < 5)
        return tag;
    // "2024-03-15" gives "03-15" from its end and "2024" from its start, so "03-15-2024".
    return tag.substr(tag.size() - 5) + "-" + tag.substr(0, 4);
}

// A downloaded track as a question names it: its start, length and number of points.
std::string trackNamed(forms::ListItem& row)
{
    // Subitems 2 and 3 are the length and the number of points, as addTrackRow fills them; a
    // change in the column order has to be followed here.
    return row.Text() + " (" + row.SubItems(2) + ", " + row.SubItems(3) + " points)";
}

// The download list has no undo: the tracks chosen are named, and go only on Yes.
bool askToRemove(forms::ListView& list, const std::vector<int>& rows)
{
    std::string prompt;
    if (rows.size() == 1) {
        prompt =
            "Are you sure you wish to remove the downloaded track " + trackNamed(list.ListItems(rows.front())) + "?";
    } else {
        prompt = "Are you sure you wish to remove these " + std::to_string(rows.size()) + " downloaded tracks?\n";
        for (int row : rows)
            prompt += "\n" + trackNamed(list.ListItems(row));
    }
    return forms::MsgBox(prompt, forms::vbYesNo | forms::vbQuestion) == forms::vbYes;
}

} // namespace

// Sets captions, fixed places and handlers. The list, the column of buttons and the folder panel
// get their places in Form_Resize, since these depend on the window's height.
frmDLtrackForm::frmDLtrackForm() : Form("frmDLtrack")
{
    Caption("Merge/Delete downloaded tracks");
    BorderStyle(forms::vbSizable);
    MinButton(false);
    MaxButton(false);
    StartUpPosition(forms::vbStartUpOwner);
    Move(0, 0, kWindowWidth, 5400);
    Label1.Caption("Tracks downloaded from GPS:");
    Label1.Move(120, 120, 4000, 255);
    // Merge, remove and highlight work on several rows at once; saving one track checks for itself
    // that a single row is chosen.
    dlTracks.MultiSelect(true);
    dlTracks.FullRowSelect(true);
    // The selection stays visible when a button takes the focus, so the user still sees which rows
    // the command will take.
    dlTracks.HideSelection(false);
    dlTracks.LabelEdit(forms::lvwManual);
    Command1.Caption("Highlight tracks missing from Logbook");
    cmdRemove.Caption("Remove Selected");
    cmdMerge.Caption("Merge Selected");
    cmdHighlight.Caption("Highlight Selected");
    cmdSave.Caption("Save Selected");
    cmdDone.Caption("Save all tracks");
    cmdExit.Caption("Exit");
    cmdExit.Cancel(true);
    Frame1.BorderStyle(forms::vbBSNone);
    Label2.Caption("Add more tracks from...");
    Label2.Move(0, 60, 2300, 255);
    pathText.Locked(true);
    pathText.Move(2300, 20, 3000, 315);
    browse.Caption("...");
    browse.FontName("Arial");
    browse.FontSize(10);
    browse.FontBold(true);
    browse.Move(5340, 20, 400, 315);
    cmd24.Caption("Load last 24 hours");
    cmd24.Move(5820, 0, 1700, 360);
    cmdrecentonly.Caption("Load last 2 weeks");
    cmdrecentonly.Move(7560, 0, 1700, 360);
    cmdLoad.Caption("Load All Files");
    cmdLoad.Move(9300, 0, 1450, 360);
    ProgressBar1.Min(0);
    ProgressBar1.Max(100);
    // The bar lies over the three load buttons; loadFolder hides them when it shows the bar.
    ProgressBar1.Move(5820, 20, 4900, 300);
    ProgressBar1.Visible(false);
    Timer1.Interval(kDlPollMs);
    Timer1.Enabled(false);

    cmdHighlight.Click = [this] { cmdHighlight_Click(); };
    dlTracks.DblClick = [this] { cmdHighlight_Click(); };
    cmdMerge.Click = [this] { cmdMerge_Click(); };
    cmdRemove.Click = [this] { cmdRemove_Click(); };
    cmdSave.Click = [this] { cmdSave_Click(); };
    cmdDone.Click = [this] { cmdDone_Click(); };
    Command1.Click = [this] { Command1_Click(); };
    browse.Click = [this] { browse_Click(); };
    // The number is passed on to the control as the load's option: 0 for all files, 1 for the last
    // 24 hours, 2 for the last two weeks.
    cmdLoad.Click = [this] { loadFolder(0); };
    cmd24.Click = [this] { loadFolder(1); };
    cmdrecentonly.Click = [this] { loadFolder(2); };
    Timer1.Tick = [this] { Timer1_Timer(); };
    cmdExit.Click = [this] { forms::Unload(*this); };
}

void frmDLtrackForm::Form_Load()
{
    // The first column is the row's Text; the other four are its SubItems 1 to 4 in this order.
    dlTracks.ColumnHeaders.Add(0, "", "Start Time", 2400);
    dlTracks.ColumnHeaders.Add(0, "", "Duration", 1200);
    dlTracks.ColumnHeaders.Add(0, "", "Length", 960);
    dlTracks.ColumnHeaders.Add(0, "", "# Points", 1000);
    dlTracks.ColumnHeaders.Add(0, "", "Source", 5500);
    saveToTCX = false;
    // No merge target yet: -1 matches no row, as rows start at 1.
    saveMergePos = -1;
    // Its buttons stand at a fixed place right of the list: the window grows only in height.
    SubclassForm(*this);
}

void frmDLtrackForm::Form_Resize()
{
    // Set only when it differs, so a resize raised by this very assignment finds nothing left to
    // correct.
    if (Width() != kWindowWidth)
        Width(kWindowWidth);
    if (Height() < kLeastHeight)
        Height(kLeastHeight);
    const float inner = ScaleHeight();
    const float buttons = 1900;
    const float listWidth = ScaleWidth() - buttons - 360;
    const bool panel = !RemovableDrivePath.empty();
    // With the panel shown and 5000 twips inside, this is 5000 - 525 - 700 = 3775, and the list
    // gets 3655. In a low window the list still keeps 600.
    const float listHeight = inner - kListTop - (panel ? kPanelRoom : 0);
    dlTracks.Move(120, kListTop, listWidth, std::max(listHeight - 120, 600.0f));
    const float x = 240 + listWidth;
    float y = kListTop;
    // The log-book command's long caption takes the room right of the list's title.
    constexpr float kLogBookWidth = 3900;
    Command1.Move(ScaleWidth() - kLogBookWidth - 120, 60, kLogBookWidth, 400);
    for (forms::CommandButton* button : {&cmdRemove, &cmdMerge, &cmdHighlight, &cmdSave, &cmdDone}) {
        button->Move(x, y, buttons, 420);
        y += 500;
    }
    // Exit sits near the bottom, but not over the buttons above it: five steps of 500 from 525
    // leave y at 3025, so it stands at 3125 or lower.
    cmdExit.Move(x, std::max(y + 100, inner - (panel ? kPanelRoom : 0) - 540), buttons, 420);
    Frame1.Visible(panel);
    if (panel)
        Frame1.Move(120, inner - kPanelAboveBottom + 100, ScaleWidth() - 240, 450);
}

// Adds one track at the end of the list. Rows have to arrive in the order of the layer's numbers,
// because the commands derive the track from the row's place. The date text goes into Tag, where
// saving and the log book check read it.
void frmDLtrackForm::addTrackRow(int16_t number, const std::string& startstr, const std::string& endstr, double length,
    int32_t numPoints, const std::string& source, const std::string& datestr)
{
    forms::ListItem& row = dlTracks.ListItems.Add(0, "", startstr);
    row.SubItems(1, endstr);
    row.SubItems(2, FormatDistance(length));
    row.SubItems(3, std::to_string(numPoints));
    row.SubItems(4, source);
    row.Tag = datestr;
    // The number counts from 0 and saveMergePos from 1: after a merge onto row 3, track number 2
    // is the one selected and scrolled into view.
    const bool target = saveMergePos == number + 1;
    row.Selected(target);
    if (target)
        row.EnsureVisible();
}

// Row numbers in ascending order, counted from 1; empty when nothing is selected. The result is a
// copy, so it stays valid when a refill empties the list.
std::vector<int> frmDLtrackForm::selectedRows() const
{
    std::vector<int> rows;
    for (int i = 1; i <= dlTracks.ListItems.Count(); ++i)
        if (dlTracks.ListItems(i).Selected())
            rows.push_back(i);
    return rows;
}

// The merged track is selected by the refill that follows its merge only: after a removal or a
// folder load its row may stand elsewhere, and a row selected that the user did not choose would
// be taken by the next command (a second click of "Remove Selected").
void frmDLtrackForm::forgetMergeTarget() { saveMergePos = -1; }

// Timer1_Timer counts the rows directly after this call, so it relies on the list command having
// delivered them by the time it returns.
void frmDLtrackForm::refill()
{
    dlTracks.ListItems.Clear();
    SendDownloadedTracksCommand(DownloadedTracks::List);
}

// While a folder load changes the download layer on the GPS thread, the commands that read or
// change its track list wait: the rows would not name the tracks they show.
bool frmDLtrackForm::refuseWhileLoading() { return loadingFolder(); }

void frmDLtrackForm::cmdHighlight_Click()
{
    if (refuseWhileLoading())
        return;
    // Old highlights go first, so the map shows just the present selection; with no row selected,
    // the highlights are simply cleared.
    SendDownloadedTracksCommand(DownloadedTracks::ClearHighlights);
    for (int row : selectedRows())
        SendDownloadedTracksCommand(DownloadedTracks::Highlight, row - 1);
}

void frmDLtrackForm::cmdMerge_Click()
{
    if (refuseWhileLoading())
        return;
    // The first selected row becomes the target and the rest are merged onto it. Rows 2, 4 and 5
    // send ChooseMergeTarget with 1, then MergeOntoTarget with 3 and 4, and saveMergePos becomes 2
    // for the refill.
    DownloadedTracks command = DownloadedTracks::ChooseMergeTarget;
    for (int row : selectedRows()) {
        SendDownloadedTracksCommand(command, row - 1);
        if (command == DownloadedTracks::ChooseMergeTarget) {
            saveMergePos = row;
            command = DownloadedTracks::MergeOntoTarget;
        }
    }
    refill();
    // The merge is already done here, so a failure to take the focus must not surface as an error.
    forms::IgnoreErrors([this] { dlTracks.SetFocus(); });
}

void frmDLtrackForm::cmdRemove_Click()
{
    if (refuseWhileLoading())
        return;
    const std::vector<int> rows = selectedRows();
    const int count = dlTracks.ListItems.Count();
    // At least one track has to stay: with three rows, two may go but not all three. A list of one
    // or none is refused whatever is selected.
    if (count <= 1 || static_cast<int>(rows.size()) == count) {
        forms::MsgBox(
            "Cannot delete all tracks.  You can cancel the download/save by closing the dialog.", forms::vbCritical);
        return;
    }
    if (rows.empty() || !askToRemove(dlTracks, rows))
        return;
    for (int row : rows)
        SendDownloadedTracksCommand(DownloadedTracks::Remove, row - 1);
    // Has to come before the refill, because addTrackRow reads the target as the rows arrive.
    forgetMergeTarget();
    refill();
}

void frmDLtrackForm::cmdSave_Click()
{
    if (refuseWhileLoading())
        return;
    const std::vector<int> rows = selectedRows();
    if (rows.size() != 1) {
        forms::MsgBox("Please select a single track to save to a file.  Note that you can merge tracks first before "
                      "you save them.",
            forms::vbCritical);
        return;
    }
    const int row = rows.front();
    forms::ListItem& item = dlTracks.ListItems(row);
    LogNextLoadedFile(savedgsAddNextUpdateLayerToLog);
    // The suggested name is the track's date, or its start time when it has none. The extension
    // and the first filter follow saveToTCX together, so a Tag of "2024-03-15" suggests
    // "2024-03-15.gpx" while it is false.
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Save,
        .fileName = (item.Tag.empty() ? item.Text() : item.Tag) + (saveToTCX ? ".tcx" : ".gpx"),
        .filter = saveToTCX ? SaveFilterOf({".tcx", ".gpx"}) : SaveFilterOf({".gpx", ".tcx"}),
        .flags = kDlSaveFlags,
        .initDir = LastDialogDir,
        .title = "Save downloaded GPS data to...",
        .refuses = [](const std::string& name) { return RefusedAsLoaded(name); }});
    if (!chosen)
        return;
    LastDialogDir = GetFilename(*chosen, 1);
    SaveDownloadedTrack(row - 1, *chosen);
}

void frmDLtrackForm::cmdDone_Click()
{
    if (refuseWhileLoading())
        return;
    // With no track listed (the window opened from the maintenance panel without a download) there
    // is nothing to save: no empty file is written, and none loaded.
    if (dlTracks.ListItems.Count() == 0) {
        forms::MsgBox(kNoTracksToSave, forms::vbExclamation);
        return;
    }
    // The transfer window owns the save of the whole download: it asks for the name and starts the
    // save job.
    GPSDialog->doGPSfiledialog();
}

void frmDLtrackForm::Command1_Click()
{
    const frmMainForm* main = MainWindow();
    if (!main)
        return;
    for (int i = 1; i <= dlTracks.ListItems.Count(); ++i) {
        forms::ListItem& row = dlTracks.ListItems(i);
        // Bold is set both ways, so another click after the log book changed also takes it off. A
        // track without a date can't be looked up and counts as missing.
        row.Bold(row.Tag.empty() || !main->handOffs().loggedOn(logBookDate(row.Tag)));
    }
}

void frmDLtrackForm::browse_Click()
{
    const std::string folder = forms::BrowseForFolder(this, "Select Directory", RemovableDrivePath);
    // A cancelled choice leaves the path shown before.
    if (!folder.empty())
        pathText.Text(folder);
}

void frmDLtrackForm::loadFolder(int16_t option)
{
    if (pathText.Text().empty()) {
        forms::MsgBox("Please select a directory to load files from first.");
        return;
    }
    // Both values are kept for the end of the load, when Timer1_Timer compares the row count and
    // names the folder in its message.
    loadingFrom_ = pathText.Text();
    rowsBeforeLoad_ = dlTracks.ListItems.Count();
    // Switched on before the load starts, because loadingFolder() reads the timer: from here on
    // the commands on the layer refuse.
    Timer1.Enabled(true);
    CallControl("addDLTracks", {TextArg(loadingFrom_), I2Arg(option)});
    cmdLoad.Visible(false);
    cmd24.Visible(false);
    cmdrecentonly.Visible(false);
    browse.Visible(false);
    ProgressBar1.Visible(true);
}

void frmDLtrackForm::Timer1_Timer()
{
    int progress = 0;
    // When the progress can't be read it stays 0, which counts as still running, and the next tick
    // asks again.
    forms::IgnoreErrors([&] { progress = ReceiverJobProgress(); });
    // A failure arrives as a negative number, which the bar's range of 0 to 100 doesn't hold;
    // hence the clamp.
    ProgressBar1.Value(static_cast<float>(std::clamp(progress, 0, kTransferDone)));
    if (progress >= kTransferDone || progress < 0) {
        // Stopped before the refill and the message box, so that no further tick runs this ending
        // a second time.
        Timer1.Enabled(false);
        forgetMergeTarget();
        refill();
        // With 12 rows before the load, 12 after it brings the message and 13 does not. A load
        // that failed is judged by the same count.
        if (dlTracks.ListItems.Count() <= rowsBeforeLoad_)
            forms::MsgBox(nothingLoadedMessage(loadingFrom_), forms::vbExclamation);
    }
}

void frmDLtrackForm::Form_Unload(int& /*Cancel*/)
{
    // The timer goes first, so no tick asks for the list of a layer being discarded. Errors of the
    // discard are swallowed to let the remaining steps run.
    Timer1.Enabled(false);
    forms::IgnoreErrors([] { SendDownloadedTracksCommand(DownloadedTracks::Discard); });
    LogNextLoadedFile(false);
    // Undoes the SubclassForm call of Form_Load.
    UnsubclassForm(*this);
}

} // namespace mapwright
