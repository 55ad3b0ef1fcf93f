/*
 * Shows climbing totals for one loaded file under adjustable settings. Nearly every control ends
 * in updateStats, which gathers the whole state of the form into one ClimbingRequest and sends it.
 * The answer returns as an event through ReturnClimbingStats to showAnswer, which lines up the
 * columns and decides whether Timer1 should ask again because elevation data are still incomplete.
 * Presets only move the controls, and the two elevation buttons change the loaded track itself
 * before new totals are requested.
 */
#include "app/analysis/frmClimb.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/analysis/analysis_common.h"
#include "app/main/control_settings.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/control_events.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

constexpr int kClimbingStats = 0;
constexpr int kDemPollMs = 4000;
// These numbers are also the rows of sourceCombo, so its entries must be added in this order.
constexpr int kGpsSource = 0;
constexpr int kDemSource = 1;
// The eighth argument of set3dSettings: where elevation-model data come from.
constexpr int kDownloadCache = 1;

// A preset's settings; -1 leaves that control as it is.
struct ClimbPreset {
    const char* name;
    int source;
    int minGain;
    int subdivide;
    // Both subdivide and moving go straight into check boxes, where 1 is checked and 0 unchecked.
    int spacing;
    int moving;
    int filter;
};
// The rows of presetCombo are indexes into this table. The fourth entry, for instance, chooses the
// elevation model, a minimum gain of 0, subdividing at a spacing of 20, no moving-time check and
// no filter.
constexpr ClimbPreset kPresets[] = {
    {"Mapwright", kGpsSource, 0, 0, -1, 1, 2},
    {"Straight GPS", kGpsSource, 0, 0, -1, 0, 0},
    {"Straight DEM", kDemSource, 0, 0, -1, 0, 0},
    {"TopoUSA", kDemSource, 0, 1, 20, 0, 0},
    {"Maptech", kDemSource, 10, 0, -1, 0, 0},
    {"Strava-Garmin Connect", kGpsSource, 0, 0, -1, 0, 2},
};

// The slider holds a half width: 2 means two points on either side and the middle one, so 5 is
// shown, and the top value 10 shows 21. At 0 the text is "0" rather than 1, for no filtering.
std::string filterWidthText(int halfWidth) { return halfWidth > 0 ? std::to_string(2 * halfWidth + 1) : "0"; }

// The answer's rows are "method: <tab> total unit" with the totals right-aligned in a fixed width;
// in a fixed-pitch font with every label padded to the longest the totals stand in one column.
constexpr const char* kAnswerFont = "DejaVu Sans Mono";

// Splits the text into lines, finds the longest label and replaces each line's first tab with
// enough spaces to reach it. With labels of 3 and 6 characters widest is 6, so the first gets 3
// spaces and the second none. Lines without a tab pass unchanged.
std::string withTotalsInOneColumn(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = text.find('\n', start);
        // Each line keeps its newline, so joining them again needs no separator. A text that ends
        // in a newline yields a last empty line, which adds nothing.
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    size_t widest = 0;
    for (const std::string& line : lines)
        if (const size_t tab = line.find('\t'); tab != std::string::npos)
            widest = std::max(widest, tab);
    std::string aligned;
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        aligned += tab == std::string::npos
            ? line
            : line.substr(0, tab) + std::string(widest - tab, ' ') + line.substr(tab + 1);
    }
    return aligned;
}

} // namespace

