#include "app/mapsources/download_toggle.h"

#include "platform/forms/common_controls.h"

#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

forms::ToolbarButton* downloadButton()
{
    frmMainForm* main = MainWindow();
    if (!main)
        return nullptr;
    return &main->menus().ToolbarSelectShow.Buttons(kToggleDownloading);
}

} // namespace

bool DownloadTogglePressed()
{
    forms::ToolbarButton* button = downloadButton();
    return button && button->Value() == forms::tbrPressed;
}

void PressDownloadToggle()
{
    if (forms::ToolbarButton* button = downloadButton())
        button->Value(forms::tbrPressed);
    SendDownloading(true);
}

void ReenableDownloadingAsAClick()
{
    forms::ToolbarButton* button = downloadButton();
    if (!button)
        return;
    button->Value(forms::tbrPressed);
    forms::Toolbar& bar = MainWindow()->menus().ToolbarSelectShow;
    if (bar.ButtonClick) {
        bar.ButtonClick(*button);
        return;
    }
    Downloading = true;
    SendDownloading(true);
}

} // namespace mapwright
