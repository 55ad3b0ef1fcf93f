#pragma once
// Builds a trail network from every enabled track: the reduction and contraction strengths, the
// file the network is saved to, the build's progress and its status lines. Closing the window
// cancels a build that is still running.
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmGraphForm : public forms::Form {
public:
    frmGraphForm();

    forms::Label Label1{this, "Label1"};
    forms::Label Label2{this, "Label2"};
    forms::Slider RSlider{this, "RSlider"};
    forms::Label Label3{this, "Label3"};
    forms::Slider CSlider{this, "CSlider"};
    forms::CommandButton defaultbutton{this, "defaultbutton"};
    forms::Label Label4{this, "Label4"};
    forms::CheckBox constcheck{this, "constcheck"};
    forms::Label Label5{this, "Label5"};
    forms::CheckBox redcheck{this, "redcheck"};
    forms::Label Label6{this, "Label6"};
    forms::Label Label7{this, "Label7"};
    forms::TextBox filename{this, "filename"};
    forms::CommandButton chooseButton{this, "chooseButton"};
    forms::ListBox statuswindow{this, "statuswindow"};
    forms::TextBox statustext{this, "statustext", -1, forms::TextBox::MultiLine};
    forms::ProgressBar ProgressBar1{this, "ProgressBar1"};
    forms::CommandButton cmdMakeNetwork{this, "cmdMakeNetwork"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton Command3{this, "Command3"};
    forms::Timer timerGraphCreate{this, "timerGraphCreate"};

    // A status line of the build (the returnMakeNetworkMessage event).
    void addStatusLine(const std::string& line);
    bool building() const { return building_; }

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    void chooseButton_Click();
    void cmdMakeNetwork_Click();
    void timerGraphCreate_Timer();
    void setIdle();
    bool outputPathAccepted(const std::string& path);

    bool building_ = false;
    // The path the save dialog confirmed (its own question covered replacing it).
    std::string chosenPath_;
    std::string lastStatus_;
};

inline forms::DefaultInstance<frmGraphForm> frmGraph;

// Whether a typed name gives no file of its own: empty or blank, a folder ("/data/"), or only an
// extension, which would make a hidden file named ".gpx".
bool NetworkNameIsBlank(const std::string& typed);
// The output path of a typed name: ".gpx" is added unless the name holds ".tgf" or ".gpx".
std::string NetworkOutputPath(const std::string& typed);

} // namespace mapwright