frmClimbForm::frmClimbForm() : ToolWindowForm("frmClimb")
{
    Caption("Climbing Analysis");
    BorderStyle(forms::vbFixedSingle);
    MaxButton(false);
    Label4.Caption("File for analysis");
    pathlabel.FontSize(7);
    statstext.Locked(true);
    statstext.FontName(kAnswerFont);
    Frame1.Caption("Custom Algorithm Settings");
    Label1.Caption("Data Source");
    Label2.Caption("Minimum Gain");
    Label3.Caption("Box Filter Width");
    Label5.Caption("Presets:");
    Label6.Caption("DEM Source:");
    Label7.Caption("DEM Interpolation method");
    mingainslider.Min(0);
    mingainslider.Max(100);
    mingainslider.SmallChange(5);
    mingainslider.LargeChange(5);
    mingain.Locked(true);
    mingain.Text("0 m");
    distcheck.Caption("Subdivide segments using spacing:");
    distslider.Min(1);
    distslider.Max(200);
    distslider.SmallChange(5);
    distslider.LargeChange(5);
    distslider.Value(5);
    dist.Locked(true);
    dist.Text("5 m");
    distslider.Enabled(false);
    dist.Enabled(false);
    movingcheck.Caption("Check Moving Time");
    movingcheck.Value(forms::vbChecked);
    filterslider.Min(0);
    filterslider.Max(10);
    filterslider.SmallChange(1);
    filterslider.LargeChange(5);
    filtertext.Locked(true);
    filtertext.Text("0");
    demButton.Caption("Add DEM Elevation to Track");
    cmdSmooth.Caption("Filter (smooth) Elevation Data");
    cmdHelp.Caption("Help");
    Timer1.Interval(kDemPollMs);
    Timer1.Enabled(false);

    sourceCombo.Click = [this] { sourceCombo_Click(); };
    // Shared by Scroll and Change, so the text and the totals follow the slider while it is
    // dragged as well as when its value is set.
    auto minGainMoved = [this] {
        mingain.Text(std::to_string(mingainslider.Value()) + " m");
        updateStats();
    };
    mingainslider.Scroll = minGainMoved;
    mingainslider.Change = minGainMoved;
    distcheck.Click = [this] { distcheck_Click(); };
    auto spacingMoved = [this] {
        dist.Text(std::to_string(distslider.Value()) + " m");
        updateStats();
    };
    distslider.Scroll = spacingMoved;
    distslider.Change = spacingMoved;
    movingcheck.Click = [this] { updateStats(); };
    filterslider.Scroll = [this] { filterslider_Change(); };
    filterslider.Change = [this] { filterslider_Change(); };
    presetCombo.Click = [this] { presetCombo_Click(); };
    InterpCombo.Click = [this] { updateStats(); };
    cmbEleSource.Click = [this] { cmbEleSource_Click(); };
    demButton.Click = [this] { demButton_Click(); };
    cmdSmooth.Click = [this] { cmdSmooth_Click(); };
    cmdHelp.Click = [] { ShowWebPage(ProductPage(kClimbingHelpPage)); };
    // Each tick repeats the whole request; its answer then decides in showAnswer whether the timer
    // goes on.
    Timer1.Tick = [this] { updateStats(); };
}

void frmClimbForm::Form_Load()
{
    Move(Left(), Top(), 11000, 7300);
    Label4.Move(120, 120, 1500, 255);
    LayerCombo.Move(1680, 80, 4000, 315);
    pathlabel.Move(120, 440, 10600, 200);
    statstext.Move(120, 680, 4600, 5900);
    Frame1.Move(4860, 680, 5900, 3900);
    Label1.Move(120, 340, 1700, 255);
    sourceCombo.Move(1900, 300, 2800, 315);
    Label2.Move(120, 720, 1700, 255);
    mingainslider.Move(1900, 680, 2600, 375);
    mingain.Move(4700, 700, 900, 285);
    distcheck.Move(120, 1160, 5000, 255);
    distslider.Move(1900, 1460, 2600, 375);
    dist.Move(4700, 1480, 900, 285);
    movingcheck.Move(120, 1940, 4200, 255);
    Label3.Move(120, 2340, 1700, 255);
    filterslider.Move(1900, 2300, 2600, 375);
    filtertext.Move(4700, 2320, 900, 285);
    Label5.Move(120, 3000, 1700, 255);
    presetCombo.Move(1900, 2960, 2800, 315);
    Label6.Move(4860, 4700, 2600, 255);
    cmbEleSource.Move(7500, 4660, 3260, 315);
    Label7.Move(4860, 5100, 2600, 255);
    InterpCombo.Move(7500, 5060, 3260, 315);
    demButton.Move(4860, 5520, 2900, 400);
    cmdSmooth.Move(7860, 5520, 2900, 400);
    cmdHelp.Move(9560, 6100, 1200, 400);

    cmbEleSource.AddItem("Use local DEM files if available");
    cmbEleSource.AddItem("Download/Cache");
    // ForceDownload is used as a row number, so row 0 has to stay the local files and row 1,
    // kDownloadCache, the download.
    cmbEleSource.ListIndex(ForceDownload);
    sourceCombo.AddItem("GPS (GPX stored)");
    sourceCombo.AddItem("DEM");
    sourceCombo.ListIndex(kGpsSource);
    InterpCombo.AddItem("Bilinear");
    InterpCombo.AddItem("Bicubic (smooth)");
    InterpCombo.AddItem("Bicubic (accurate)");
    InterpCombo.AddItem("From Loaded Tracks");
    // The row number is also what updateStats and demButton_Click pass on as the interpolation
    // method, so the order of the entries carries meaning.
    InterpCombo.ListIndex(Interpolation3d);
    for (const ClimbPreset& preset : kPresets)
        presetCombo.AddItem(preset.name);
    presetCombo.ListIndex(0);
    if (LayerCount > 0)
        updateStats();
}

// Reads the path from the hidden list, not the combo, which shows only names; without a chosen row
// it gives an empty string.
std::string frmClimbForm::chosenPath()
{
    const int index = hiddenfilenames.ListIndex();
    return index >= 0 ? hiddenfilenames.List(index) : std::string();
}

void frmClimbForm::LayerCombo_Click()
{
    if (!IsLoaded())
        return;
    // The hidden list has to follow first, because chosenPath reads it both for the label and for
    // the request.
    const int index = FollowChosenLayer(*this);
    pathlabel.Caption(index < 0 ? "" : "Path: " + chosenPath());
    updateStats();
}

