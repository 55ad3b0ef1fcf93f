#pragma once
// The blended map view: which two tile sets the control draws one over the other as "Combo", how
// much of each shows, and the brightness and contrast of the map. Every change reaches the
// control at once; there is no OK button.
#include <cstdint>
#include <optional>

#include "platform/forms/forms.h"

namespace mapwright {

class frmImageForm : public forms::Form {
public:
    frmImageForm();

    forms::Label lblCombo{this, "lblCombo"};
    forms::Slider comboSlider{this, "comboSlider"};
    forms::ComboBox tile1combo{this, "tile1combo", -1, forms::vbComboDropdownList};
    forms::ComboBox tile2combo{this, "tile2combo", -1, forms::vbComboDropdownList};
    forms::Label lblBright{this, "lblBright"};
    forms::Label lblLess{this, "lblLess"};
    forms::Slider brightSlider{this, "brightSlider"};
    forms::Label lblMore{this, "lblMore"};
    forms::Label lblContrast{this, "lblContrast"};
    forms::CheckBox contrastcheck{this, "contrastcheck"};
    forms::CommandButton cmdReset{this, "cmdReset"};
    forms::Label lblPresets{this, "lblPresets"};
    forms::ComboBox presetCombo{this, "presetCombo", -1, forms::vbComboDropdownList};

    // Shows the settings' blend values in the sliders and the check box.
    void setImageSliders();
    void presetCombo_Click();

protected:
    void Form_Load() override;

private:
    void layOut();
    void comboSlider_Changed();
    void brightSlider_Changed();
    void contrastcheck_Click();
    void tileCombo_Click(forms::ComboBox& list, int32_t& tileSet);
    void selectTileSet(forms::ComboBox& list, int32_t& tileSet, int32_t id);
    // A preset's sets: the first list's only when the preset names one.
    void selectPresetTileSets(std::optional<int32_t> first, int32_t second);
    void cmdReset_Click();
    void send();

    // Set while code sets the controls: their handlers store but send nothing.
    bool settingSliders = false;
};

inline forms::DefaultInstance<frmImageForm> frmImage;

} // namespace mapwright
