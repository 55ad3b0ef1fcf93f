#pragma once
// The Options dialog: eight pages of settings on a tab strip. Loading copies the settings
// variables into the controls; OK applies them back, hands them to the control and the main
// window, and saves the settings file; Cancel leaves the variables as they are. The arrow
// settings, the custom shading preset, the captured zoom keys and the tile expiry act at once.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/forms/forms.h"

#include "app/options/options_scales.h"

namespace mapwright {

inline constexpr int kOptionsPageCount = 8;
// picColor(0) to (9) are Colors(0) to (9); box 10 is the arrow colour, Colors(15).
inline constexpr int kOptionsColorTableBoxes = 10;
inline constexpr int kOptionsArrowColorBox = 10;
inline constexpr int kOptionsArrowColorIndex = 15;

// The text an Options slider shows of the setting it stands for (the stored one while the slider
// stays where loading put it, else its position's): in a box or as a label's caption, and as the
// slider's tip where asked. The dialog's load writes it whatever the position (a setting at the
// first position moves no slider, which raises no Change), and so does every move of the slider.
struct SliderValueText {
    std::variant<std::monostate, forms::TextBox*, forms::Label*> shownIn;
    std::function<std::string(double setting)> text;
    bool alsoAsToolTip = false;
};

class frmOptionsForm : public forms::Form {
public:
    frmOptionsForm();

