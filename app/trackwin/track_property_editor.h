#pragma once
// The track property editor: one track's six texts and its drawing style. Every change of the
// style is previewed on the map at once; OK sends the final state, Cancel puts back what the
// previews changed. The openers point the editor at a track and ask the control
// (RequestTrackProperties); the control's answer fills and shows it (FillTrackPropertyEditor).
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

struct EventArgs;

class frmEditTrackForm : public forms::Form {
public:
    frmEditTrackForm();

    forms::Label titlelabel{this, "titlelabel"};
    forms::Label Label1{this, "Label1"};
    forms::TextBox Text1{this, "Text1"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox Text2{this, "Text2", -1, forms::TextBox::MultiLine};
    forms::Label Label3{this, "Label3"};
    forms::TextBox Text3{this, "Text3", -1, forms::TextBox::MultiLine};
    forms::Label Label4{this, "Label4"};
    forms::TextBox Text4{this, "Text4"};
    forms::Label Label5{this, "Label5"};
    forms::TextBox Text5{this, "Text5"};
    forms::CommandButton cmdGotoURL{this, "cmdGotoURL"};
    forms::Label Label6{this, "Label6"};
    forms::TextBox Text6{this, "Text6"};
    forms::Label Label7{this, "Label7"};
    forms::Slider widthSlider{this, "widthSlider"};
    forms::TextBox widthbox{this, "widthbox"};
    forms::Label Label8{this, "Label8"};
    forms::PictureBox picColor{this, "picColor"};
    forms::Label Label9{this, "Label9"};
    forms::ComboBox patternCombo{this, "patternCombo", -1, forms::vbComboDropdownList};
    forms::Label Label10{this, "Label10"};
    forms::Slider alphaSlider{this, "alphaSlider"};
    forms::TextBox alphabox{this, "alphabox"};
    forms::CommonDialog ComDlg{this, "ComDlg"};
    forms::CommandButton OKButton{this, "OKButton"};
    forms::CommandButton CancelButton{this, "CancelButton"};

    std::string StaticRightClick_Layer;
    int32_t StaticRightClick_track = 0;
    std::string old1, old2, old3, old4, old5, old6;
    int16_t origWidth = 0;
    int16_t origAlpha = 0;
    int16_t origPattern = 0;
    int32_t origColor = 0;

    // Fills the editor with a track's delivered properties, sending nothing while it fills.
    void fill(const EventArgs& delivered);
    // Whether a preview has changed the track since the editor was filled.
    bool previewed() const { return previewed_; }

protected:
    void Form_Load() override;
    void Form_KeyPress(int& KeyAscii) override;

private:
    void layOut();
    void previewTrackProps();
    void sendCurrentState();
    void picColor_Click();
    void openLink();
    void OKButton_Click();
    void CancelButton_Click();

    bool filling_ = false;
    bool previewed_ = false;
};

inline forms::DefaultInstance<frmEditTrackForm> frmEditTrack;

// Points the editor at a track and asks the control for its properties; the answer opens it.
void RequestTrackProperties(const std::string& path, int32_t track);
// The control's returnTrackProp event: t1 to t6, width, alpha, pattern, color.
void FillTrackPropertyEditor(const EventArgs& delivered);

} // namespace mapwright
