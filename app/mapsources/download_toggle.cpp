/*
 * Reads and presses the download toggle for the map-source windows, looking the main window up on
 * each call.
 */
#include "app/mapsources/download_toggle.h"

#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"

namespace mapwright {

bool DownloadTogglePressed()
{
    const frmMainForm* main = MainWindow();
    return main && main->viewSwitchOn(kToggleDownloading);
}

void PressDownloadToggle()
{
    // Without a main window there is no toggle to press, so only the control is told.
    if (frmMainForm* main = MainWindow())
        main->switchDownloadingOnForThisRun();
    else
        SendDownloading(true);
}

void ReenableDownloadingAsAClick()
{
    if (frmMainForm* main = MainWindow())
        main->turnViewSwitch(kToggleDownloading, true);
}

} // namespace mapwright
