#include "app/trackwin/spline_dialog.h"

#include <cmath>
#include <optional>

#include "app/files/layer_list.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/text/form_helpers.h"

namespace mapwright {
namespace {

constexpr int kMinSimplify = 2, kDesignSimplifyMax = 10000, kSimplifyTick = 100, kSplinePage = 5;
constexpr int kMinStrength = -100, kMaxStrength = 100, kStrengthTick = 20;
// A positive slider position v gives v / 15 + 1.
constexpr double kStrengthStepsPerUnit = 15;
constexpr int kMinInserted = 1, kMaxInserted = 30, kDesignInserted = 10, kInsertedTick = 5;
constexpr int kSplineEnter = 13, kSplineBackspace = 8;
// The characters of Ctrl+A and Ctrl+C.
constexpr int kCtrlASelectAll = 1, kCtrlCCopy = 3;
constexpr const char* kDesignSplitSize = "500";
constexpr const char* kSimplifyNotWhole = "Number of points must be a whole number!";
constexpr const char* kSplitNotWhole = "Number of points to split must be a whole number!";
// The opener's start position: the whole track when small, else a reduction to this many points.
constexpr int kWholeTrackLimit = 250, kStartReduction = 500, kReductionLimit = 20000;

// Why the box's number of points cannot be used as it stands; nothing when it can.
const char* pointCountRefusal(const std::string& text, const char* notNumeric, const char* notWhole)
{
    const std::optional<double> n = forms::ParseUserNumber(text);
    if (!n)
        return notNumeric;
    return *n == std::trunc(*n) ? nullptr : notWhole;
}

} // namespace

double SplineStrength(int position)
{
    if (position == 0)
        return 1.0;
    if (position < 0)
        return (101 - std::abs(position)) / 100.0;
    return position / kStrengthStepsPerUnit + 1;
}

frmSplineForm::frmSplineForm() : Form("frmSpline")
{
    Caption("Spline/Simplify/Split Track");
    BorderStyle(forms::vbFixedDialog);
    MinButton(false);
    MaxButton(false);
    ShowInTaskbar(false);
    optSimp.Caption("Simplify - Reduce trackpoints");
    optsplit.Caption("Split into equal pieces (for upload)");
    optSpline.Caption("Interpolate (Spline) - Adds Points");
    for (forms::OptionButton* option : {&optSimp, &optsplit, &optSpline}) {
        option->FontName("MS Sans Serif");
        option->FontSize(13);
    }
    Label4.Caption("Number of points to simplify to");
    numPointsLbl.Caption("from XXX");
    numsimplify.Min(kMinSimplify);
    numsimplify.Max(kDesignSimplifyMax);
    numsimplify.Value(kDesignSimplifyMax);
    numsimplify.SmallChange(1);
    numsimplify.LargeChange(kSplinePage);
    numsimplify.TickFrequency(kSimplifyTick);
    Label1.Caption("Number of points per track:");
    splitbox.Text(kDesignSplitSize);
    Label5.Caption("(Ex: most Garmins have 20 \"saved\" tracks of 500 points each)");
    Label5.FontSize(6.5F);
    Label2.Caption("Strength of Derivative");
    mult.Min(kMinStrength);
    mult.Max(kMaxStrength);
    mult.Value(0);
    mult.TickFrequency(kStrengthTick);
    multlabel.Caption("(1)");
    Label3.Caption("Number of Points to add (in between each track point)");
    numPoints.Min(kMinInserted);
    numPoints.Max(kMaxInserted);
    numPoints.Value(kDesignInserted);
    numPoints.TickFrequency(kInsertedTick);
    Paramcheck.Caption("Use Nonuniform Parameterization");
    Paramcheck.Value(forms::vbChecked);
    cmdOK.Caption("OK");
    cmdOK.Default(true);
    cmdCancle.Caption("Cancel");
    cmdCancle.Cancel(true);
    optSimp.Value(true);
    layOut();

    optSimp.Click = [this] {
        updateMode();
        if (autoPreviewAllowed())
            requestPreview(Preview::Simplify);
    };
    optSpline.Click = [this] {
        updateMode();
        requestPreview(Preview::Spline);
    };
    optsplit.Click = [this] { updateMode(); };
    // The box shows the slider however it moved (drag, keys, a click on the track, the wheel):
    // OK commits the box's number.
    numsimplify.Scroll = [this] { simpbox.Text(std::to_string(numsimplify.Value())); };
    numsimplify.Change = [this] {
        simpbox.Text(std::to_string(numsimplify.Value()));
        if (autoPreviewAllowed())
            requestPreview(Preview::Simplify);
    };
    mult.Scroll = numPoints.Scroll = [this] { requestPreview(Preview::Spline); };
    // A drag let go has been previewed at each step already.
    mult.Change = numPoints.Change = [this] {
        if (mult.Value() != previewedSpline_.strength || numPoints.Value() != previewedSpline_.points)
            requestPreview(Preview::Spline);
    };
    Paramcheck.Click = [this] { requestPreview(Preview::Spline); };
    // Enter in the box applies it and goes no further: OK is another step.
    simpbox.KeyDown = [this](int& KeyCode, int) {
        if (KeyCode != kSplineEnter)
            return;
        KeyCode = 0;
        if (!refusedFraction(simpbox, kSimplifyNotWhole))
            applySimplifyBox();
    };
    simpbox.KeyPress = [](int& KeyAscii) { numberKeysOnly(KeyAscii); };
    splitbox.KeyPress = [](int& KeyAscii) { numberKeysOnly(KeyAscii); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancle.Click = [this] {
        send(SplineCommand::Discard, 0, 1.0);
        forms::Unload(*this);
    };
}

void frmSplineForm::layOut()
{
    SetClientSize(*this, 6600, 5400);
    optSimp.Move(120, 120, 6240, 360);
    Frame2.Move(360, 480, 6000, 1080);
    Label4.Move(120, 200, 2800, 285);
    simpbox.Move(3000, 170, 1000, 315);
    numPointsLbl.Move(4200, 200, 1600, 285);
    numsimplify.Move(120, 560, 5760, 420);
    optsplit.Move(120, 1620, 6240, 360);
    Frame3.Move(360, 1980, 6000, 780);
    Label1.Move(120, 200, 2700, 285);
    splitbox.Move(2880, 170, 1000, 315);
    Label5.WordWrap(true);
    Label5.Move(120, 500, 5760, 240);
    optSpline.Move(120, 2820, 6240, 360);
    Frame1.Move(360, 3180, 6000, 1620);
    Label2.Move(120, 200, 2000, 285);
    mult.Move(2160, 140, 2880, 420);
    multlabel.Move(5160, 200, 800, 285);
    Label3.Move(120, 640, 5760, 285);
    numPoints.Move(120, 920, 4920, 420);
    Paramcheck.Move(120, 1320, 4000, 285);
    cmdOK.Move(3600, 4920, 1320, 375);
    cmdCancle.Move(5040, 4920, 1320, 375);
}

// Letters typed are dropped; a decimal mark stays, so that a fraction typed is refused as one
// rather than read as the whole number its digits make ("0.5" is not 5).
void frmSplineForm::numberKeysOnly(int& KeyAscii)
{
    // Ctrl+A and Ctrl+C type nothing: the box selects or copies its text.
    if (KeyAscii == kCtrlASelectAll || KeyAscii == kCtrlCCopy)
        return;
    const bool decimalMark = KeyAscii == '.' || KeyAscii == ',';
    if (KeyAscii != kSplineBackspace && !decimalMark && (KeyAscii < '0' || KeyAscii > '9'))
        KeyAscii = 0;
}

void frmSplineForm::Form_Load()
{
    numsimplify.ToolTipText("");
    updateMode();
}

void frmSplineForm::Form_Unload(int& /*Cancel*/)
{
    forms::IgnoreErrors([&] { send(SplineCommand::Discard, 0, 1.0); });
}

double frmSplineForm::send(SplineCommand command, int32_t count, double strength)
{
    return SendSplineCommand(StaticRightClick_Layer, StaticRightClick_track, command, count, strength);
}

void frmSplineForm::updateMode()
{
    if (optsplit.Value())
        send(SplineCommand::ClearPreview, 0, 1.0);
    EnableFrame(Frame1, optSpline.Value());
    EnableFrame(Frame2, optSimp.Value());
    EnableFrame(Frame3, optsplit.Value());
}

bool frmSplineForm::autoPreviewAllowed()
{
    return numsimplify.Max() < kAutoPreviewLimit && RightClickSegment < kAutoPreviewLimit;
}

void frmSplineForm::requestPreview(Preview kind)
{
    // A preview reports progress and lets the window answer meanwhile; a second one started then
    // would work on the same preview of the control. The latest request runs once this one ends.
    if (previewRunning_) {
        pendingPreview_ = kind;
        return;
    }
    runPreview(kind);
}

bool frmSplineForm::runPreview(Preview kind)
{
    previewRunning_ = true;
    bool ok = true;
    try {
        while (kind != Preview::None && ok && IsLoaded()) {
            pendingPreview_ = Preview::None;
            ok = kind == Preview::Simplify ? previewSimplify() : previewSpline();
            kind = pendingPreview_;
        }
    } catch (...) {
        previewRunning_ = false;
        pendingPreview_ = Preview::None;
        throw;
    }
    previewRunning_ = false;
    pendingPreview_ = Preview::None;
    return ok;
}

bool frmSplineForm::previewFailed(double result)
{
    if (result == 0)
        return false;
    forms::MsgBox(
        "Error with file: " + StaticRightClick_Layer + " Close spline dialog and open again.", forms::vbExclamation);
    forms::Unload(*this);
    return true;
}

bool frmSplineForm::previewSimplify()
{
    const double result = send(SplineCommand::SimplifyPreview, numsimplify.Value(), 1.0);
    return !previewFailed(result);
}

bool frmSplineForm::previewSpline()
{
    const double strength = SplineStrength(mult.Value());
    multlabel.Caption("(" + forms::Format(strength, "0.000") + ")");
    multlabel.Refresh();
    const SplineCommand command =
        Paramcheck.Value() == forms::vbChecked ? SplineCommand::NonuniformPreview : SplineCommand::UniformPreview;
    previewedSpline_ = {mult.Value(), numPoints.Value()};
    const double result = send(command, numPoints.Value(), strength);
    return !previewFailed(result);
}

bool frmSplineForm::applySimplifyBox()
{
    const std::string text = simpbox.Text();
    bool takenAsTyped = false;
    if (forms::IsNumeric(text)) {
        const double n = *forms::ParseUserNumber(text);
        int taken = kMinSimplify;
        if (n >= kMinSimplify && n > numsimplify.Max()) {
            forms::MsgBox(
                "Number of points must be less than the total number of points in the track.", forms::vbExclamation);
            taken = numsimplify.Max();
        } else if (n >= kMinSimplify) {
            taken = static_cast<int>(n);
            takenAsTyped = taken == n;
        } else {
            forms::MsgBox("Number of points must be greater than 1.", forms::vbExclamation);
        }
        // The slider's own preview is left out: the box's preview follows in every case.
        const bool running = previewRunning_;
        previewRunning_ = true;
        numsimplify.Value(taken);
        previewRunning_ = running;
        pendingPreview_ = Preview::None;
        simpbox.Text(std::to_string(numsimplify.Value()));
    }
    requestPreview(Preview::Simplify);
    return takenAsTyped;
}

// A number in the box that is not whole is refused, saying so; true when it was.
bool frmSplineForm::refusedFraction(forms::TextBox& box, const char* notWhole)
{
    const char* refusal = pointCountRefusal(box.Text(), nullptr, notWhole);
    if (refusal)
        forms::MsgBox(refusal, forms::vbCritical);
    return refusal != nullptr;
}

const char* frmSplineForm::splitSizeRefusal()
{
    const std::string text = splitbox.Text();
    if (const char* refusal = pointCountRefusal(text, "Number of points to split must be numeric!", kSplitNotWhole))
        return refusal;
    const double size = *forms::ParseUserNumber(text);
    if (size > numsimplify.Max())
        return "Number of points to split to must be less than the total number of points in the track!";
    if (size < 1)
        return "Number of points to split must be at least 1!";
    return nullptr;
}

void frmSplineForm::cmdOK_Click()
{
    // OK while a preview runs would commit a half-made preview.
    if (previewRunning_)
        return;
    cmdOK.Enabled(false);
    // A number that is refused, or one the box had to change, is shown to the user before
    // anything is committed: OK stays usable for another try.
    auto refuse = [this](const char* refusal) {
        if (refusal)
            forms::MsgBox(refusal, forms::vbCritical);
        cmdOK.Enabled(true);
    };
    if (optSimp.Value()) {
        if (const char* refusal =
                pointCountRefusal(simpbox.Text(), "Number of points must be numeric!", kSimplifyNotWhole)) {
            refuse(refusal);
            return;
        }
        const bool takenAsTyped = applySimplifyBox();
        // A failed preview has closed the dialog with its message.
        if (!IsLoaded())
            return;
        if (!takenAsTyped) {
            refuse(nullptr);
            return;
        }
    }
    if (optsplit.Value()) {
        if (const char* refusal = splitSizeRefusal()) {
            refuse(refusal);
            return;
        }
        send(SplineCommand::Split, static_cast<int32_t>(*forms::ParseUserNumber(splitbox.Text())), 1.0);
    } else {
        send(SplineCommand::Commit, numPoints.Value(), 1.0);
    }
    forms::Unload(*this);
}

void OpenSplineDialog(const std::string& path, int32_t track, int32_t points)
{
    // Through the toolbar's own switch, so that the Toggles menu's ticks follow.
    if (frmMainForm* main = MainWindow()) {
        main->turnViewSwitch(kToggleShading, false);
    } else {
        ShadeTracks = false;
        SendShadeTracks(false);
    }
    frmSplineForm& dialog = *frmSpline;
    dialog.StaticRightClick_Layer = path;
    dialog.StaticRightClick_track = track;
    if (points == kMinSimplify) {
        dialog.numsimplify.Enabled(false);
    } else {
        dialog.numsimplify.Enabled(true);
        dialog.numsimplify.Max(std::max(points, kMinSimplify + 1));
    }
    const int start = points <= kWholeTrackLimit ? points : points <= kReductionLimit ? kStartReduction : points - 1;
    dialog.numsimplify.Value(std::clamp(start, dialog.numsimplify.Min(), dialog.numsimplify.Max()));
    dialog.numPointsLbl.Caption("From " + std::to_string(points));
    dialog.simpbox.Text(std::to_string(dialog.numsimplify.Value()));
    dialog.Show(forms::vbModeless);
}

} // namespace mapwright
