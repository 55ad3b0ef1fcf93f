#pragma once
// Photo geotagging for one loaded file: the folder of its JPEG photos and the camera clock's
// offset from GMT, whether placing makes photo waypoints and writes the positions into the
// photos' Exif headers, and an HTML page of the view's photos. The control does the work and
// reports through returnPicProps and geosnapProgress.
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

#include "app/files/tool_windows.h"

namespace mapwright {

// The offset text no parse accepts.
inline constexpr int32_t kInvalidTimeOffset = -9999999;

// "-7:00:00" as seconds (hours keep their sign; minutes and seconds 0 to 59), else
// kInvalidTimeOffset.
int32_t ParseTimeOffset(const std::string& text);
// Seconds as "-0:30:00", "5:30:00".
std::string TimeOffsetText(int32_t seconds);

// True from the start of a placement or page until the control reports its end.
extern bool GeosnapBusy;

class frmGeosnapForm : public ToolWindowForm {
public:
    frmGeosnapForm();

    forms::Label Label1{this, "Label1"};
    forms::Label pathlabel{this, "pathlabel"};
    forms::Label Label15{this, "Label15"};
    forms::TextBox txtPicDir{this, "txtPicDir"};
    forms::CommandButton cmdSetPicDir{this, "cmdSetPicDir"};
    forms::CommandButton cmdExplore{this, "cmdExplore"};
    forms::Label Label17{this, "Label17"};
    forms::ComboBox cmbTimeZone{this, "cmbTimeZone", -1, forms::vbComboDropdownList};
    forms::Label Label14{this, "Label14"};
    forms::TextBox txtOffset{this, "txtOffset"};
    forms::Label Label16{this, "Label16"};
    forms::CheckBox addURLCheck{this, "addURLCheck"};
    forms::TextBox URLbox{this, "URLbox"};
    forms::CheckBox placeWaypointsCheck{this, "placeWaypointsCheck"};
    forms::CheckBox removeCheck{this, "removeCheck"};
    forms::CheckBox writeEXIFCheck{this, "writeEXIFCheck"};
    forms::CommandButton cmdPlacePics{this, "cmdPlacePics"};
    // The last progress text, and at the end of a run a line for each photo it did not place or
    // write.
    forms::TextBox progressText{this, "progressText", -1, forms::TextBox::MultiLine};
    forms::Frame frameGeosnap{this, "frameGeosnap"};
    forms::Label Label20{&frameGeosnap, "Label20"};
    forms::Label Label21{&frameGeosnap, "Label21"};
    forms::TextBox txtThumbWidth{&frameGeosnap, "txtThumbWidth"};
    forms::Label Label22{&frameGeosnap, "Label22"};
    forms::TextBox txtThumbHeight{&frameGeosnap, "txtThumbHeight"};
    forms::Label Label19{&frameGeosnap, "Label19"};
    forms::TextBox txtGeosnapDest{&frameGeosnap, "txtGeosnapDest"};
    forms::CommandButton cmdSetGeosnapDest{&frameGeosnap, "cmdSetGeosnapDest"};
    forms::CommandButton cmdexplore2{&frameGeosnap, "cmdexplore2"};
    forms::CommandButton cmdGeosnap{&frameGeosnap, "cmdGeosnap"};
    forms::ProgressBar PrgBarGeosnap{this, "PrgBarGeosnap"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

    void LayerCombo_Click() override;
    void refreshDialog();
    // The control's answers (returnPicProps, geosnapProgress).
    void showPicProps(const std::string& picDirectory, const std::string& webDirectory, int32_t offset);
    void showProgress(const std::string& text, int32_t progress);

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;

private:
    void placeControls();
    std::string selectedPath() const;
    void setBusy(bool busy);
    void chooseFolder(forms::TextBox& box, const std::string& fallback, bool photos);
    void cmdPlacePics_Click();
    void cmdGeosnap_Click();
    void cmdOK_Click();
    double storeSettings(int32_t offset, const std::string& urlPrefix);
};

inline forms::DefaultInstance<frmGeosnapForm> frmGeosnap;

// The Analysis menu's and the file list's Geosnap entries.
void ShowGeosnap(bool fromFileMenu);

} // namespace mapwright
