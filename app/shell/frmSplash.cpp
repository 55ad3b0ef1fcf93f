/*
 * Builds a borderless splash window in two stages. The constructor sets the window style and the
 * look of the labels; Form_Load then fixes the pixel size, draws the picture to that size and
 * places the controls over it.
 */
#include "app/shell/frmSplash.h"

#include "platform/forms/colors.h"

#include "app/shell/label_style.h"
#include "app/shell/program_pictures.h"
#include "app/shell/program_version.h"

namespace mapwright {
namespace {

constexpr int kSplashWidthPx = 400;
constexpr int kSplashHeightPx = 300;

} // namespace

frmSplashForm::frmSplashForm() : Form("frmSplash")
{
    BorderStyle(forms::vbBSNone);
    ControlBox(false);
    ShowInTaskbar(false);
    StartUpPosition(forms::vbStartUpScreen);
    StyleLabelOverPicture(lblVersion, "Arial", 18, forms::vbHighlightText);
    StyleLabelOverPicture(Label1, "Arial", 7, forms::vbMenuBar);
    Label1.Caption("Initializing...");
    // Key presses on the splash window do nothing.
}

void frmSplashForm::Form_Load()
{
    const double px = forms::Screen.TwipsPerPixelX();
    const double py = forms::Screen.TwipsPerPixelY();
    // Sized in pixels: a window without a border has no frame to add.
    window()->setFixedSize(kSplashWidthPx, kSplashHeightPx);
    imgPicture.Stretch(true);
    imgPicture.Picture(SplashPicture(kSplashWidthPx, kSplashHeightPx));
    imgPicture.Move(0, 0, ScaleWidth(), ScaleHeight());
    lblVersion.Move(960, 960, 1810, 610);
    // Move takes twips here, so pixel positions are multiplied by the screen's twips per pixel: at
    // 15 twips a pixel, 26 pixels become 390.
    Label1.Move(static_cast<float>(26 * px), static_cast<float>(244 * py), static_cast<float>(363 * px),
        static_cast<float>(44 * py));
    lblVersion.Caption("v" + ProgramVersionText());
}

} // namespace mapwright
