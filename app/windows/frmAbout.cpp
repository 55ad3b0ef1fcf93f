/*
 * Shows the program's picture with the version and a line of thanks laid over it, and watches the
 * keyboard for the key that reveals the Debug menu. The constructor sets what stays fixed, and
 * Form_Load the layout, picture and version.
 */
#include "app/windows/frmAbout.h"

#include "platform/forms/colors.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/label_style.h"
#include "app/shell/program_pictures.h"
#include "app/shell/program_version.h"

namespace mapwright {
namespace {

constexpr int kKeyD = 68;

} // namespace

frmAboutForm::frmAboutForm() : Form("frmAbout")
{
    Caption("About Mapwright");
    BorderStyle(forms::vbFixedSingle);
    MinButton(false);
    MaxButton(false);
    StartUpPosition(forms::vbStartUpOwner);
    // The form sees keys before the focused button does; without this Form_KeyDown would miss
    // them.
    KeyPreview(true);
    StyleLabelOverPicture(lblVersion, "Verdana", 11.5f, forms::vb3DHighlight);
    StyleLabelOverPicture(Label1, "Arial", 10, forms::vb3DHighlight);
    Label1.WordWrap(true);
    Label1.Caption("Special thanks to the USGS and NASA-JPL");
    cmdOkay.Caption("Okay");
    cmdOkay.Cancel(true);
    cmdOkay.Click = [this] { forms::Unload(*this); };
}

void frmAboutForm::Form_Load()
{
    Move(Left(), Top(), 6000, 4500);
    lblVersion.Move(3360, 720, 2175, 285);
    Label1.Move(3480, 2400, 2415, 720);
    cmdOkay.Move(4800, 3975, 975, 375);
    Image1.Stretch(true);
    Image1.Move(0, 0, ScaleWidth(), ScaleHeight());
    // The picture is requested in the widget's pixel size, so Image1 must have been moved to its
    // final size first.
    Image1.Picture(AboutPicture(Image1.widget()->width(), Image1.widget()->height()));
    lblVersion.Caption("Version " + ProgramVersionText());
}

void frmAboutForm::Form_KeyDown(int& KeyCode, int Shift)
{
    // Shift is a bit mask of the modifier keys, so above zero means at least one is held.
    if (KeyCode != kKeyD || Shift <= 0)
        return;
    if (frmMainForm* main = MainWindow())
        main->menus()[MenuId::mnuDebug].Visible(true);
    Label1.Caption("Debug Menu Activated - Find on main menu.");
}

void ShowAbout() { frmAbout->Show(forms::vbModal, MainWindow()); }

} // namespace mapwright
