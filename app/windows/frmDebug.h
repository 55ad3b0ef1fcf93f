#pragma once
// The maintenance panel: each button sends one numbered command to the control (cmdDebug), most
// of them on the file chosen here; it keeps the GPS logger import's program and port and the
// switch of the hidden map sets.
#include <string>

#include "platform/forms/forms.h"

#include "app/files/tool_windows.h"

namespace mapwright {

class frmDebugForm : public ToolWindowForm {
public:
    frmDebugForm();

    forms::CheckBox cmd_google{this, "cmd_google"};
    forms::Label Label10{this, "Label10"};
    forms::Label pathlabel{this, "pathlabel"};
    forms::Label Label1{this, "Label1"};
    forms::TextBox Text2{this, "Text2"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox Text3{this, "Text3"};
    forms::Label Lab{this, "Lab"};
    forms::TextBox Text5{this, "Text5"};
    forms::CommandButton Command14{this, "Command14"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox Text4{this, "Text4"};
    forms::Label Label7{this, "Label7"};
    forms::Label Label4{this, "Label4"};
    forms::TextBox penaltytext{this, "penaltytext"};
    forms::CommandButton Command13{this, "Command13"};
    forms::Label Label5{this, "Label5"};
    forms::Label Label6{this, "Label6"};
    forms::CommandButton cmdDLTracks{this, "cmdDLTracks"};
    forms::ControlArray<forms::CommandButton> Command{
        this, "Command", {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18}};

    void LayerCombo_Click() override;

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    void placeControls();
    float commandButtonWidth() const;
    void runCommand(int button);
    std::string chosenPath() const;
    void chooseProgram();
};

inline forms::DefaultInstance<frmDebugForm> frmDebug;

// Debug > Debug Dialog.
void ShowDebugDialog();

} // namespace mapwright
