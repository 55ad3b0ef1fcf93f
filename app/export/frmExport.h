#pragma once
// The view export window: it gathers the size, the extras and the kind of output, asks for the
// file name and makes one exportView call; the control renders, writes and reports its progress
// and status through its events, which this room shows here.
#include <QImage>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmExportForm : public forms::Form {
public:
    frmExportForm();

    // The view's size in pixels, the size a proportional resize keeps.
    int16_t origWidth = 0;
    int16_t origheight = 0;

    forms::Label Label1{this, "Label1"};
    forms::TextBox boxWidth{this, "boxWidth"};
    forms::Label Label2{this, "Label2"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox boxHeight{this, "boxHeight"};
    forms::Label Label4{this, "Label4"};
    forms::CheckBox chkLock{this, "chkLock"};
    forms::Label Label5{this, "Label5"};
    forms::ComboBox sizecombo{this, "sizecombo", -1, forms::vbComboDropdownList};
    forms::Label Label6{this, "Label6"};
    forms::OptionButton Option1{this, "Option1"};
    forms::OptionButton Option2{this, "Option2"};
    forms::CheckBox chkWorld{this, "chkWorld"};
    forms::CheckBox profileCheck{this, "profileCheck"};
    forms::CheckBox logocheck{this, "logocheck"};
    forms::CheckBox scalecheck{this, "scalecheck"};
    forms::CheckBox chkKMZ{this, "chkKMZ"};
    forms::Frame Frame1{this, "Frame1"};
    forms::Label Label8{&Frame1, "Label8"};
    forms::TextBox draworderbox{&Frame1, "draworderbox"};
    forms::Label numTilesLabel{&Frame1, "numTilesLabel"};
    forms::CheckBox chkExportTileSet{this, "chkExportTileSet"};
    forms::ComboBox cmbExportTile{this, "cmbExportTile", -1, forms::vbComboDropdownList};
    forms::Label Label7{this, "Label7"};
    forms::ComboBox gridcombo{this, "gridcombo", -1, forms::vbComboDropdownList};
    forms::CommandButton OKButton{this, "OKButton"};
    forms::CommandButton CancelButton{this, "CancelButton"};
    forms::CommandButton cmdExplore{this, "cmdExplore"};
    forms::ProgressBar ProgressBar1{this, "ProgressBar1"};
    forms::TextBox exportStatus{this, "exportStatus"};

    // Recounts the 1000 x 1000 maps of a tiled KMZ for the present view (when that mode is on).
    void checkExportTiles();
    // Adapts the options to the 2-D or the 3-D view.
    void checkFor3D();
    void setRegularExportControls(bool enabled);
    // The view size in pixels reached the window (a resize of the main window while it shows).
    void viewResized(int16_t width, int16_t height);
    // The control's export events.
    void showProgress(int progress);
    void showStatus(const std::string& status);

    // The file the last save dialog chose.
    const std::string& lastExportFileName() const { return lastExportFile; }
    // Whether an export is running inside exportView.
    bool exporting() const { return exporting_; }

protected:
    void Form_Load() override;
    void Form_Activate() override;

private:
    void placeControls();
    void fillTileSetList();
    void boxWidth_Change();
    void boxHeight_Change();
    void keepProportion(forms::TextBox& typedBox, int16_t typedView, forms::TextBox& partner, int16_t partnerView);
    void sizecombo_Click();
    void chkKMZ_Click();
    void chkExportTileSet_Click();
    // What the Export button takes from the boxes: the draw order, the size (0 by 0: the view's
    // own) and the shown profile's chart when it is to be appended.
    struct TypedExport {
        double drawOrder = 0;
        double width = 0, height = 0;
        QImage chart;
    };
    // The typed values, or nothing after a message that names the first one refused.
    std::optional<TypedExport> checkedInput();
    void OKButton_Click();
    void CancelButton_Click();
    void cmdExplore_Click();
    void runExport(const TypedExport& typed, int16_t tileSet);
    int16_t exportTileSetId();
    int32_t tileCount(int16_t tileSet);
    bool chooseExportFile();
    // A tiled KMZ of one tile set is asked for: the size boxes do not count.
    bool tiledKmz() const;

    bool lockset = false;
    bool exporting_ = false;
    std::string lastExportFile;
    std::string customMapsDir;
};

inline forms::DefaultInstance<frmExportForm> frmExport;

// The map control's size in pixels, the view an export of "Current" size has.
int16_t ViewWidthPixels();
int16_t ViewHeightPixels();

// File > Export View: the window with the present view size.
void mnuExport_Click();

} // namespace mapwright
