/*
 * Edits the athlete's settings and asks the control for the training score of the chosen file.
 * Form_Load fills the boxes from the stored settings; SendAthleteStats checks all of them through
 * firstRefusal, writes them back and passes them to the control. That happens on computing and on
 * closing, while the threshold mode is stored as soon as an option is clicked. The score comes
 * back later as the returnGOVSS event, whose handler fills the results box.
 */
#include "app/analysis/frmAthlete.h"

#include <sstream>

#include "app/analysis/analysis_common.h"
#include "app/files/file_question.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/shell/status_line.h"
#include "app/text/path_helpers.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

constexpr long kRaceDayFlags = 8202;
constexpr double kSecondsPerDay = 86400;
constexpr int kSecondsPerMinute = 60;
// The threshold power a user may type, in watts: a runner's.
constexpr SettingRange kThresholdPowerRange{1, 2000};

// Settings held in single precision show the digits they were typed with.
std::string numberText(double value) { return forms::Format(value, "0.#####"); }

// A box of a number the window stores: its name in the messages, and the values it takes.
struct NumberBox {
    // A reference, so a NumberBox must not outlive the form that owns the box.
    const forms::TextBox& box;
    const char* name;
    SettingRange range;
};

// Why the box's text cannot be stored; empty when it can.
std::string refusalOf(const NumberBox& number, const std::string& after = {})
{
    // The text has to pass both IsNumeric and ParseUserNumber; failing either counts as not
    // numeric.
    const std::optional<double> value =
        forms::IsNumeric(number.box.Text()) ? forms::ParseUserNumber(number.box.Text()) : std::nullopt;
    if (!value)
        return std::string(number.name) + " must be numeric" + after + ".";
    if (!number.range.holds(*value))
        return std::string(number.name) + " must be a number from " + numberText(number.range.least) + " to " +
            numberText(number.range.most) + after + ".";
    return {};
}

// Dereferences the parsed value unchecked, so it may be called only on a box that firstRefusal has
// accepted.
float storedNumber(const forms::TextBox& box) { return static_cast<float>(*forms::ParseUserNumber(box.Text())); }

} // namespace

// Reads the parts from left to right, multiplying by 60 before each is added. For "1 2:03:04" the
// day is split off, then 2 becomes 2 * 60 + 3 = 123 and 123 * 60 + 4 = 7384, and one day of 86400
// makes 93784 seconds.
std::optional<double> ElapsedTextSeconds(const std::string& text)
{
    std::string rest = text;
    double days = 0;
    const size_t space = rest.find(' ');
    if (space != std::string::npos) {
        const std::optional<double> d = forms::ParseUserNumber(rest.substr(0, space));
        if (!d || *d < 0)
            return std::nullopt;
        days = *d;
        // Only the first space separates days; a second one stays in the rest and fails the digits
        // test below.
        rest = rest.substr(space + 1);
    }
    std::vector<std::string> parts;
    std::stringstream in(rest);
    for (std::string part; std::getline(in, part, ':');)
        parts.push_back(part);
    // A lone number is refused, since it could mean seconds, minutes or hours.
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    double seconds = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Digits only, which keeps out signs, decimal points and the empty part of "1::05" before
        // the number is parsed.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        // Minutes and seconds after a larger unit are two digits below 60, as in "1:05:09". Hours
        // of more digits than a number holds are no time either.
        const std::optional<double> n = forms::ParseUserNumber(part);
        // The first part has no upper limit, so "90:00" is 5400 seconds, while "1:5" and "1:75"
        // are refused.
        if (!n || (i > 0 && (part.size() != 2 || *n >= kSecondsPerMinute)))
            return std::nullopt;
        seconds = seconds * kSecondsPerMinute + *n;
    }
    return days * kSecondsPerDay + seconds;
}

