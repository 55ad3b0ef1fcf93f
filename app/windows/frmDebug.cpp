/*
 * A panel of maintenance commands for the control, driven by one table: each row ties a button to
 * its caption, its command and the arguments it takes. The constructor and placeControls build the
 * buttons from the table, and runCommand looks the pressed one up again to collect its file and
 * numbers. ShowDebugDialog fills the file lists at each opening. The program path and the port are
 * read from their settings in Form_Load and written back on unload.
 */
#include "app/windows/frmDebug.h"

#include <algorithm>
#include <array>

#include "app/files/file_question.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/setting_ports.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// What each button sends: its command, and which file and numbers go with it.
enum class FileArg { None, Chosen, Program, PenaltyFolder };
// Arrows sends the size and interval boxes as the two numbers; Port sends the port box as the
// first and 0 as the second.
enum class Numbers { None, Arrows, Port };
// The button number is the index passed to Command(), not the row's place in the table, so the two
// may differ.
struct MaintenanceCommand {
    int button;
    const char* caption;
    DebugCommand command;
    FileArg file;
    Numbers numbers;
};
// The order of the rows is the order on screen, left to right and then down. The stated size must
// match the rows: a row too few would leave a zeroed entry with a null caption. Each button number
// may appear once, since runCommand stops at the first match.
constexpr std::array<MaintenanceCommand, 15> kCommands{{
    {1, "Benchmark", DebugCommand::Benchmark, FileArg::None, Numbers::None},
    {3, "Strip Time Stamps from Selected File", DebugCommand::StripTimeAndSensors, FileArg::Chosen, Numbers::None},
    {4, "Subtract 7 hours", DebugCommand::SubtractSevenHours, FileArg::Chosen, Numbers::None},
    {5, "set arrow params", DebugCommand::SetArrowParams, FileArg::None, Numbers::Arrows},
    {6, "Invalidate Candian Topos", DebugCommand::InvalidateCanadianTopos, FileArg::None, Numbers::Arrows},
    {2, "Force Crash (Div by Zero)", DebugCommand::ForceCrash, FileArg::None, Numbers::None},
    {9, "Smooth Elevation", DebugCommand::SmoothElevation, FileArg::Chosen, Numbers::None},
    {18, "Remove negative elevations", DebugCommand::RemoveNegativeElevations, FileArg::Chosen, Numbers::None},
    {11, "Download MiniHomer", DebugCommand::DownloadMiniHomer, FileArg::Program, Numbers::Port},
    {12, "Run Penalty Scoring", DebugCommand::RunPenaltyScoring, FileArg::PenaltyFolder, Numbers::None},
    {16, "reorder waypoints for pathmark tracker based on track", DebugCommand::ReorderWaypoints, FileArg::Chosen,
        Numbers::None},
    {17, "AUTO MERGE", DebugCommand::AutoMerge, FileArg::Chosen, Numbers::None},
    {10, "full file simplify", DebugCommand::SimplifyFile, FileArg::Chosen, Numbers::None},
    {15, "interpolate segs based on min dist", DebugCommand::InterpolateSegments, FileArg::Chosen, Numbers::None},
    {8, "Load Spot Replay", DebugCommand::LoadSpotReplay, FileArg::None, Numbers::Arrows},
}};
constexpr const char* kPenaltyFolder = "/srv/penalty-scoring";

// Text that is not a number counts as 0, so an empty box sends 0 and does not stop the command.
double numberIn(const forms::TextBox& box) { return forms::IsNumeric(box.Text()) ? forms::Val(box.Text()) : 0; }

const RoomConnection kDebugRoom{[](frmMainForm& main) {
    main.menus().wire(MenuId::mnuDebugDialog, [] { ShowDebugDialog(); });
    // The panel belongs to no window, so the program's end would unload it after the settings are
    // written: it goes first, and the program path and port typed into it are kept.
    main.handOffs().unloadBeforeSettings.add("frmDebug", [] {
        if (frmDebugForm* panel = frmDebug.loaded())
            forms::Unload(*panel);
    });
}};

} // namespace

