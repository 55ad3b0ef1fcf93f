/*
 * Edits two groups of settings and passes each on to the map control. The upper half goes through
 * applyElevTileOptions, which stores flags, swatch colours and range, sends the colours, and
 * regenerates the tiles if the range is accepted. The lower half goes through getReliefOptions,
 * which reads all its controls into the Relief settings and sends them together. The flags loading
 * and settingSliders hold these two methods back while code, not the user, fills the controls.
 */
#include "app/windows/frmRelief.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/text/form_helpers.h"
#include "app/text/text_style.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

// The ramp's five swatches stand for these entries of Colors; "Custom" keeps its own five.
constexpr int kFirstRampColor = 16;
// Entries 21 to 25 of Colors, directly after the ramp's 16 to 20.
constexpr int kFirstCustomColor = 21;
constexpr int kSwatchCount = 5;
// The picColor array is indexed 5 to 9, so colour i of a ramp is shown by picColor(5 + i).
constexpr int kFirstSwatch = 5;
// The place of "Custom" in kPresetNames. It is one past the last row of kPresetColors, so it must
// be told apart before that table is indexed.
constexpr int kCustomPreset = 8;
constexpr int kLightSliderMax = 360;
constexpr double kFullTurn = 6.28318530717958;
constexpr double kPi = 3.14159265358979;
// The darkness slider runs opposite to the stored alpha: 115 on the slider is 255 - 115 = 140 in
// ReliefAlpha2.
constexpr int kOpaque = 255;
// Colours here hold red in the lowest byte and blue in the third.
constexpr uint32_t kErrorRed = 0x0000FF;
// What "Reset to Defaults" sets: darkness 115, detail 2, light from 315 degrees, exaggeration 1.
constexpr int kDefaultDarkness = 115;
constexpr int kDefaultDetail = 2;
// In radians: 21.9911 / 4 is 5.4978, and 5.4978 * 360 / 6.2832 gives 315 on the slider.
constexpr double kDefaultLightAngle = 21.99114857512853 / 4;
constexpr int kDefaultExag = 1;
constexpr const char* kNotNumeric = "Elevation min/max must be numeric!";
constexpr const char* kMinAboveMax = "Elevation min must not be above max!";
constexpr const char* kNoElevationInView =
    "No elevation data in the current scene: the elevation range was not changed.";

// The order is that of the combo's items: names 0 to 7 must match the rows of kPresetColors.
constexpr std::array<const char*, 9> kPresetNames{
    "Classic MW", "Hot/Cold", "Warm", "Cool", "Fire", "Weird", "Green", "Blue", "Custom"};
constexpr std::array<std::array<uint32_t, kSwatchCount>, 8> kPresetColors{{
    {0x38538B, 0x1BFAEF, 0x46F222, 0xB01175, 0xFFF0FA},
    {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF},
    {0xFF0080, 0x800080, 0x0000FF, 0x005AFF, 0x008CFF},
    {0x04FB92, 0x46B500, 0xCA0000, 0x95004A, 0x4D0080},
    {0x320095, 0x0000D5, 0x0046FF, 0x008CFF, 0x00B4FF},
    {0x0080FF, 0xFF0000, 0x00FFFF, 0x95004A, 0x0000FF},
    {0x404000, 0x004000, 0x008000, 0x0CC606, 0x00FF00},
    {0x800000, 0x804000, 0xFF0000, 0xC08000, 0xFFFF00},
}};

// The ends of the range boxes in the boxes' unit (feet for the statute units): the settings'.
double lowestReliefBoxElevation() { return WholeDialogElevation(DeclaredRange(&MinGenEle).least); }
double highestReliefBoxElevation() { return WholeDialogElevation(DeclaredRange(&MaxGenEle).most); }

// Why the range typed (in the boxes' unit) cannot be taken; empty when it can. Equal ends are
// taken: every pixel then gets the lowest colour.
std::string rangeRefusal(double lowest, double highest)
{
    // The limits are tested for both ends before their order, so a range that is both reversed and
    // out of bounds gets the message about the limits.
    for (const double value : {lowest, highest})
        if (value < lowestReliefBoxElevation() || value > highestReliefBoxElevation())
            return "Elevation min/max must be " + FormatStoredNumber(lowestReliefBoxElevation()) + " to " +
                FormatStoredNumber(highestReliefBoxElevation()) + (Units == 0 ? " ft!" : " m!");
    if (lowest > highest)
        return kMinAboveMax;
    return {};
}

const RoomConnection kReliefRoom{
    [](frmMainForm& main) { main.menus().wire(MenuId::mnuElevTiles, [] { frmRelief->Show(forms::vbModeless); }); }};

} // namespace

