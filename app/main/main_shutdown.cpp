// The main window's unload: the tool windows whose values the settings keep go first, the
// settings are written once start-up has finished, then every other window goes, and the
// control (and with it the engine) goes with this one.
#include "platform/port/save_folders.h"

#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/shell/single_instance.h"

namespace mapwright {
void frmMainForm::Form_Unload(int& /*Cancel*/)
{
    if (handOff_)
        handOff_->close();
    // Their unloading leaves the layer paths and the recent searches in the settings variables.
    for (const auto& [window, unload] : handOffs_.unloadBeforeSettings)
        forms::IgnoreErrors(unload);
    if (!bLoading) {
        forms::IgnoreErrors([&] {
            PositionHeight = PositionHeight > 0 ? PositionHeight : Height();
            Maximized = WindowState() == forms::vbMaximized;
            ActiveListMinimized = bMinimized;
            ActiveListLeftMinimized = bLeftMinimized;
            int16_t zone = MapZone;
            double x = UTMPositionX, y = UTMPositionY;
            CallControl("getUTMPos", {RefArg(&x), RefArg(&y), RefArg(&zone)});
            UTMPositionX = x;
            UTMPositionY = y;
            MapZone = zone;
        });
        forms::IgnoreErrors([&] {
            const ShownFileList shown = shownFileList();
            SaveSettings(&shown);
        });
    }
    // The most recently loaded first; the splash window of a start that ended early among them.
    const std::vector<forms::Form*> loaded = forms::Forms();
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        if (*it != this && forms::IsFormLoaded(*it))
            forms::IgnoreErrors([&] { forms::Unload(**it); });
    GPS.DestroyControl();
    // No save follows: the folders are remembered for the next run.
    port::rememberSaveFoldersIn({});
}

} // namespace mapwright