frmDebugForm::frmDebugForm() : ToolWindowForm("frmDebug", Refill::ByLauncherOnly)
{
    Caption("Mapwright DEBUG Form USE AT YOUR OWN RISK");
    BorderStyle(forms::vbSizable);
    cmd_google.Caption("Enable hidden maps: arcgis topo/google sat/maps/terrain (keys 6,7,8,9)");
    cmd_google.FontSize(12);
    Label10.Caption("GPS File");
    Label1.Caption("size");
    Text2.Text("40");
    Label2.Caption("interval");
    Text3.Text("100");
    Lab.Caption("Minihomer.  Path to GPSBabel program:");
    Command14.Caption("Browse...");
    Label3.Caption("Com Port#");
    Label7.Caption("Penalty Scoring");
    Label7.FontSize(18);
    Label4.Caption("Directory:");
    penaltytext.Text(kPenaltyFolder);
    Command13.Caption("Browse...");
    Label5.WordWrap(true);
    Label5.Caption("Directory must contain: route.kml, speedzones.gpx, vcp.gpx, and all named GPX files desired to be "
                   "scored.");
    Label6.WordWrap(true);
    Label6.Caption(
        "AUTO MERGE of track segments into continuous track.  1) all tracks must be in one file, selected "
        "above.  2) use merge tool to select and highlight the track you wish to be the start of the overall "
        "merged track");
    cmdDLTracks.Caption("Load DL Tracks");
    cmdDLTracks.Click = [] {
        const frmMainForm* main = MainWindow();
        if (main)
            main->handOffs().downloadedTrackMerge->show();
    };
    for (const MaintenanceCommand& c : kCommands) {
        Command(c.button).Caption(c.caption);
        // The handler keeps just the button's number; the file and numbers are read at the click,
        // so they are what the boxes hold then.
        Command(c.button).Click = [this, button = c.button] { runCommand(button); };
    }
    LayerCombo.Click = [this] { LayerCombo_Click(); };
    // The command carries no on or off value, so each click sends the same one. The box's state is
    // kept in GMEnabled, from which Form_Load sets it again.
    cmd_google.Click = [this] {
        forms::IgnoreErrors([] { SendDebugCommand(DebugCommand::EnableHiddenMaps); });
        GMEnabled = cmd_google.Value() == forms::vbChecked;
    };
    Command14.Click = [this] { chooseProgram(); };
    Command13.Click = [this] {
        // An empty answer means no folder was chosen, and the typed directory stays.
        const std::string chosen = forms::BrowseForFolder(this, "Select Directory", penaltytext.Text());
        if (!chosen.empty())
            penaltytext.Text(chosen);
    };
}

// The command buttons' least width, and the room a caption needs on either side (twips).
constexpr float kDebugLeastButtonWidth = 3800, kDebugCaptionMargin = 240;
constexpr float kDebugButtonGap = 100;

// Wide enough for the longest caption in the window's font, so that none is cut.
float frmDebugForm::commandButtonWidth() const
{
    float widest = kDebugLeastButtonWidth;
    // The margin counts twice, once for each side: a caption of 4000 twips asks for 4480, while
    // captions up to 3320 fit the least width.
    for (const MaintenanceCommand& c : kCommands)
        widest = std::max(widest, TextWidth(c.caption) + 2 * kDebugCaptionMargin);
    return widest;
}

// The width follows the captions, and everything right of the buttons follows the width. With the
// least width of 3800 the settings column starts at 8200 and the window is 11900 wide.
void frmDebugForm::placeControls()
{
    const float buttonWidth = commandButtonWidth();
    // The settings column stands right of the two columns of buttons.
    const float right = 240 + 2 * (buttonWidth + kDebugButtonGap) + 160;
    Move(Left(), Top(), right + 3700, 7600);
    cmd_google.Move(240, 120, 9800, 400);
    Label10.Move(240, 640, 1000, 285);
    LayerCombo.Move(1300, 600, 5000, 315);
    // This list is never seen: it holds the full paths in the same order as the names in
    // LayerCombo.
    hiddenfilenames.Visible(false);
    pathlabel.Move(240, 960, 6000, 285);
    pathlabel.FontSize(7);
    int row = 0;
    for (const MaintenanceCommand& c : kCommands) {
        const int column = row % 2, line = row / 2;
        Command(c.button).Move(
            240 + column * (buttonWidth + kDebugButtonGap), static_cast<float>(1320 + line * 440), buttonWidth, 375);
        ++row;
    }
    Label1.Move(right, 1360, 800, 285);
    Text2.Move(right + 900, 1320, 800, 315);
    Label2.Move(right, 1760, 800, 285);
    Text3.Move(right + 900, 1720, 800, 315);
    Lab.Move(right, 2240, 3600, 285);
    Text5.Move(right, 2560, 2200, 315);
    Command14.Move(right + 2250, 2560, 1000, 315);
    Label3.Move(right, 3000, 1000, 285);
    Text4.Move(right + 1000, 2960, 700, 315);
    Label7.Move(right, 3440, 3300, 450);
    Label4.Move(right, 3960, 1000, 285);
    penaltytext.Move(right, 4280, 2200, 315);
    Command13.Move(right + 2250, 4280, 1000, 315);
    Label5.Move(right, 4640, 3300, 1000);
    Label6.Move(240, 4960, right - 500, 800);
    cmdDLTracks.Move(240, 5900, 2000, 375);
}