// Sends the values of disabled controls too. The subdivide check box travels as flag beside the
// spacing, and the filter goes out as the half width, 2 where the box shows 5.
void frmClimbForm::updateStats()
{
    // Control events can come before the form is loaded, when the lists are not filled yet.
    if (!IsLoaded())
        return;
    ClimbingRequest request;
    request.command = kClimbingStats;
    request.source = sourceCombo.ListIndex();
    request.minGain = mingainslider.Value();
    request.distance = distslider.Value();
    request.filter = filterslider.Value();
    request.movingOnly = movingcheck.Value() == forms::vbChecked;
    request.interpolation = InterpCombo.ListIndex();
    request.flag = distcheck.Value() == forms::vbChecked;
    RequestClimbingStats(chosenPath(), request);
}

void frmClimbForm::showAnswer(const std::string& text, bool demComplete)
{
    if (!Visible())
        return;
    statstext.Text(withTotalsInOneColumn(text));
    Refresh();
    // Polls only while a downloading source is chosen and data are still missing. Row 1 with an
    // incomplete answer turns the timer on; a complete answer or row 0 turns it off, so the
    // polling ends by itself.
    Timer1.Enabled(cmbEleSource.ListIndex() >= kDownloadCache && !demComplete);
}

void frmClimbForm::sourceCombo_Click()
{
    updateStats();
    // Subdividing applies to the elevation model and the box filter to GPS data, so each source
    // enables its own controls. The spacing slider needs the check box as well.
    const bool gps = sourceCombo.ListIndex() == kGpsSource;
    distcheck.Enabled(!gps);
    const bool spacing = !gps && distcheck.Value() == forms::vbChecked;
    distslider.Enabled(spacing);
    dist.Enabled(spacing);
    filterslider.Enabled(gps);
    filtertext.Enabled(gps);
}

void frmClimbForm::distcheck_Click()
{
    updateStats();
    // The source is not tested here, as sourceCombo_Click disables this check box for GPS data.
    const bool spacing = distcheck.Value() == forms::vbChecked;
    distslider.Enabled(spacing);
    dist.Enabled(spacing);
}

void frmClimbForm::filterslider_Change()
{
    filtertext.Text(filterWidthText(filterslider.Value()));
    filterslider.ToolTipText(filtertext.Text());
    updateStats();
}

void frmClimbForm::presetCombo_Click()
{
    const int index = presetCombo.ListIndex();
    // Covers -1 for no chosen row, which would otherwise index in front of the table.
    if (index < 0 || index >= static_cast<int>(std::size(kPresets)))
        return;
    const ClimbPreset& preset = kPresets[index];
    // There is no updateStats in this method; the request is left to the events of the controls
    // being set.
    sourceCombo.ListIndex(preset.source);
    mingainslider.Value(preset.minGain);
    distcheck.Value(preset.subdivide);
    // Entries with -1 keep the spacing the user last chose.
    if (preset.spacing >= 0)
        distslider.Value(preset.spacing);
    movingcheck.Value(preset.moving);
    filterslider.Value(preset.filter);
}

void frmClimbForm::cmbEleSource_Click()
{
    // The control has to know the new source before the totals are asked for, or they would be
    // worked out with the old one.
    Send3dSettingsWithElevationSource(cmbEleSource.ListIndex());
    updateStats();
}

void frmClimbForm::demButton_Click()
{
    const int answer = forms::MsgBox(
        "WARNING, current elevation values will be overwritten with DEM values (file will not be saved).  Proceed?",
        forms::vbYesNo | forms::vbQuestion);
    if (answer == forms::vbYes) {
        // Disabled for the length of the call, so that a second click cannot start another
        // assignment on top of it.
        demButton.Enabled(false);
        AssignElevations(chosenPath(), InterpCombo.ListIndex(), true);
        demButton.Enabled(true);
    }
    updateStats();
}

void frmClimbForm::cmdSmooth_Click()
{
    // Smooths the loaded track's elevations without asking first; the request after it shows the
    // totals that result.
    SendDebugCommand(DebugCommand::SmoothElevation, chosenPath());
    updateStats();
}

void frmClimbForm::Form_Unload(int& /*Cancel*/)
{
    // Stopped first, so no tick sends another request while the form closes. Then a running
    // elevation assignment is cancelled, and an error in doing so does not stop the close.
    Timer1.Enabled(false);
    forms::IgnoreErrors([] { CancelElevationAssignment(); });
}

// Takes the text from the event's first argument and, from the second, whether the elevation data
// are complete, any number but 0 meaning yes. An answer that comes after the window was closed is
// dropped.
void ReturnClimbingStats(const EventArgs& e)
{
    if (IsFormLoaded(frmClimb))
        frmClimb->showAnswer(e.text(0), e.number(1) != 0);
}

} // namespace mapwright