// Sets what does not depend on the settings. The handlers are wired last, so that setting the
// sliders' limits cannot run getReliefOptions; the values come later, in Form_Load.
frmReliefForm::frmReliefForm() : Form("frmRelief")
{
    Caption("Relief / Elevation Tileset Options");
    BorderStyle(forms::vbFixedDialog);
    ShowInTaskbar(false);
    lblElevHeading.Caption("Elevation Tileset Options");
    lblReliefHeading.Caption("Shaded Relief Options");
    for (forms::Label* heading : {&lblElevHeading, &lblReliefHeading}) {
        heading->FontBold(true);
        heading->FontSize(12);
    }
    cmdSwitch.Caption("Switch to Elevation Tiles");
    lblLow.Caption("Low");
    lblHigh.Caption("High");
    setcustomcmd.Caption("Set as Custom");
    lblPresets.Caption("Shading Presets:");
    chkContour.Caption("Color Contours");
    chkEleShade.Caption("Add Shaded Relief ");
    // Though hidden, the box is still filled by Form_Load and read by applyElevTileOptions, which
    // is how ShadeElevTiles keeps its on or off state.
    chkEleShade.Visible(false);
    lblRange.Caption("Elevation Range");
    lblTo.Caption("to");
    Command1.Caption("Get Min/Max from current scene");
    cmdApply.Caption("Apply (regenerate tiles)");
    errorlabel.Caption(kNotNumeric);
    errorlabel.ForeColor(kErrorRed);
    errorlabel.FontBold(true);
    errorlabel.Visible(false);
    cmdReliefOn.Caption("Turn Shaded Relief ON");
    lblDarkness.Caption("Darkness");
    lblLight.Caption("Lighting Angle");
    lblDetail.Caption("Detail Level");
    lblExag.Caption("Vertical Exaggeration");
    staticcheck.Caption("Draw Relief on all frames (may be slow)");
    cmdResetRelief.Caption("Reset to Defaults");
    alphaSlider.Min(60);
    alphaSlider.Max(200);
    alphaSlider.SmallChange(1);
    alphaSlider.LargeChange(5);
    alphaSlider.TickStyle(forms::sldNoTicks);
    lightSlider.Min(0);
    lightSlider.Max(kLightSliderMax);
    lightSlider.SmallChange(5);
    lightSlider.LargeChange(5);
    lightSlider.TickStyle(forms::sldNoTicks);
    detailSlider.Min(0);
    detailSlider.Max(4);
    detailSlider.TickFrequency(1);
    exagSlider.Min(0);
    exagSlider.Max(3);
    exagSlider.TickFrequency(1);
    wireHandlers();
}

// Both check boxes share the handler of the Apply button, so ticking one applies the whole upper
// half, range boxes included.
void frmReliefForm::wireHandlers()
{
    cmdSwitch.Click = [this] { cmdSwitch_Click(); };
    setcustomcmd.Click = [this] { setcustomcmd_Click(); };
    ShadeCombo.Click = [this] { ShadeCombo_Click(); };
    chkContour.Click = [this] { applyElevTileOptions(); };
    chkEleShade.Click = [this] { applyElevTileOptions(); };
    cmdApply.Click = [this] { applyElevTileOptions(); };
    Command1.Click = [this] { Command1_Click(); };
    cmdReliefOn.Click = [this] { cmdReliefOn_Click(); };
    cmdResetRelief.Click = [this] { cmdResetRelief_Click(); };
    // The index is captured by value, so each swatch's handler keeps its own number after the loop
    // has moved on.
    for (int i = kFirstSwatch; i < kFirstSwatch + kSwatchCount; ++i)
        picColor(i).Click = [this, i] { picColor_Click(i); };
    for (forms::Slider* slider : {&alphaSlider, &detailSlider, &lightSlider, &exagSlider}) {
        slider->Change = [this] { getReliefOptions(); };
        slider->Scroll = [this] { getReliefOptions(); };
    }
    exagSlider.Click = [this] { getReliefOptions(); };
    staticcheck.Click = [this] { getReliefOptions(); };
}

