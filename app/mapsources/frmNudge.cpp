#include "app/mapsources/frmNudge.h"

#include <array>
#include <cmath>

#include "platform/forms/conversions.h"
#include "platform/forms/format.h"

#include "app/main/control_settings.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/form_helpers.h"

namespace mapwright {
namespace {

// The offset window hands the control its offsets as active.
constexpr int kNudgeWindowActive = 1;

const std::array<const char*, 29> kTileSetEntries = {"Topo 2M", "Topo 4M", "Topo 8M", "Topo 16M", "Topo 32M",
    "Topo 64M", "Topo 256M", "Topo 512M", "Aerial 1M", "Aerial 4M", "Aerial 16M", "Aerial 64M", "Urban 0.25M",
    "Urban 1M", "Urban 4M", "Urban 16M", "Urban 64M", "LandSat .0625°", "LandSat .5°", "LandSat 2°", "LandSat 16°",
    "LandSat 64°", "Combo 1M", "Combo 4M", "Combo 16M", "Combo 64M", "All Topo", "All Aerial", "All Urban"};

struct Preset {
    const char* name;
    int x, y, tileSet;
};
const std::array<Preset, 3> kPresets = {
    {{"Tucson Mountain Park", -58, 0, 1}, {"Colorado Springs", -49, -152, 28}, {"Custer South Dakota", 10, 8, 27}}};

const char* const kNotNumeric = "Offsets must be numeric values.";
// The offsets the settings hold.
const SettingRange& offsetRange() { return DeclaredRange(&NudgeX); }

std::string outOfRangeMessage()
{
    return "Offsets must lie between " + std::to_string(static_cast<int>(offsetRange().least)) + " and " +
        std::to_string(static_cast<int>(offsetRange().most)) + " meters.";
}

bool fitsOffsetRange(double value) { return offsetRange().holds(std::nearbyint(value)); }

} // namespace

frmNudgeForm::frmNudgeForm() : Form("frmNudge")
{
    Caption("Correct Map Offset");
    BorderStyle(forms::vbFixedSingle);
    MaxButton(false);
    nudgeactive.Caption("Map nudging active");
    nudgeactive.FontSize(10);
    nudgeactive.FontBold(true);
    Label4.Caption("X Offset");
    Label5.Caption("Y Offset");
    lblMetersX.Caption("Meters");
    lblMetersY.Caption("Meters");
    xoffset.Text("0");
    yoffset.Text("0");
    Command1.Caption("--");
    Command2.Caption("+");
    Command3.Caption("--");
    Command4.Caption("+");
    Label2.Caption("Apply to TileSet:");
    Label6.Caption("Presets");
    Command5.Caption("Help");

    for (forms::TextBox* box : {&xoffset, &yoffset}) {
        box->Change = [this, box] { offsetChanged(*box); };
        TakeWhenTypingIsFinished(*box, [this] { applyTypedOffset(); });
    }
    cmbTileSet.Click = [this] { applyNudge(); };
    nudgeactive.Click = [this] { applyNudge(); };
    Command1.Click = [this] { step(xoffset, -1); };
    Command2.Click = [this] { step(xoffset, 1); };
    Command3.Click = [this] { step(yoffset, -1); };
    Command4.Click = [this] { step(yoffset, 1); };
    presetcmb.Click = [this] { choosePreset(presetcmb.ListIndex()); };
    Command5.Click = [] {
        forms::MsgBox("This dialog can be used to correct for map calibration errors at Terraserver and OnEarth."
                      "\r\n\r\nThere are certain locales where errors are systematic.\r\n\r\n",
            forms::vbOKOnly);
    };
}

void frmNudgeForm::Form_Load()
{
    Move(Left(), Top(), 4800, 3600);
    nudgeactive.Move(240, 120, 4200, 300);
    Label4.Move(240, 600, 900, 255);
    xoffset.Move(1200, 560, 900, 315);
    lblMetersX.Move(2160, 600, 700, 255);
    Command1.Move(2940, 540, 500, 360);
    Command2.Move(3500, 540, 500, 360);
    Label5.Move(240, 1080, 900, 255);
    yoffset.Move(1200, 1040, 900, 315);
    lblMetersY.Move(2160, 1080, 700, 255);
    Command3.Move(2940, 1020, 500, 360);
    Command4.Move(3500, 1020, 500, 360);
    Label2.Move(240, 1620, 1500, 255);
    cmbTileSet.Move(1800, 1580, 2200, 315);
    Label6.Move(240, 2100, 1500, 255);
    presetcmb.Move(1800, 2060, 2200, 315);
    Command5.Move(3000, 2640, 1000, 380);
    for (const char* entry : kTileSetEntries)
        cmbTileSet.AddItem(entry);
    for (const Preset& preset : kPresets)
        presetcmb.AddItem(preset.name);
    SetComboDropHeight(*this, cmbTileSet, static_cast<int>(kTileSetEntries.size()));
    doInit = true;
    // A stored code the list cannot show selects nothing, which shifts no set.
    cmbTileSet.ListIndex(
        NudgeTileset >= 0 && NudgeTileset < static_cast<int>(kTileSetEntries.size()) ? NudgeTileset : -1);
    xoffset.Text(std::to_string(NudgeX));
    yoffset.Text(std::to_string(NudgeY));
    nudgeactive.Value(NudgeActive > 0 ? forms::vbChecked : forms::vbUnchecked);
    doInit = false;
}

void frmNudgeForm::applyNudge()
{
    if (doInit)
        return;
    NudgeTileset = cmbTileSet.ListIndex();
    const bool active = nudgeactive.Value() == forms::vbChecked;
    NudgeActive = active ? 1 : 0;
    const std::optional<double> x = forms::ParseUserNumber(xoffset.Text());
    const std::optional<double> y = forms::ParseUserNumber(yoffset.Text());
    if (refusedOutsideTheOffsetRange(x, y))
        return;
    if (x && y) {
        NudgeX = static_cast<int32_t>(std::nearbyint(*x));
        NudgeY = static_cast<int32_t>(std::nearbyint(*y));
    }
    if (active) {
        if (!x || !y) {
            forms::MsgBox(kNotNumeric, forms::vbOKOnly);
            return;
        }
        SendNudgeFactor(NudgeX, NudgeY, kNudgeWindowActive);
    } else {
        SendNudgeFactor(0, 0, kNudgeWindowActive);
    }
    RepaintMap(true);
}

// An offset being typed is taken when the user has finished it (leaving the box, or Enter): every
// keystroke taken would store and send the steps on the way ("1e3" of "1e300", "-4000" of
// "-40000") and refuse the last against them. The step buttons and the presets set the box from
// code and take effect at once.
void frmNudgeForm::offsetChanged(const forms::TextBox& box)
{
    if (doInit)
        return;
    if (ActiveControl() == &box) {
        offsetTyped = true;
        return;
    }
    applyNudge();
}

// The window has no OK: closing it (or the program ending) is the end of the typing too.
void frmNudgeForm::Form_Unload(int& /*Cancel*/) { applyTypedOffset(); }

void frmNudgeForm::applyTypedOffset()
{
    if (!offsetTyped)
        return;
    offsetTyped = false;
    applyNudge();
}

// An offset the control cannot take is refused whether nudging is ticked or not, and its box goes
// back to the offset stored, so that no box shows an offset other than the one kept.
bool frmNudgeForm::refusedOutsideTheOffsetRange(std::optional<double> x, std::optional<double> y)
{
    const bool xRefused = x && !fitsOffsetRange(*x), yRefused = y && !fitsOffsetRange(*y);
    if (!xRefused && !yRefused)
        return false;
    forms::MsgBox(outOfRangeMessage(), forms::vbOKOnly);
    doInit = true;
    if (xRefused)
        xoffset.Text(std::to_string(NudgeX));
    if (yRefused)
        yoffset.Text(std::to_string(NudgeY));
    doInit = false;
    return true;
}

void frmNudgeForm::step(forms::TextBox& box, int by)
{
    const std::optional<double> value = forms::ParseUserNumber(box.Text());
    // A box without a number has nothing to step from.
    if (!value)
        return;
    box.Text(forms::Format(*value + by, "0.##########"));
}

void frmNudgeForm::choosePreset(int preset)
{
    if (preset < 0 || preset >= static_cast<int>(kPresets.size()))
        return;
    const Preset& p = kPresets[static_cast<size_t>(preset)];
    doInit = true;
    xoffset.Text(std::to_string(p.x));
    yoffset.Text(std::to_string(p.y));
    cmbTileSet.ListIndex(p.tileSet);
    nudgeactive.Value(forms::vbChecked);
    doInit = false;
    applyNudge();
}

} // namespace mapwright