void frmDebugForm::Form_Load()
{
    placeControls();
    Text4.Text(std::to_string(GPSPort));
    Text5.Text(GPSBabelPath);
    cmd_google.Value(GMEnabled ? forms::vbChecked : forms::vbUnchecked);
}

void frmDebugForm::Form_Unload(int& /*Cancel*/)
{
    // Text that TypedGpsPort does not accept as a port leaves the current port unchanged.
    if (const std::optional<int16_t> port = TypedGpsPort(Text4.Text()))
        ChooseGpsPort(*port);
    // Stored as typed, without a check. A path picked with Browse has already been stored by
    // chooseProgram.
    GPSBabelPath = Text5.Text();
}

// Uses the position selected in LayerCombo to look up the path in the hidden list. The answer is
// empty when nothing is selected or the hidden list has no such entry.
std::string frmDebugForm::chosenPath() const
{
    const int index = LayerCombo.ListIndex();
    return index >= 0 && index < hiddenfilenames.ListCount() ? hiddenfilenames.List(index) : std::string();
}

void frmDebugForm::LayerCombo_Click()
{
    // Keeps the hidden list's selection in step with the names. An error from a position it does
    // not have is ignored, and chosenPath does not depend on this selection.
    forms::IgnoreErrors([&] { hiddenfilenames.ListIndex(LayerCombo.ListIndex()); });
    pathlabel.Caption(LayerCombo.ListIndex() < 0 ? std::string() : "Path: " + chosenPath());
}

// The program is a file: it is chosen as one, and started later by its path with arguments.
void frmDebugForm::chooseProgram()
{
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Open,
        .fileName = Text5.Text(),
        .filter = "Programs|*",
        .flags = forms::cdlOFNFileMustExist,
        .title = "Select the GPSBabel program"});
    // Without a choice both the box and the setting keep their path.
    if (!chosen)
        return;
    Text5.Text(*chosen);
    GPSBabelPath = *chosen;
}

// Finds the button's row, gathers the arguments it names and sends them. A number not in the table
// sends nothing.
void frmDebugForm::runCommand(int button)
{
    for (const MaintenanceCommand& c : kCommands) {
        if (c.button != button)
            continue;
        // Stays empty for commands that take no file, and also for a Chosen command when no file
        // is selected; the command is sent all the same.
        std::string file;
        if (c.file == FileArg::Chosen)
            file = chosenPath();
        else if (c.file == FileArg::Program)
            file = Text5.Text();
        else if (c.file == FileArg::PenaltyFolder)
            file = penaltytext.Text();
        double v1 = 0, v2 = 0;
        if (c.numbers == Numbers::Arrows) {
            v1 = numberIn(Text2);
            v2 = numberIn(Text3);
        } else if (c.numbers == Numbers::Port) {
            // Read from the box, not from GPSPort, which takes over a typed port only when the
            // panel unloads.
            v1 = numberIn(Text4);
        }
        // An error raised by the command is dropped here, so the user gets no message from the
        // panel.
        forms::IgnoreErrors([&] { SendDebugCommand(c.command, file, v1, v2); });
        return;
    }
}

// Refills the lists at every call, even when the panel is already open, so files loaded since then
// appear and the selection returns to the first one.
void ShowDebugDialog()
{
    if (LayerCount == 0) {
        forms::MsgBox("Please load a file before selecting Debug Analysis.", forms::vbCritical);
        return;
    }
    frmDebugForm& window = *frmDebug;
    window.LayerCombo.Clear();
    window.hiddenfilenames.Clear();
    // Bounded by both the count and the vector's real size, so a count that runs ahead of the
    // vector cannot read past its end.
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i) {
        // Path and name are added in the same pass; chosenPath relies on both having the same
        // position.
        window.hiddenfilenames.AddItem(Layers[static_cast<size_t>(i)].Path);
        window.LayerCombo.AddItem(Layers[static_cast<size_t>(i)].Name);
    }
    window.Show(forms::vbModeless);
    if (window.LayerCombo.ListCount() > 0)
        window.LayerCombo.ListIndex(0);
    // Called directly as well, so that the path label is also cleared when the list has stayed
    // empty. After a selection it merely repeats the same result.
    window.LayerCombo_Click();
}

} // namespace mapwright
