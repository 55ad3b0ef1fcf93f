/*
 * Collects the settings for a network build, hands them to the control and follows the build until
 * it ends. Form_Load fills the window from the saved settings, and cmdMakeNetwork_Click checks the
 * output path, locks the inputs and starts the build. From then on a timer asks the control for
 * its progress, while the status lines that arrive through addStatusLine are kept for the message
 * shown on failure. setIdle brings the window back to its resting state, and Form_Unload cancels
 * the build and writes the settings back.
 */
#include "app/analysis/frmGraph.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/port/paths.h"

#include "app/analysis/analysis_common.h"
#include "app/files/file_question.h"
#include "app/files/files_pane.h"
#include "app/files/save_formats.h"
#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/shell/user_folders.h"
#include "app/text/path_helpers.h"

namespace mapwright {
namespace {

constexpr int kDefaultReduction = 75;
constexpr int kDefaultContraction = 45;
// Form_Load clamps the saved strengths to this same limit, so a stored 500 is loaded as 300.
constexpr int kStrengthMax = 300;
constexpr int kGraphPollMs = 500;
// Also the top of the progress bar's range, so a reported progress can be shown as it is.
constexpr int kBuildDone = 100;
// The engine's answer for a build that ended without a network.
constexpr int kBuildFailed = -1;
// The engine's answer for a network it could not keep in its file (nothing to write, or the write
// failed); its last status line names the file and why.
constexpr int kNetworkNotSaved = -2;
// makeGraph's show-construction value that only cancels a running build.
constexpr int kCancelBuild = -1;
constexpr long kNetworkSaveFlags = 8194;
constexpr const char* kBlankNetworkNameMessage =
    "Filename for Network cannot be empty: type a file name or choose one with \"...\".";

void setUpStrengthSlider(forms::Slider& slider)
{
    slider.Min(0);
    slider.Max(kStrengthMax);
    slider.SmallChange(1);
    slider.LargeChange(5);
    slider.TickFrequency(25);
}

// Why the network cannot be written where the path says: its folder does not exist, or the path
// itself is a folder, which no write can replace. Empty when it may (a bare name is written in
// the current folder).
std::string networkFolderRefusal(const std::string& path)
{
    // Tested before the parent folder, because an existing folder usually has an existing parent
    // and would pass the second test.
    if (FolderExists(path))
        return "Filename for Network: \"" + path + "\" is a folder; type the name of a file.";
    // For "/data/trips/trail.gpx" this is "/data/trips"; for a bare "trail.gpx" it is empty, and
    // the name is accepted without looking at the disk.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty() || FolderExists(folder.string()))
        return {};
    return "Filename for Network: the folder \"" + folder.string() + "\" does not exist.";
}

} // namespace

bool NetworkNameIsBlank(const std::string& typed)
{
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // taken as the name. "/data/" leaves an empty name.
    std::string name = typed.substr(typed.find_last_of(port::kPathSeparator) + 1);
    // The extensions are cut in turn from what is left: "trail.gpx" becomes "trail", and ".gpx"
    // becomes empty. The size test keeps the subtraction from going below zero on short names.
    for (const std::string extension : {".gpx", ".tgf"})
        if (name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            name.resize(name.size() - extension.size());
    // all_of is true for an empty name, so nothing typed counts as blank too. The unsigned char
    // parameter matters: isspace is undefined for negative values, which the bytes of accented
    // letters can be.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string NetworkOutputPath(const std::string& typed)
{
    // The search covers the whole text and is case-sensitive: "trail" becomes "trail.gpx", while
    // "trail.tgf" is returned unchanged.
    if (typed.find(".tgf") == std::string::npos && typed.find(".gpx") == std::string::npos)
        return typed + ".gpx";
    return typed;
}

frmGraphForm::frmGraphForm() : Form("frmGraph")
{
    Caption("Construct GPS Network");
    BorderStyle(forms::vbFixedSingle);
    MinButton(false);
    MaxButton(false);
    Label1.Caption("Form GPS Network from all enabled tracks");
    Label1.FontBold(true);
    Label2.Caption("Reduction Strength");
    Label3.Caption("Contraction Strength");
    setUpStrengthSlider(RSlider);
    setUpStrengthSlider(CSlider);
    defaultbutton.Caption("Restore Defaults");
    Label4.Caption("Show Construction");
    Label5.Caption("Show Reduction");
    Label6.Caption("Filename for Network");
    Label7.Caption("(Warning: will be overwriten)");
    filename.Text("UntitledGraph");
    chooseButton.Caption("...");
    statuswindow.MultiSelect(true);
    statustext.Visible(false);
    ProgressBar1.Min(0);
    ProgressBar1.Max(100);
    cmdMakeNetwork.Caption("Make Network");
    cmdCancel.Caption("Cancel");
    cmdCancel.Cancel(true);
    Command3.Caption("Help");
    timerGraphCreate.Interval(kGraphPollMs);
    // The poll runs only during a build: cmdMakeNetwork_Click turns it on and setIdle turns it
    // off.
    timerGraphCreate.Enabled(false);

    // Resets the two strengths only; the check boxes and the file name keep what the user set.
    defaultbutton.Click = [this] {
        RSlider.Value(kDefaultReduction);
        CSlider.Value(kDefaultContraction);
    };
    chooseButton.Click = [this] { chooseButton_Click(); };
    cmdMakeNetwork.Click = [this] { cmdMakeNetwork_Click(); };
    cmdCancel.Click = [this] { forms::Unload(*this); };
    Command3.Click = [] { ShowWebPage(ProductPage(kNetworkHelpPage)); };
    timerGraphCreate.Tick = [this] { timerGraphCreate_Timer(); };
}

void frmGraphForm::Form_Load()
{
    Move(Left(), Top(), 7000, 6900);
    Label1.Move(240, 120, 6000, 300);
    Label2.Move(240, 600, 2200, 255);
    RSlider.Move(2500, 540, 4000, 450);
    Label3.Move(240, 1140, 2200, 255);
    CSlider.Move(2500, 1080, 4000, 450);
    defaultbutton.Move(4900, 1620, 1600, 375);
    Label4.Move(240, 1680, 1900, 255);
    constcheck.Move(2150, 1680, 255, 255);
    Label5.Move(2600, 1680, 1700, 255);
    redcheck.Move(4320, 1680, 255, 255);
    Label6.Move(240, 2160, 2300, 255);
    Label7.Move(2600, 2160, 3000, 255);
    filename.Move(240, 2460, 5800, 315);
    chooseButton.Move(6160, 2440, 380, 345);
    statuswindow.Move(240, 2940, 6300, 2400);
    ProgressBar1.Move(240, 5440, 6300, 255);
    cmdMakeNetwork.Move(240, 5820, 1800, 420);
    cmdCancel.Move(2300, 5820, 1500, 420);
    Command3.Move(5040, 5820, 1500, 420);
    statustext.Move(240, 7000, 5900, 1200);

    // A slider accepts 0 to 300, so a setting outside that range is brought to the nearer end
    // before it is loaded.
    RSlider.Value(std::clamp<int>(ReductionStrength, 0, kStrengthMax));
    CSlider.Value(std::clamp<int>(ContractionStrength, 0, kStrengthMax));
    redcheck.Value(ShowReduction != 0 ? forms::vbChecked : forms::vbUnchecked);
    constcheck.Value(ShowConstruction != 0 ? forms::vbChecked : forms::vbUnchecked);
    // Replaces the name set in the constructor: the name used last, or a default file in the
    // user's track folder when none was saved.
    filename.Text(!NetworkLastFileName.empty() ? NetworkLastFileName : DefaultTrackDirectory + "/UntitledGraph.gpx");
    setIdle();
}

// Undoes the lock that cmdMakeNetwork_Click puts on the window. It runs at load and whenever the
// timer sees a build end, whether it succeeded or failed, so a control disabled for a build must
// also be listed here or it stays disabled.
void frmGraphForm::setIdle()
{
    building_ = false;
    timerGraphCreate.Enabled(false);
    ProgressBar1.Visible(false);
    for (forms::Control* control : std::initializer_list<forms::Control*>{
             &RSlider, &CSlider, &constcheck, &redcheck, &filename, &chooseButton, &cmdMakeNetwork})
        control->Enabled(true);
}

void frmGraphForm::chooseButton_Click()
{
    // The refusal callback applies the same loaded-file test that outputPathAccepted applies to a
    // typed path.
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Save,
        .filter = SaveFilterOf({".gpx", ".tcx"}),
        .flags = kNetworkSaveFlags,
        .initDir = DefaultTrackDirectory,
        .title = "Choose file for resulting Network...",
        .refuses = [](const std::string& name) { return RefusedAsLoaded(name); }});
    if (!chosen)
        return;
    const std::string& path = *chosen;
    LastDialogDir = GetFilename(path, 1);
    filename.Text(path);
    // Remembered so that outputPathAccepted does not ask a second time about replacing this file.
    // Editing the name afterwards makes the two differ, and the question comes back.
    chosenPath_ = path;
}

// A typed path gets the checks the save dialog gives a chosen one: never a loaded file, never a
// folder, a folder that exists, and an existing file only when the user agrees to replace it.
bool frmGraphForm::outputPathAccepted(const std::string& path)
{
    if (RefusedAsLoaded(path))
        return false;
    if (const std::string refusal = networkFolderRefusal(path); !refusal.empty()) {
        forms::MsgBox(refusal, forms::vbExclamation);
        return false;
    }
    // With an error code, exists reports a failed lookup as false instead of throwing, so a path
    // that cannot be examined is treated as new.
    std::error_code error;
    if (path != chosenPath_ && std::filesystem::exists(path, error)) {
        const int answer = forms::MsgBox(
            path + " already exists.\r\nDo you want to replace it?", forms::vbYesNo | forms::vbExclamation);
        if (answer != forms::vbYes)
            return false;
    }
    return true;
}

void frmGraphForm::cmdMakeNetwork_Click()
{
    // Checked on the typed text, before NetworkOutputPath adds an extension: an empty box would
    // otherwise turn into ".gpx".
    if (NetworkNameIsBlank(filename.Text())) {
        forms::MsgBox(kBlankNetworkNameMessage, forms::vbExclamation);
        return;
    }
    const std::string path = NetworkOutputPath(filename.Text());
    if (!outputPathAccepted(path))
        return;
    const int showConstruction = constcheck.Value() == forms::vbChecked ? 1 : 0;
    const int showReduction = redcheck.Value() == forms::vbChecked ? 1 : 0;
    ProgressBar1.Value(0);
    ProgressBar1.Visible(true);
    for (forms::Control* control :
        std::initializer_list<forms::Control*>{&RSlider, &CSlider, &constcheck, &redcheck, &filename, &chooseButton})
        control->Enabled(false);
    statuswindow.Clear();
    // Cleared for each build, so that a failure message cannot quote the last line of an earlier
    // one.
    lastStatus_.clear();
    // Keeps the text as typed, without the extension that may have been added to the path.
    NetworkLastFileName = filename.Text();
    building_ = true;
    CallControl("makeGraph",
        {I4Arg(RSlider.Value()), I4Arg(RSlider.Value()), I4Arg(CSlider.Value()), TextArg(path), I2Arg(showConstruction),
            I2Arg(showReduction)});
    cmdMakeNetwork.Enabled(false);
    timerGraphCreate.Enabled(true);
}

// Reads the progress once per tick. The two failure codes are handled before the bar is set, since
// they are answers and not amounts of progress.
void frmGraphForm::timerGraphCreate_Timer()
{
    const int progress = static_cast<int>(CallControl("getGraphProgress"));
    if (progress == kBuildDone) {
        setIdle();
    } else if (progress == kBuildFailed || progress == kNetworkNotSaved) {
        // The box waits for the user: the poll stops first so that it cannot ask again meanwhile.
        setIdle();
        const std::string what =
            progress == kBuildFailed ? "The network could not be built." : "The network was not saved.";
        forms::MsgBox(what + (lastStatus_.empty() ? std::string() : "\r\n" + lastStatus_), forms::vbCritical);
        return;
    }
    // The bar takes 0 to 100, so the sign is dropped and larger values are capped: -40 is shown as
    // 40 and 130 as 100.
    ProgressBar1.Value(static_cast<float>(std::min(std::abs(progress), kBuildDone)));
}

// Each line goes to the visible list and to the hidden text box, and the latest one is held for
// the timer's failure message.
void frmGraphForm::addStatusLine(const std::string& line)
{
    statuswindow.AddItem(line);
    statustext.Text(statustext.Text() + "\r\n" + line);
    lastStatus_ = line;
}

void frmGraphForm::Form_Unload(int& /*Cancel*/)
{
    // Stopped first, so that no tick asks for progress while the window is closing.
    timerGraphCreate.Enabled(false);
    // The cancel is sent whether or not a build is running, and an error in it is swallowed so
    // that the settings below are still stored.
    forms::IgnoreErrors([this] {
        CallControl("makeGraph",
            {I4Arg(RSlider.Value()), I4Arg(RSlider.Value()), I4Arg(CSlider.Value()), TextArg("graph.tgf"),
                I2Arg(kCancelBuild), I2Arg(kCancelBuild)});
    });
    // The sliders stay within 0 to 300, so the narrowing to 16 bits loses nothing.
    ReductionStrength = static_cast<int16_t>(RSlider.Value());
    ContractionStrength = static_cast<int16_t>(CSlider.Value());
    ShowReduction = static_cast<int16_t>(redcheck.Value() == forms::vbChecked ? 1 : 0);
    ShowConstruction = static_cast<int16_t>(constcheck.Value() == forms::vbChecked ? 1 : 0);
    NetworkLastFileName = filename.Text();
}

} // namespace mapwright
