/*
 * Runs the window that blends two tile sets. Its sliders, contrast box and lists write shared
 * settings variables, and send() then has SendImageProps pass them on. While settingSliders is up,
 * the slider, box and tile-list handlers still store their value but do not send it, so that code
 * can set several controls and send once. setImageSliders works the other way, from the variables
 * to the controls, and leaves the flag clear. A preset stores all its values under the flag and
 * ends with a single send.
 */
#include "app/mapsources/frmImage.h"

#include <array>
#include <cmath>
#include <optional>

#include "app/files/tile_set_combo.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// One slider position is a hundredth of the value it stands for.
constexpr int kBlendSliderMax = 100;
constexpr int kBlendSliderLargeStep = 5;
constexpr int kBlendSliderTickEvery = 10;
// The brightness slider's left end is half the normal brightness, its right end one and a half.
constexpr double kBlendBrightnessAtLeftEnd = 0.5;
constexpr double kBlendEnhancedContrast = 1.3;
constexpr double kBlendPlainContrast = 1.0;
// The lists offer the tile sets by family, as the main window's simple list does.
constexpr TileSetNaming kBlendNaming = TileSetNaming::Families;

// The ids are looked up by name at compile time, so the presets hold no online id as a bare
// number.
constexpr int32_t kBlendMyTopo = OnlineTileSetIdOf("MyTopo");
constexpr int32_t kBlendOpenStreetMap = OnlineTileSetIdOf("Open Street Map");
// Server 0 at step 0: 100 + 6 x 0 + 0.
constexpr int32_t kBlendFirstCustomServer = 100;
constexpr int32_t kBlendLandOwnership = OnlineTileSetIdOf("Land Ownership (US)");

// Sharpness has no control in this window; here only a preset changes it.
struct BlendPreset {
    const char* name;
    double alpha, brightness, contrast, sharpness;
    std::optional<int32_t> first;
    int32_t second;
    // Whether the tile sets are chosen before the values (the lists may show them meanwhile).
    bool tileSetsBeforeValues;
};

// The rows are added to presetCombo in this order and found again by its ListIndex. Row 0 must
// stay the default, because cmdReset_Click selects it by number.
const std::array<BlendPreset, 4> kBlendPresets = {{
    {"Default MyTopo/Aerial Blending", 0.5, 1.0, 1.0, 0, kBlendMyTopo, kBlendFirstCustomServer, true},
    {"High Contrast Color Aerial Photo", 1.0, 1.2, 1.6, 0, std::nullopt, kBlendFirstCustomServer, true},
    {"MyTopo / Street Maps", 0.58, 1.1, 1.3, 1.0, kBlendMyTopo, kBlendOpenStreetMap, false},
    {"Land Ownership / Color Aerial", 0.8, 1.0, 1.1, 1.0, kBlendLandOwnership, kBlendFirstCustomServer, true},
}};

// Rounds instead of truncating: 0.58 x 100 comes out just under 58 in binary and would otherwise
// be shown at 57.
int blendSliderPosition(double value) { return static_cast<int>(std::nearbyint(value * kBlendSliderMax)); }

// A value the keyboard or a settings file put beyond the slider's ends is shown at that end and
// kept as it is: showing it must not change what the control draws.
int blendShownPosition(double value, bool& beyondEnds)
{
    // A value of 1.2 gives position 120, which is shown at 100 with beyondEnds set; -0.1 gives
    // -10, shown at 0.
    const int position = blendSliderPosition(value);
    beyondEnds = position < 0 || position > kBlendSliderMax;
    return position < 0 ? 0 : (position > kBlendSliderMax ? kBlendSliderMax : position);
}

void configureBlendSlider(forms::Slider& slider)
{
    slider.Min(0);
    slider.Max(kBlendSliderMax);
    slider.LargeChange(kBlendSliderLargeStep);
    slider.SmallChange(1);
    slider.TickFrequency(kBlendSliderTickEvery);
}

} // namespace

frmImageForm::frmImageForm() : Form("frmImage")
{
    Caption("Combo Blending");
    BorderStyle(forms::vbFixedToolWindow);
    MinButton(false);
    MaxButton(false);
    ShowInTaskbar(false);
    FontName("Verdana");
    FontSize(8.5f);
    lblCombo.Caption("Combo Value");
    lblBright.Caption("Brightness");
    lblLess.Caption("Less");
    lblMore.Caption("More");
    lblContrast.Caption("Contrast");
    contrastcheck.Caption("Enhance contrast");
    contrastcheck.Value(forms::vbChecked);
    cmdReset.Caption("Reset to Default");
    lblPresets.Caption("Presets");
    configureBlendSlider(comboSlider);
    configureBlendSlider(brightSlider);

    // The handlers are connected after the starting values are set, so that ticking contrastcheck
    // above cannot overwrite ContrastPro.
    comboSlider.Click = [this] { comboSlider_Changed(); };
    comboSlider.Scroll = [this] { comboSlider_Changed(); };
    comboSlider.Change = [this] { comboSlider_Changed(); };
    brightSlider.Scroll = [this] { brightSlider_Changed(); };
    brightSlider.Change = [this] { brightSlider_Changed(); };
    contrastcheck.Click = [this] { contrastcheck_Click(); };
    // Both lists share one handler; each hands it the settings variable that its choice is written
    // to.
    tile1combo.Click = [this] { tileCombo_Click(tile1combo, NewComboTileset1); };
    tile2combo.Click = [this] { tileCombo_Click(tile2combo, NewComboTileset2); };
    presetCombo.Click = [this] { presetCombo_Click(); };
    cmdReset.Click = [this] { cmdReset_Click(); };
}