    // The pages come first: they hold the controls below.
    forms::ControlArray<forms::PictureBox> PicOptions{this, "PicOptions", kOptionsPageCount};
    forms::TabStrip tbsOptions{this, "tbsOptions"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    // Holds the waypoint label font being edited, and serves the colour dialogs.
    forms::CommonDialog ComDlg{this, "ComDlg"};

    // Page 1, "General".
    forms::Label lblMemory{&PicOptions(0), "lblMemory"};
    forms::Slider sldMemory{&PicOptions(0), "sldMemory"};
    forms::TextBox txtMemory{&PicOptions(0), "txtMemory"};
    forms::CheckBox dxt1check{&PicOptions(0), "dxt1check"};
    forms::Label lblDiskCache{&PicOptions(0), "lblDiskCache"};
    forms::TextBox Text1{&PicOptions(0), "Text1"};
    forms::Label lblMapData{&PicOptions(0), "lblMapData"};
    forms::TextBox txtMapData{&PicOptions(0), "txtMapData"};
    forms::CommandButton cmdChooseMapData{&PicOptions(0), "cmdChooseMapData"};
    forms::Label lblTracksDir{&PicOptions(0), "lblTracksDir"};
    forms::TextBox txtTracksDir{&PicOptions(0), "txtTracksDir"};
    forms::CommandButton cmdChooseTracksDir{&PicOptions(0), "cmdChooseTracksDir"};
    forms::Label lblDEMDir{&PicOptions(0), "lblDEMDir"};
    forms::TextBox txtDEMDir{&PicOptions(0), "txtDEMDir"};
    forms::CommandButton cmdChooseDEMDir{&PicOptions(0), "cmdChooseDEMDir"};
    forms::Slider sldDEMCache{&PicOptions(0), "sldDEMCache"};
    forms::Label lblDEMCacheSize{&PicOptions(0), "lblDEMCacheSize"};
    forms::Label lblIcon{&PicOptions(0), "lblIcon"};
    forms::ComboBox IconCombo{&PicOptions(0), "IconCombo", -1, forms::vbComboDropdownList};
    forms::CheckBox trksegCheck{&PicOptions(0), "trksegCheck"};
    forms::Label lblZoomIn{&PicOptions(0), "lblZoomIn"};
    forms::TextBox zoomInText{&PicOptions(0), "zoomInText"};
    forms::Label lblZoomOut{&PicOptions(0), "lblZoomOut"};
    forms::TextBox zoomOutText{&PicOptions(0), "zoomOutText"};

    // Page 2, "Units".
    forms::Frame fraUnits{&PicOptions(1), "fraUnits"};
    forms::Label lblUnits{&fraUnits, "lblUnits"};
    forms::ComboBox units{&fraUnits, "units", -1, forms::vbComboDropdownList};
    forms::Label lblCoord{&fraUnits, "lblCoord"};
    forms::ComboBox coordcombo{&fraUnits, "coordcombo", -1, forms::vbComboDropdownList};
    forms::Label lblDatum{&fraUnits, "lblDatum"};
    forms::ComboBox datumcombo{&fraUnits, "datumcombo", -1, forms::vbComboDropdownList};
    forms::Frame fraGrid{&PicOptions(1), "fraGrid"};
    forms::CheckBox chkShowScale{&fraGrid, "chkShowScale"};
    forms::Label lblGrid{&fraGrid, "lblGrid"};
    forms::ComboBox gridcombo{&fraGrid, "gridcombo", -1, forms::vbComboDropdownList};
    forms::Label lblLLGrid{&fraGrid, "lblLLGrid"};
    forms::ComboBox llgridcombo{&fraGrid, "llgridcombo", -1, forms::vbComboDropdownList};
    forms::Label lblGridWidth{&fraGrid, "lblGridWidth"};
    forms::Slider gridWidthSlider{&fraGrid, "gridWidthSlider"};
    forms::TextBox gridwidthtext{&fraGrid, "gridwidthtext"};
    forms::Label lblGridAlpha{&fraGrid, "lblGridAlpha"};
    forms::Slider gridalphaslider{&fraGrid, "gridalphaslider"};
    forms::TextBox gridalphatext{&fraGrid, "gridalphatext"};
    forms::Frame fraSpeed{&PicOptions(1), "fraSpeed"};
    forms::CheckBox pacecheck{&fraSpeed, "pacecheck"};
    forms::CheckBox speedlimitcheck{&fraSpeed, "speedlimitcheck"};
    forms::Slider speedLimitSlider{&fraSpeed, "speedLimitSlider"};
    forms::TextBox speedLimitText{&fraSpeed, "speedLimitText"};
    forms::Label lblMinSpeed{&fraSpeed, "lblMinSpeed"};
    forms::Slider minSpeedSlider{&fraSpeed, "minSpeedSlider"};
    forms::TextBox minSpeedText{&fraSpeed, "minSpeedText"};

    // Page 3, "Fonts".
    forms::Label lblWaypointFont{&PicOptions(2), "lblWaypointFont"};
    forms::CommandButton cmdSelectWaypointFont{&PicOptions(2), "cmdSelectWaypointFont"};
    forms::PictureBox picSample{&PicOptions(2), "picSample"};
    forms::PictureBox picWPFontColor{&PicOptions(2), "picWPFontColor"};
    forms::Label lblWPFontColor{&PicOptions(2), "lblWPFontColor"};
    forms::PictureBox picWPFontShadowColor{&PicOptions(2), "picWPFontShadowColor"};
    forms::Label lblWPFontShadowColor{&PicOptions(2), "lblWPFontShadowColor"};
    forms::CheckBox chkShadow{&PicOptions(2), "chkShadow"};
    forms::CheckBox chkBackground{&PicOptions(2), "chkBackground"};
    forms::CommandButton cmdResetColors{&PicOptions(2), "cmdResetColors"};
    forms::Label lblWPText{&PicOptions(2), "lblWPText"};
    forms::ComboBox WPTextCombo{&PicOptions(2), "WPTextCombo", -1, forms::vbComboDropdownList};
    forms::Label lblWpSize{&PicOptions(2), "lblWpSize"};
    forms::Slider wpSizeSlider{&PicOptions(2), "wpSizeSlider"};
    forms::Label lblWpSmall{&PicOptions(2), "lblWpSmall"};
    forms::Label lblWpLarge{&PicOptions(2), "lblWpLarge"};

    // Page 4, "Colors/Shading".
    forms::Label lblDefaultColors{&PicOptions(3), "lblDefaultColors"};
    forms::ControlArray<forms::PictureBox> picColor{&PicOptions(3), "picColor", 11};
    forms::ControlArray<forms::Label> lblColor{&PicOptions(3), "lblColor", 11};
    forms::Label lblTrackShading{&PicOptions(3), "lblTrackShading"};
    forms::Label lblLow{&PicOptions(3), "lblLow"};
    forms::Label lblHigh{&PicOptions(3), "lblHigh"};
    forms::CommandButton setcustomcmd{&PicOptions(3), "setcustomcmd"};
    forms::Label lblShadeCombo{&PicOptions(3), "lblShadeCombo"};
    forms::ComboBox ShadeCombo{&PicOptions(3), "ShadeCombo", -1, forms::vbComboDropdownList};
    forms::Label lblShadeOn{&PicOptions(3), "lblShadeOn"};
    forms::ComboBox ShadeOnCombo{&PicOptions(3), "ShadeOnCombo", -1, forms::vbComboDropdownList};
    forms::Label lblArrows{&PicOptions(3), "lblArrows"};
    forms::Label lblArrowAlpha{&PicOptions(3), "lblArrowAlpha"};
    forms::Slider arrowAlphaSlider{&PicOptions(3), "arrowAlphaSlider"};
    forms::TextBox arrowAlphaText{&PicOptions(3), "arrowAlphaText"};
    forms::Label lblArrowSize{&PicOptions(3), "lblArrowSize"};
    forms::Slider arrowSizeSlider{&PicOptions(3), "arrowSizeSlider"};
    forms::TextBox arrowSizeText{&PicOptions(3), "arrowSizeText"};
    forms::Label lblArrowInterval{&PicOptions(3), "lblArrowInterval"};
    forms::Slider arrowIntervalSlider{&PicOptions(3), "arrowIntervalSlider"};
    forms::TextBox arrowIntervalText{&PicOptions(3), "arrowIntervalText"};

    // Page 5, "Configure File List".
    forms::ListView listCols{&PicOptions(4), "listCols"};
    forms::CommandButton cmdMoveUp{&PicOptions(4), "cmdMoveUp"};
    forms::CommandButton cmdMoveDown{&PicOptions(4), "cmdMoveDown"};
    forms::Label lblColWidth{&PicOptions(4), "lblColWidth"};
    forms::TextBox txtColWidth{&PicOptions(4), "txtColWidth"};

    // Page 6, "GPS".
    forms::Label lblGPSType{&PicOptions(5), "lblGPSType"};
    forms::ComboBox GPSCombo{&PicOptions(5), "GPSCombo", -1, forms::vbComboDropdownList};
    forms::Label lblPort{&PicOptions(5), "lblPort"};
    forms::ComboBox PortCombo{&PicOptions(5), "PortCombo", -1, forms::vbComboDropdown};
    forms::Label lblPortNote{&PicOptions(5), "lblPortNote"};
    forms::Label lblBaud{&PicOptions(5), "lblBaud"};
    forms::ComboBox BaudCombo{&PicOptions(5), "BaudCombo", -1, forms::vbComboDropdownList};
    forms::Label lblMagellanNote{&PicOptions(5), "lblMagellanNote"};

    // Page 7, "Internet".
    forms::Frame fraProxy{&PicOptions(6), "fraProxy"};
    forms::CheckBox chkProxy{&fraProxy, "chkProxy"};
    forms::Label lblProxy{&fraProxy, "lblProxy"};
    forms::TextBox txtProxy{&fraProxy, "txtProxy"};
    forms::Label lblProxyPort{&fraProxy, "lblProxyPort"};
    forms::TextBox txtProxyPort{&fraProxy, "txtProxyPort"};
    forms::Label lblProxyName{&fraProxy, "lblProxyName"};
    forms::TextBox txtProxyName{&fraProxy, "txtProxyName"};
    forms::Label lblProxyPass{&fraProxy, "lblProxyPass"};
    forms::TextBox txtProxyPass{&fraProxy, "txtProxyPass"};
    forms::Frame fraServer{&PicOptions(6), "fraServer"};
    forms::Label lblNumThreads{&fraServer, "lblNumThreads"};
    forms::Slider sldNumThreads{&fraServer, "sldNumThreads"};
    forms::Label lblDialup{&fraServer, "lblDialup"};
    forms::Label lblHighSpeed{&fraServer, "lblHighSpeed"};
    forms::Label lblSetLow{&fraServer, "lblSetLow"};
    forms::Label lblTimeout{&fraServer, "lblTimeout"};
    forms::Slider sldTimeout{&fraServer, "sldTimeout"};
    forms::CheckBox chkUsePersistentHTTP{&fraServer, "chkUsePersistentHTTP"};

    // Page 8, "Tile Sets".
    forms::Label Label27{&PicOptions(7), "Label27"};
    forms::ListView tilesetLV{&PicOptions(7), "tilesetLV"};
    forms::Label lblZoomLimit{&PicOptions(7), "lblZoomLimit"};
    forms::Slider sldZoomLimit{&PicOptions(7), "sldZoomLimit"};
    forms::Label lblShrink{&PicOptions(7), "lblShrink"};
    forms::Label lblExpand{&PicOptions(7), "lblExpand"};
    forms::Label lblZoomSteps{&PicOptions(7), "lblZoomSteps"};
    forms::Slider zoomStepSlider{&PicOptions(7), "zoomStepSlider"};
    forms::Label lblLessSmooth{&PicOptions(7), "lblLessSmooth"};
    forms::Label lblMoreSmooth{&PicOptions(7), "lblMoreSmooth"};
    forms::Label lblZoomAmount{&PicOptions(7), "lblZoomAmount"};
    forms::Slider sldZoomAmount{&PicOptions(7), "sldZoomAmount"};
    forms::Label lblSlow{&PicOptions(7), "lblSlow"};
    forms::Label lblFast{&PicOptions(7), "lblFast"};
    forms::CheckBox myTopo16_check{&PicOptions(7), "myTopo16_check"};
    forms::CheckBox revMouseWheelcheck{&PicOptions(7), "revMouseWheelcheck"};
    forms::Frame fraExpire{&PicOptions(7), "fraExpire"};
    forms::ComboBox cmbExpire{&fraExpire, "cmbExpire", -1, forms::vbComboDropdownList};
    forms::CommandButton cmd_invalidateOSM{&fraExpire, "cmd_invalidateOSM"};
    forms::Label lblMapquestKey{&PicOptions(7), "lblMapquestKey"};
    forms::TextBox mapquestkeybox{&PicOptions(7), "mapquestkeybox"};
    forms::CheckBox chkShowMapquestKey{&PicOptions(7), "chkShowMapquestKey"};
    forms::CommandButton mapquestinfo{&PicOptions(7), "mapquestinfo"};

    // Applies the pages to the settings and the control: -1 when a message stopped it (nothing
    // was stored then), 0 when everything was applied.
    int16_t cmdApply_Click();
    // Hands the arrow sliders to the settings and the map at once.
    void ApplyArrowSettings();
    // The display name of a key code.
    static std::string KeyStr(int keyCode);

    // The page of the selected tab.
    void tbsOptions_Click();

    // The dialog-level state of one showing.
    bool isLoading = false;
    bool columnsChanged = false;
    // The pace setting the loaded-file list was written with before this apply.
    bool paceBeforeApply = false;
    // Row of the column list (1 to 24) to column number; column number to width (twips).
    std::array<int16_t, 25> colOrder{};
    std::array<int16_t, 25> colWidths{};

protected:
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    // Building the pages (frmOptions.cpp, options_pages.cpp).
    void buildTabs();
    void placeGeneralPage();
    void placeUnitsPage();
    void placeFontsPage();
    void placeColorsPage();
    void placeFileListPage();
    void placeGpsPage();
    void placeInternetPage();
    void placeTileSetsPage();
    // Places a check box that stands for a switch setting, 0 or 1 where it is a number (loaded
    // and applied with the other such boxes).
    void settingCheck(forms::CheckBox& box, std::variant<bool*, int16_t*> setting, const std::string& caption, int left,
        int top, int width);
    // Places a slider that stands for a setting through its scale (loaded and applied with the
    // other such sliders; a whole-number setting takes the nearest one, halves to even), with the
    // value text it shows, if any, and what else a move of it does at once.
    using SliderSetting = std::variant<double*, int16_t*, int32_t*>;
    void settingSlider(forms::Slider& slider, SliderSetting setting, const SliderScale& scale, int left, int top,
        int width, SliderValueText valueText = {}, std::function<void()> afterMove = {});
    void showSliderValue(size_t settingSlider);
    void connectHandlers();
    void connectDisplayHandlers();
    void connectListHandlers();
    void fillShadingLists();
    void fillGridLists();

    // Loading the settings onto the pages, one function per page (frmOptions.cpp), after the
    // check boxes that stand for switch settings and the sliders that stand for settings.
    void loadSettingChecks();
    void loadSettingSliders();
    void loadGeneralPage(forms::ErrorTrap& trap);
    void loadUnitsPage(forms::ErrorTrap& trap);
    void loadFontsPage(forms::ErrorTrap& trap);
    void loadColorsPage(forms::ErrorTrap& trap);
    void loadColumnList();
    void loadGpsPage(forms::ErrorTrap& trap);
    void loadInternetPage(forms::ErrorTrap& trap);
    void loadTileSetsPage(forms::ErrorTrap& trap);

    // Applying (options_apply.cpp).
    bool portTextAccepted() const;
    bool chosenTileSets(int32_t& mask1, int32_t& mask2);
    void warnWhenRestartNeeded();
    // The switch settings' check boxes and the settings' sliders, then each page back into the
    // settings; then the settings handed on.
    void applySettingChecks();
    void applySettingSliders();
    void applyGeneralPage(forms::ErrorTrap& trap);
    void applyUnitsPage(forms::ErrorTrap& trap);
    void applyFontsPage(forms::ErrorTrap& trap);
    void applyColorsPage(forms::ErrorTrap& trap);
    void applyGpsPage(forms::ErrorTrap& trap);
    void applyInternetPage(forms::ErrorTrap& trap);
    void applyTileSetsPage(forms::ErrorTrap& trap, int32_t mask1, int32_t mask2);
    void applyFileList();
    void sendAppliedSettings(forms::ErrorTrap& trap);
    void showAppliedSettings(forms::ErrorTrap& trap, bool coordinateFormChanged);
    void cmdOK_Click();

    // Display handlers (options_display.cpp).
    void arrowIntervalSlider_Change();
    void arrowIntervalText_Change();
    void takeTypedArrowInterval();
    void takeArrowInterval(bool sayWhenOutside);
    bool arrowIntervalOutsideSlider() const;
    // OK's check of the interval box (the typing finished first).
    bool arrowIntervalAccepted();
    void gridcombo_Click();
    void llgridcombo_Click();
    void speedLimitSlider_Change();
    void minSpeedSlider_Change();
    void chkProxy_Click();
    void picColor_Click(int Index);
    void ShadeCombo_Click();
    void setcustomcmd_Click();
    void pickFontColor(forms::PictureBox& box);
    void cmdSelectWaypointFont_Click();
    void cmdResetColors_Click();
    void chkShowMapquestKey_Click();

public:
    // Draws "Sample" in the chosen font, colours, shadow and background.
    void picSample_Paint();

private:
    // List, key, device and folder handlers (options_lists.cpp).
    void listCols_Click();
    void listCols_ItemCheck(forms::ListItem& item);
    void cmdMoveUp_Click();
    void cmdMoveDown_Click();
    void swapColumnRows(int r, int other);
    void txtColWidth_Change();
    void captureKey(forms::TextBox& box, int16_t& key, int keyCode);
    void GPSCombo_Click();
    void chooseFolder(forms::TextBox& box, const std::string& setting);
    void cmd_invalidateOSM_Click();
    void cmdHelp_Click();
    void mapquestinfo_Click();

    // The unit system in force when the page was loaded: the minimum-speed slider keeps it.
    int16_t loadedUnits_ = 0;
    // The arrow interval box holds typing not yet taken.
    bool arrowIntervalTyped_ = false;
    // The user picked or typed the GPS port since the page was loaded.
    bool portChosen_ = false;

    struct SettingCheckBox {
        forms::CheckBox* box;
        std::variant<bool*, int16_t*> setting;
    };
    std::vector<SettingCheckBox> settingChecks_;
    struct SettingSlider {
        forms::Slider* slider;
        SliderSetting setting;
        SliderScale scale;
        SliderValueText valueText;
        std::function<void()> afterMove;
    };
    std::vector<SettingSlider> settingSliders_;

    // A slider's position is a rounded setting, so a slider left where loading put it stands for
    // the stored setting exactly: OK keeps what the user did not touch, and the value text shows
    // it. A moved slider stands for the setting of its position.
    struct LoadedSlider {
        int position;
        double setting;
        std::function<double(int)> settingAt;
    };
    std::map<const forms::Slider*, LoadedSlider> loadedSliders_;
    void loadSlider(forms::Slider& slider, double setting, int position, std::function<double(int)> settingAt);
    void loadSlider(forms::Slider& slider, const SliderScale& scale, double setting);
    double sliderSetting(const forms::Slider& slider) const;

    // The speed texts in the units and the pace choice the page shows now.
    std::string shownSpeed(double kilometresPerHour) const;
    void showSpeeds();
};

inline forms::DefaultInstance<frmOptionsForm> frmOptions;

// Shows the dialog modally over the main window.
void ShowOptions();

} // namespace mapwright