void frmReliefForm::placeControls()
{
    Move(Left(), Top(), 7000, 8200);
    lblElevHeading.Move(240, 120, 5000, 360);
    cmdSwitch.Move(240, 540, 2600, 375);
    lblLow.Move(240, 1080, 500, 285);
    // The swatches start at 760 and step by 480; the fifth ends at 2680 + 400 = 3080, just short
    // of the label at 3180.
    for (int i = 0; i < kSwatchCount; ++i)
        picColor(kFirstSwatch + i).Move(static_cast<float>(760 + i * 480), 1020, 400, 400);
    lblHigh.Move(3180, 1080, 500, 285);
    setcustomcmd.Move(3780, 1020, 1500, 375);
    lblPresets.Move(240, 1600, 1500, 285);
    ShadeCombo.Move(1800, 1560, 2000, 315);
    chkContour.Move(4000, 1580, 2400, 285);
    chkEleShade.Move(4000, 1900, 2400, 285);
    lblRange.Move(240, 2040, 2000, 285);
    minbox.Move(240, 2360, 1000, 315);
    lblTo.Move(1340, 2400, 300, 285);
    maxbox.Move(1700, 2360, 1000, 315);
    Command1.Move(2900, 2330, 3700, 375);
    cmdApply.Move(240, 2820, 2600, 375);
    errorlabel.Move(240, 3260, 6400, 285);
    lineHalves.Points(120, 3640, 6760, 3640);
    lblReliefHeading.Move(240, 3760, 5000, 360);
    cmdReliefOn.Move(240, 4200, 2600, 375);
    lblDarkness.Move(240, 4720, 2400, 285);
    alphaSlider.Move(2700, 4660, 3900, 400);
    lblLight.Move(240, 5220, 2400, 285);
    lightSlider.Move(2700, 5160, 3900, 400);
    lblDetail.Move(240, 5720, 2400, 285);
    detailSlider.Move(2700, 5660, 3900, 450);
    lblExag.Move(240, 6220, 2400, 285);
    exagSlider.Move(2700, 6160, 3900, 450);
    staticcheck.Move(240, 6760, 4800, 285);
    cmdResetRelief.Move(240, 7200, 2000, 375);
}

// Takes metres and writes both boxes in the user's unit. Feet are always floored, so negative
// values go down: -10.4 becomes -11. Metres keep their fraction unless wholeMetres is set.
void frmReliefForm::showRange(double lowest, double highest, bool wholeMetres)
{
    auto shown = [&](double metres) {
        if (Units == 0)
            return FormatStoredNumber(std::floor(metres * kDialogFeetPerMetre));
        return FormatStoredNumber(wholeMetres ? std::floor(metres) : metres);
    };
    minbox.Text(shown(lowest));
    maxbox.Text(shown(highest));
}

void frmReliefForm::Form_Load()
{
    // The check boxes are set before the range boxes are filled; a Click raised meanwhile must not
    // let applyElevTileOptions store half-filled controls.
    loading = true;
    placeControls();
    for (const char* name : kPresetNames)
        ShadeCombo.AddItem(name);
    for (int i = 0; i < kSwatchCount; ++i)
        picColor(kFirstSwatch + i).BackColor(static_cast<uint32_t>(Colors[kFirstRampColor + i]));
    chkContour.Value(ContourElevTiles ? forms::vbChecked : forms::vbUnchecked);
    chkEleShade.Value(ShadeElevTiles ? forms::vbChecked : forms::vbUnchecked);
    showRange(MinGenEle, MaxGenEle, false);
    settingSliders = true;
    // A setting outside the slider's reach is shown at the nearest end: an alpha of 0 would need
    // 255 and shows as 200. The setting itself changes only when getReliefOptions next runs.
    alphaSlider.Value(std::clamp(kOpaque - ReliefAlpha2, alphaSlider.Min(), alphaSlider.Max()));
    detailSlider.Value(std::clamp<int>(ReliefDetail, 0, 4));
    // Radians become whole degrees. Rounding to the nearest, not down, keeps a float slightly
    // under 315 degrees from showing as 314.
    lightSlider.Value(
        std::clamp(static_cast<int>(std::nearbyint(ReliefAngle * kLightSliderMax / kFullTurn)), 0, kLightSliderMax));
    staticcheck.Value(ReliefStatic ? forms::vbChecked : forms::vbUnchecked);
    exagSlider.Value(std::clamp<int>(ReliefExag, 0, 3));
    settingSliders = false;
    loading = false;
}

// Flags and colours are stored, and the colours sent, before the range is looked at. A refused
// range therefore stops only the range itself and the regeneration.
void frmReliefForm::applyElevTileOptions()
{
    if (loading)
        return;
    ContourElevTiles = static_cast<int16_t>(chkContour.Value() == forms::vbChecked);
    ShadeElevTiles = static_cast<int16_t>(chkEleShade.Value() == forms::vbChecked);
    for (int i = 0; i < kSwatchCount; ++i)
        Colors[kFirstRampColor + i] = static_cast<int32_t>(picColor(kFirstSwatch + i).BackColor());
    // Without a main window the colours are stored but not sent.
    if (MainWindow()) {
        forms::ErrorTrap trap("frmRelief", "applyElevTileOptions");
        SendDefaultColors(trap);
    }
    // Tested before Val, which returns a number whatever the text holds.
    if (!forms::IsNumeric(maxbox.Text()) || !forms::IsNumeric(minbox.Text())) {
        showRangeError(kNotNumeric);
        return;
    }
    const double lowest = forms::Val(minbox.Text()), highest = forms::Val(maxbox.Text());
    if (const std::string refusal = rangeRefusal(lowest, highest); !refusal.empty()) {
        showRangeError(refusal);
        return;
    }
    // Whole metres toward minus infinity, as the feet are shown: a depth never comes back shallower.
    auto metres = [](double value) { return Units != 0 ? value : std::floor(value / kDialogFeetPerMetre); };
    // The range was checked in the boxes' unit and is stored in metres. At about 3.28 feet to the
    // metre, -100 ft is -30.5 m and is stored as -31.
    MinGenEle = metres(lowest);
    MaxGenEle = metres(highest);
    // Regenerate comes last, after the flags and the range have been passed on.
    forms::IgnoreErrors([] {
        for (ElevTileStep step : {ElevTileStep::StoreFlags, ElevTileStep::StoreRange, ElevTileStep::Regenerate})
            SendElevTileStep(step);
    });
    errorlabel.Visible(false);
}

