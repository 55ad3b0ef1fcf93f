#pragma once
// The user-map library: scanned or photographed maps the control draws over the base map, each
// with its opacity, an on/off switch and a placement calibrated by three reference points. Rows
// and records meet only through the file name, the record's key.
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmUserMapsForm : public forms::Form {
public:
    frmUserMapsForm();

    forms::ListView userMapsLV{this, "userMapsLV"};
    forms::CommandButton cmdAdd{this, "cmdAdd"};
    forms::CommandButton cmdRemove{this, "cmdRemove"};
    forms::CommandButton cmdDisable{this, "cmdDisable"};
    forms::CommandButton cmdEnable{this, "cmdEnable"};
    forms::Frame Frame1{this, "Frame1"};
    forms::ControlArray<forms::CommandButton> cmdP{&Frame1, "cmdP", 3};
    forms::CommandButton cmdByHand{&Frame1, "cmdByHand"};
    forms::CommandButton cmdReset{&Frame1, "cmdReset"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::Label lblTransparent{&Frame1, "lblTransparent"};
    forms::Slider alphaSlider{&Frame1, "alphaSlider"};
    forms::Label lblOpaque{&Frame1, "lblOpaque"};

    // Buttons back to "Calibrate Point 1" to "Calibrate Point 3" once a calibration has ended.
    void resetCalibrateButtons();

    void userMapsLV_Click();
    void rowChecked(forms::ListItem& row);
    void cmdAdd_Click();
    // Adds the image as the Add button does once the user has picked it.
    void addPickedImage(const std::string& path);
    void cmdRemove_Click();
    void setAllEnabled(bool on);
    void cmdP_Click(int index);
    void alphaSlider_Change();
    void cmdReset_Click();
    // The map of the row double-pressed (never one selected before), switched on and gone to.
    void goToMapOf(forms::ListItem& row);

protected:
    void Form_Load() override;

private:
    void enableMapControls(bool on);
    void addUserMapRow(int record);
    int selectedRecord() const;
};

inline forms::DefaultInstance<frmUserMapsForm> frmUserMaps;

// The position of the last record of that file (names compared exactly), -1 for none.
int16_t findUserMapIndex(const std::string& filename);
// Appends a record for the image; false when the library is full.
bool addUserMap(const std::string& filename, int16_t alpha);

} // namespace mapwright
