#include "app/mapsources/frmDownload.h"

#include <QListWidget>
#include <algorithm>

#include "app/files/files_pane.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_mouse_tools.h"
#include "app/mapsources/batch_tileset_list.h"
#include "app/mapsources/download_toggle.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/shell/status_line.h"

namespace mapwright {
namespace {

constexpr int kPollMilliseconds = 1000;
// Ticks with the download toggle found released before the window switches downloading back on:
// a little more than the minute the control waits after a failing server.
constexpr int kReleasedTicksBeforeReenable = 60;
// The control's answer for a job that has ended lies above the total.
constexpr int kCancelJob = -1;
constexpr float kHeadingPoints = 13;

const char* const kDrawPrompt = "Draw a box around the area you wish to download.  This can also be done by using the "
                                "'load tiles' mouse tool.";
const char* const kMissingMapsHelp =
    "Mapwright uses many public map servers, however, most of them do not allow programmatic or batch downloads.  "
    "Only a few are supported here, and sadly no viable Topo maps are currently allowed, sorry.";
const char* const kExitQuestion = "Batch downloading is in progress, are you sure you want to exit?";

// Sets whose servers do not allow batch fetching are never ticked when the window opens.
bool offeredUnticked(const std::string& caption)
{
    return caption.find("TIGER") != std::string::npos || caption.find("Urban") != std::string::npos;
}

// The control's status lines are longer than the status list is wide: each wraps onto as many
// rows as it needs, and the list scrolls only up and down.
void wrapStatusLines(forms::ListBox& status)
{
    auto* lines = qobject_cast<QListWidget*>(status.widget());
    if (!lines)
        return;
    lines->setWordWrap(true);
    lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lines->setResizeMode(QListView::Adjust);
}

// A line the control ends with a line break is one line: the break would leave an empty row.
std::string withoutTrailingBreaks(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

frmDownloadForm::frmDownloadForm() : Form("frmDownload")
{
    Caption("Download Maps");
    BorderStyle(forms::vbFixedSingle);
    MaxButton(false);
    Label1.Caption("Batch Download Tool");
    Label1.FontSize(kHeadingPoints);
    Label4.Caption("Status:");
    cmdDraw.Caption("Select Download Area");
    cmdSave.Caption("Save Download Box as GPX");
    cmdClear.Caption("Clear Box");
    lblprogress.Caption("0/0");
    lblprogress.Alignment(forms::vbCenter);
    OKButton.Caption("Start Download");
    CancelButton.Caption("Cancel");
    CancelButton.Cancel(true);
    cmdHelp.Caption("Why are maps missing here, help?");
    ProgressBar1.Min(0);
    ProgressBar1.Max(100);
    Timer1.Interval(kPollMilliseconds);
    Timer1.Enabled(false);
    tilesetLV.Checkboxes(true);
    tilesetLV.HideColumnHeaders(true);
    tilesetLV.LabelEdit(forms::lvwManual);

    cmdDraw.Click = [this] { cmdDraw_Click(); };
    cmdSave.Click = [this] { cmdSave_Click(); };
    cmdClear.Click = [this] { cmdClear_Click(); };
    OKButton.Click = [this] { OKButton_Click(); };
    CancelButton.Click = [this] { forms::Unload(*this); };
    cmdHelp.Click = [] { forms::MsgBox(kMissingMapsHelp, forms::vbOKOnly); };
    Timer1.Tick = [this] { Timer1_Timer(); };
}

void frmDownloadForm::Form_Load()
{
    Move(Left(), Top(), 7400, 7000);
    Label1.Move(240, 120, 6800, 360);
    tilesetLV.Move(240, 600, 3400, 4200);
    tilesetLV.ColumnHeaders.Add(0, "set", "Tile set", 3000);
    cmdDraw.Move(3840, 600, 3240, 420);
    cmdSave.Move(3840, 1140, 3240, 420);
    cmdClear.Move(3840, 1680, 3240, 420);
    cmdHelp.Move(3840, 2220, 3240, 420);
    Label4.Move(3840, 2760, 3240, 255);
    status.Move(3840, 3020, 3240, 1780);
    wrapStatusLines(status);
    progressText.Move(240, 4920, 6840, 315);
    ProgressBar1.Move(240, 5340, 6840, 300);
    lblprogress.Move(240, 5700, 6840, 255);
    OKButton.Move(3840, 6060, 1560, 420);
    CancelButton.Move(5520, 6060, 1560, 420);
    cmdSave.Enabled(false);
    cmdClear.Enabled(false);
    OKButton.Enabled(false);

    FillBatchTilesetList(tilesetLV);
    for (int row = 1; row <= tilesetLV.ListItems.Count(); ++row)
        if (offeredUnticked(tilesetLV.ListItems(row).Text()))
            tilesetLV.ListItems(row).Checked(false);
}

void frmDownloadForm::addStatusText(const std::string& text, bool replaceLast)
{
    if (replaceLast && status.ListCount() > 0)
        status.RemoveItem(status.ListCount() - 1);
    status.AddItem(withoutTrailingBreaks(text));
    status.ListIndex(status.ListCount() - 1);
}

void frmDownloadForm::enableAreaButtons()
{
    OKButton.Enabled(true);
    cmdClear.Enabled(true);
    cmdSave.Enabled(true);
}

void frmDownloadForm::cmdDraw_Click()
{
    forms::MsgBox(kDrawPrompt, forms::vbOKOnly);
    if (frmMainForm* main = MainWindow())
        SetMouseTool(*main, "reload");
    FocusMapControl();
}

void frmDownloadForm::cmdSave_Click()
{
    if (frmMainForm* main = MainWindow())
        main->mnuSaveSegAs_Click();
}

void frmDownloadForm::cmdClear_Click()
{
    SendMergeCommand(MergeCommand::ClearPieces);
    FocusMapControl();
}

void frmDownloadForm::OKButton_Click()
{
    offTicks = 0;
    status.Clear();
    progressText.Text("");
    if (!DownloadTogglePressed())
        PressDownloadToggle();
    ReadBatchTilesetList(tilesetLV);
    for (int n = 0; n < WmsServerCount; ++n) {
        const WmsServerRecord& s = WmsServers[static_cast<size_t>(n)];
        SendWmsServer(s, s.Active);
    }
    // The control reports through events while it sets the job up; the user may close this
    // window meanwhile, and then nothing of it may be touched.
    forms::FormPtr<frmDownloadForm> alive(this);
    const double total = CallControl("startBoxDownload",
        {I4Arg(BatchTileSets), I4Arg(BatchTileSets2), I4Arg(BatchWMS), I4Arg(BatchElevation ? 1 : 0)});
    if (!alive)
        return;
    totalTiles = static_cast<int32_t>(total);
    ShowStatus("Downloading the maps of the box: " + std::to_string(totalTiles) + " tiles...");
    Timer1.Enabled(true);
    OKButton.Enabled(false);
}

void frmDownloadForm::Timer1_Timer()
{
    if (!DownloadTogglePressed()) {
        ++offTicks;
        if (offTicks > kReleasedTicksBeforeReenable) {
            status.AddItem("Re-enabling downloading..");
            PressDownloadToggle();
            offTicks = 0;
        }
    }
    forms::FormPtr<frmDownloadForm> alive(this);
    const int32_t done = std::max<int32_t>(1, static_cast<int32_t>(CallControl("getBatchProgress")));
    if (!alive)
        return;
    if (done > totalTiles) {
        Timer1.Enabled(false);
        ProgressBar1.Value(100);
        lblprogress.Caption("Finished");
        ShowStatus("Map download of the box finished");
        OKButton.Enabled(true);
        return;
    }
    ProgressBar1.Value(static_cast<float>(static_cast<double>(done) / totalTiles * 100.0));
    lblprogress.Caption(std::to_string(done) + "/" + std::to_string(totalTiles));
}

void frmDownloadForm::cancelRunningJob()
{
    CallControl("startBoxDownload", {I4Arg(kCancelJob), I4Arg(kCancelJob), I4Arg(kCancelJob), I4Arg(kCancelJob)});
    Timer1.Enabled(false);
    OKButton.Enabled(true);
}

void frmDownloadForm::Form_QueryUnload(int& Cancel, int UnloadMode)
{
    if (Timer1.Enabled()) {
        const bool userClosed = UnloadMode == forms::vbFormControlMenu;
        if (!userClosed || forms::MsgBox(kExitQuestion, forms::vbQuestion | forms::vbYesNo) == forms::vbYes)
            cancelRunningJob();
        else
            Cancel = 1;
    }
    ReadBatchTilesetList(tilesetLV);
    // The box was drawn for this dialog: it leaves the map with it.
    if (!Cancel && cmdClear.Enabled())
        forms::IgnoreErrors([] { SendMergeCommand(MergeCommand::ClearPieces); });
}

} // namespace mapwright