frmAthleteForm::frmAthleteForm() : ToolWindowForm("frmAthlete")
{
    Caption("Run Analysis");
    BorderStyle(forms::vbFixedSingle);
    MinButton(false);
    MaxButton(false);
    Label1.Caption("Name:");
    Label2.Caption("Age:");
    Label3.Caption("Sex:");
    Label4.Caption("Height (m):");
    Label5.Caption("Weight (kg):");
    Frame1.Caption("Threshold Power");
    Option1.Caption("Estimate");
    Option2.Caption("Input:");
    Label6.Caption("Test Distance (km):");
    Label7.Caption("Test Avg Slope (0-0.5):");
    Label8.Caption("Time:");
    Label9.Caption("Calculated Average Power:");
    Label10.Caption("File for analysis");
    pathlabel.FontName("Tahoma");
    pathlabel.FontSize(7);
    results.FontName("Verdana");
    results.FontSize(8.5f);
    cmdCompute.Caption("Compute GOVSS");
    assigncmd.Caption("Correct Elevations");
    cmdExport.Caption("Export to RaceDay");
    cmdwhatgovss.Caption("What's GOVSS? (Help)");

    Option1.Click = [this] { UpdateThresholdMode(); };
    Option2.Click = [this] { UpdateThresholdMode(); };
    cmdCompute.Click = [this] { cmdCompute_Click(); };
    assigncmd.Click = [this] {
        // The elevations are replaced first, so that the score asked for next is worked out from
        // the corrected ones.
        AssignElevations(hiddenfilenames.Text(), 0, true);
        cmdCompute_Click();
    };
    cmdExport.Click = [this] { cmdExport_Click(); };
    cmdwhatgovss.Click = [] { ShowWebPage(ProductPage(kGovssHelpPage)); };
}

void frmAthleteForm::Form_Load()
{
    Move(Left(), Top(), 9400, 6600);
    const std::pair<forms::Label*, forms::Control*> rows[] = {
        {&Label1, &namebox}, {&Label2, &agebox}, {&Label3, &sexcombo}, {&Label4, &heightbox}, {&Label5, &weightbox}};
    int y = 240;
    for (const auto& [label, box] : rows) {
        label->Move(240, static_cast<float>(y), 1300, 255);
        box->Move(1600, static_cast<float>(y - 40), 2200, 315);
        y += 420;
    }
    Frame1.Move(4000, 120, 5100, 2500);
    Option1.Move(120, 300, 1400, 300);
    Option2.Move(1700, 300, 1400, 300);
    const std::pair<forms::Label*, forms::TextBox*> tests[] = {
        {&Label6, &distbox}, {&Label7, &slopebox}, {&Label8, &timebox}, {&Label9, &calcbox}};
    y = 680;
    for (const auto& [label, box] : tests) {
        label->Move(120, static_cast<float>(y), 3000, 255);
        box->Move(3300, static_cast<float>(y - 40), 1600, 315);
        y += 420;
    }
    Label10.Move(240, 2760, 1500, 255);
    LayerCombo.Move(1800, 2720, 4000, 315);
    pathlabel.Move(240, 3080, 8800, 200);
    results.Move(240, 3340, 8800, 1700);
    cmdCompute.Move(240, 5200, 2000, 420);
    assigncmd.Move(2400, 5200, 2100, 420);
    cmdExport.Move(4660, 5200, 2100, 420);
    cmdwhatgovss.Move(6920, 5200, 2120, 420);

    // The row numbers are the stored codes: SendAthleteStats writes the chosen row into
    // AthleteSex, so the order of these two entries must stay.
    sexcombo.AddItem("Male");
    sexcombo.AddItem("Female");
    namebox.Text(AthleteName);
    agebox.Text(numberText(AthleteAge));
    heightbox.Text(numberText(AthleteHeight));
    weightbox.Text(numberText(AthleteWeight));
    distbox.Text(numberText(ThresholdDist));
    slopebox.Text(numberText(ThresholdSlope));
    sexcombo.ListIndex(AthleteSex == 1 ? 1 : 0);
    timebox.Text(FormatDuration(ThresholdTime));
    // ThresholdFile holds the text of calcbox, which in input mode is a power in watts, not a
    // path.
    calcbox.Text(ThresholdFile);
    if (ThresholdType != 0)
        Option2.Value(true);
    else
        Option1.Value(true);
    // Has to follow the choice of option above, because it writes ThresholdType back from the
    // buttons; run earlier, it could overwrite the stored mode.
    UpdateThresholdMode();
}

// Shows the path of the chosen file but asks for no score; the results change only when an answer
// to a computation arrives.
void frmAthleteForm::LayerCombo_Click()
{
    // LaunchOnLoadedFile empties and fills the combo before it shows the form, so a click can come
    // before Form_Load has run.
    if (!IsLoaded())
        return;
    const int index = FollowChosenLayer(*this);
    pathlabel.Caption(index < 0 ? "" : "Path: " + hiddenfilenames.Text());
}