void frmImageForm::layOut()
{
    Move(Left(), Top(), 4860, 4020);
    lblCombo.Move(120, 120, 4500, 255);
    comboSlider.Move(120, 380, 4500, 450);
    tile1combo.Move(120, 900, 2200, 315);
    tile2combo.Move(2420, 900, 2200, 315);
    lblBright.Move(120, 1440, 4500, 255);
    lblLess.Move(120, 1740, 600, 255);
    brightSlider.Move(720, 1700, 3300, 450);
    lblMore.Move(4080, 1740, 600, 255);
    lblContrast.Move(120, 2340, 1100, 255);
    contrastcheck.Move(1260, 2300, 3300, 315);
    cmdReset.Move(120, 2820, 2000, 380);
    lblPresets.Move(120, 3340, 900, 255);
    presetCombo.Move(1080, 3300, 3540, 315);
}

void frmImageForm::Form_Load()
{
    layOut();
    // Raised before the lists are filled, so that nothing is sent while they are still incomplete.
    settingSliders = true;
    FillTileSetCombo(*this, tile1combo, kBlendNaming, false);
    FillTileSetCombo(*this, tile2combo, kBlendNaming, false);
    for (const BlendPreset& preset : kBlendPresets)
        presetCombo.AddItem(preset.name);
    // Selecting a row runs presetCombo_Click, which returns at once while the flag is up. Without
    // that, opening the window would replace the user's blend with the first preset.
    presetCombo.ListIndex(0);
    setImageSliders();
    // With the flag clear, each list whose selection changes here stores and sends its choice.
    ShowTileSetInCombo(tile1combo, NewComboTileset1, kBlendNaming);
    ShowTileSetInCombo(tile2combo, NewComboTileset2, kBlendNaming);
}

void frmImageForm::setImageSliders()
{
    settingSliders = true;
    // Copied first, because moving a slider runs its handler, which writes the slider's rounded
    // and limited value back into the variable.
    const double alpha = AlphaBlendValue;
    const double brightness = BrightnessPro;
    bool alphaBeyond = false;
    bool brightnessBeyond = false;
    comboSlider.Value(blendShownPosition(alpha, alphaBeyond));
    // A brightness of 1.2 less 0.5 is 0.7, position 70; brightSlider_Changed reverses this.
    brightSlider.Value(blendShownPosition(brightness - kBlendBrightnessAtLeftEnd, brightnessBeyond));
    // The box shows only whether the contrast is above 1.0, so a preset's 1.1 ticks it just as 1.3
    // does.
    contrastcheck.Value(ContrastPro > kBlendPlainContrast ? forms::vbChecked : forms::vbUnchecked);
    if (alphaBeyond)
        AlphaBlendValue = alpha;
    if (brightnessBeyond)
        BrightnessPro = brightness;
    // Cleared whatever it was on entry: a caller that raised the flag must not count on it after
    // this call.
    settingSliders = false;
}

void frmImageForm::comboSlider_Changed()
{
    // Stored even while settingSliders is up, which is why setImageSliders puts values beyond the
    // ends back afterwards.
    AlphaBlendValue = static_cast<double>(comboSlider.Value()) / kBlendSliderMax;
    if (!settingSliders)
        send();
}

void frmImageForm::brightSlider_Changed()
{
    BrightnessPro = static_cast<double>(brightSlider.Value()) / kBlendSliderMax + kBlendBrightnessAtLeftEnd;
    if (!settingSliders)
        send();
}

void frmImageForm::contrastcheck_Click()
{
    ContrastPro = contrastcheck.Value() == forms::vbChecked ? kBlendEnhancedContrast : kBlendPlainContrast;
    if (!settingSliders)
        send();
}

void frmImageForm::tileCombo_Click(forms::ComboBox& list, int32_t& tileSet)
{
    // The list must be read with the same naming it was filled with.
    tileSet = TileSetIdInCombo(list, kBlendNaming);
    if (!settingSliders)
        send();
}

void frmImageForm::selectTileSet(forms::ComboBox& list, int32_t& tileSet, int32_t id)
{
    // Stored directly as well, since a list that already shows this set does not change its
    // selection and so runs no handler.
    tileSet = id;
    ShowTileSetInCombo(list, id, kBlendNaming);
}

void frmImageForm::selectPresetTileSets(std::optional<int32_t> first, int32_t second)
{
    // A preset without a first set keeps the one the user has chosen.
    if (first)
        selectTileSet(tile1combo, NewComboTileset1, *first);
    selectTileSet(tile2combo, NewComboTileset2, second);
}

void frmImageForm::presetCombo_Click()
{
    if (settingSliders)
        return;
    const int index = presetCombo.ListIndex();
    if (index < 0 || index >= static_cast<int>(kBlendPresets.size()))
        return;
    // Holds back the sends of the lists and sliders changed below, so that the control never gets
    // a mix of old and new values.
    settingSliders = true;
    const BlendPreset& preset = kBlendPresets[static_cast<size_t>(index)];
    if (preset.tileSetsBeforeValues)
        selectPresetTileSets(preset.first, preset.second);
    AlphaBlendType = 0;
    AlphaBlendValue = preset.alpha;
    BrightnessPro = preset.brightness;
    ContrastPro = preset.contrast;
    Sharpness = preset.sharpness;
    if (!preset.tileSetsBeforeValues)
        selectPresetTileSets(preset.first, preset.second);
    setImageSliders();
    settingSliders = false;
    send();
}

void frmImageForm::cmdReset_Click()
{
    // Selecting the row that is already selected runs no Click, so the preset is applied directly;
    // otherwise the change of row applies it.
    if (presetCombo.ListIndex() == 0)
        presetCombo_Click();
    else
        presetCombo.ListIndex(0);
}

// Passes no values along, so a handler must store its setting before calling this.
void frmImageForm::send() { SendImageProps(); }

} // namespace mapwright