void frmReliefForm::showRangeError(const std::string& text)
{
    errorlabel.Caption(text);
    errorlabel.Visible(true);
}

// Choosing a preset fills the swatches and applies them at once. A ListIndex below 0 means nothing
// is chosen.
void frmReliefForm::ShadeCombo_Click()
{
    const int preset = ShadeCombo.ListIndex();
    if (preset < 0)
        return;
    for (int i = 0; i < kSwatchCount; ++i) {
        const uint32_t colour = preset == kCustomPreset
            ? static_cast<uint32_t>(Colors[kFirstCustomColor + i])
            : kPresetColors[static_cast<size_t>(preset)][static_cast<size_t>(i)];
        picColor(kFirstSwatch + i).BackColor(colour);
    }
    applyElevTileOptions();
}

void frmReliefForm::picColor_Click(int index)
{
    frmMainForm* main = MainWindow();
    if (!main)
        return;
    AskSwatchColor(main->comDlg, picColor(index));
}

// Only the custom entries of Colors are written; the ramp in use and the tiles stay as they are
// until the upper half is applied.
void frmReliefForm::setcustomcmd_Click()
{
    for (int i = 0; i < kSwatchCount; ++i)
        Colors[kFirstCustomColor + i] = static_cast<int32_t>(picColor(kFirstSwatch + i).BackColor());
}

void frmReliefForm::Command1_Click()
{
    double lowest = 0, highest = 0, answer = 0;
    forms::IgnoreErrors([&] { answer = SampleViewElevationRange(lowest, highest); });
    // A view without elevation data has no range: the one in the boxes stays.
    if (answer < 0 || lowest > highest) {
        forms::MsgBox(kNoElevationInView, forms::vbExclamation);
        return;
    }
    // The settings take the sampled metres unrounded while the boxes show them floored, and no
    // tiles are regenerated here. With metres as the unit, a sampled low of 12.7 shows as 12, and
    // a later Apply stores that 12.
    MinGenEle = lowest;
    MaxGenEle = highest;
    showRange(lowest, highest, true);
}

void frmReliefForm::cmdSwitch_Click()
{
    // The key goes to whatever has the focus, so the map control must get it first.
    FocusMapControl();
    forms::KeySender().SendKeys("e", true);
}

// Every relief control leads here, and all five values are read each time, so the settings sent
// always match what the form shows.
void frmReliefForm::getReliefOptions()
{
    if (settingSliders)
        return;
    ReliefAlpha2 = static_cast<int16_t>(kOpaque - alphaSlider.Value());
    ReliefDetail = static_cast<int16_t>(detailSlider.Value());
    ReliefStatic = static_cast<int16_t>(staticcheck.Value() == forms::vbChecked);
    // Degrees to radians: 315 gives 2 * 315 * 3.14159 / 360 = 5.498, and the slider's end at 360
    // gives a full turn.
    ReliefAngle = static_cast<float>(2 * lightSlider.Value() * kPi / kLightSliderMax);
    ReliefExag = static_cast<int16_t>(exagSlider.Value());
    forms::IgnoreErrors([] { SendRelief(); });
}

void frmReliefForm::cmdResetRelief_Click()
{
    // Held while the five controls change, so the reset is sent once and not once per control. It
    // must be cleared before getReliefOptions is called, which would otherwise return without
    // storing anything.
    settingSliders = true;
    alphaSlider.Value(kDefaultDarkness);
    detailSlider.Value(kDefaultDetail);
    lightSlider.Value(static_cast<int>(std::nearbyint(kDefaultLightAngle * kLightSliderMax / kFullTurn)));
    exagSlider.Value(kDefaultExag);
    staticcheck.Value(forms::vbChecked);
    settingSliders = false;
    getReliefOptions();
}

void frmReliefForm::cmdReliefOn_Click()
{
    if (frmMainForm* main = MainWindow())
        main->turnViewSwitch(kToggleRelief, true);
}

} // namespace mapwright