// Stores the mode, 0 for the estimate and 1 for the typed power, and enables only the boxes that
// mode uses. The disabled boxes keep their texts.
void frmAthleteForm::UpdateThresholdMode()
{
    const bool estimate = Option1.Value();
    ThresholdType = static_cast<int16_t>(estimate ? 0 : 1);
    distbox.Enabled(estimate);
    slopebox.Enabled(estimate);
    timebox.Enabled(estimate);
    calcbox.Enabled(!estimate);
}

// The first refusal of the boxes in the window's order; empty when every box can be stored.
std::string frmAthleteForm::firstRefusal() const
{
    // Distance and slope are checked in both modes, even while disabled, because SendAthleteStats
    // stores them either way. DeclaredRange finds a setting's limits by the address of its
    // variable.
    const NumberBox numbers[] = {{agebox, "Age", DeclaredRange(&AthleteAge)},
        {heightbox, "Height", DeclaredRange(&AthleteHeight)}, {weightbox, "Weight", DeclaredRange(&AthleteWeight)},
        {distbox, "Test distance", DeclaredRange(&ThresholdDist)},
        {slopebox, "Test slope", DeclaredRange(&ThresholdSlope)}};
    for (const NumberBox& number : numbers)
        if (std::string refusal = refusalOf(number); !refusal.empty())
            return refusal;
    // The typed power matters only in input mode; in estimate mode its text is stored unchecked.
    if (Option2.Value())
        if (std::string refusal =
                refusalOf({calcbox, "LT Power", kThresholdPowerRange}, ", or choose \"estimate\" option");
            !refusal.empty())
            return refusal;
    const std::optional<double> testTime = ElapsedTextSeconds(timebox.Text());
    if (!testTime)
        return "Time must be an elapsed time (h:mm:ss).";
    if (const SettingRange& times = DeclaredRange(&ThresholdTime); !times.holds(*testTime))
        return "Time must be an elapsed time from " + FormatDuration(times.least) + " to " +
            FormatDuration(times.most) + ".";
    return {};
}

// All or nothing for the boxes: every check comes before the first assignment, so a refusal leaves
// their settings as they were and returns false after the message.
bool frmAthleteForm::SendAthleteStats()
{
    if (const std::string refusal = firstRefusal(); !refusal.empty()) {
        forms::MsgBox(refusal, forms::vbOKOnly);
        return false;
    }
    AthleteName = namebox.Text();
    AthleteAge = storedNumber(agebox);
    AthleteHeight = storedNumber(heightbox);
    AthleteWeight = storedNumber(weightbox);
    ThresholdDist = storedNumber(distbox);
    ThresholdSlope = storedNumber(slopebox);
    // No chosen row gives -1, which is stored as 0, the first entry.
    AthleteSex = static_cast<int16_t>(sexcombo.ListIndex() < 0 ? 0 : sexcombo.ListIndex());
    ThresholdFile = calcbox.Text();
    ThresholdTime = *ElapsedTextSeconds(timebox.Text());
    UpdateThresholdMode();
    // The namespace is needed: the bare name would find this method and call it without end.
    mapwright::SendAthleteStats();
    return true;
}

void frmAthleteForm::cmdCompute_Click()
{
    SendAthleteStats();
    // The answer does not come back from this call; the returnGOVSS handler puts it into results
    // if the form is still loaded.
    CallControl("computeGOVSS", {TextArg(hiddenfilenames.Text()), R8Arg(0), TextArg("")});
}

void frmAthleteForm::cmdExport_Click()
{
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Save,
        .fileName = GetFilename(hiddenfilenames.Text(), 2),
        .filter = "RaceDay Comma Separated (*.csv)|*.csv",
        .flags = kRaceDayFlags});
    // A dismissed question gives no name, and nothing is written.
    if (!chosen)
        return;
    // The lambda captures chosen by reference, so it has to run before this method returns.
    WriteOrSayWhy(*chosen, [&] { return SaveLayer(hiddenfilenames.Text(), *chosen); });
}

// Closing stores the boxes as computing does. Cancel is left alone, so a refused box shows its
// message but does not hold the window open, and IgnoreErrors keeps a failing call from stopping
// the close.
void frmAthleteForm::Form_Unload(int& /*Cancel*/)
{
    forms::IgnoreErrors([this] { SendAthleteStats(); });
}

} // namespace mapwright
