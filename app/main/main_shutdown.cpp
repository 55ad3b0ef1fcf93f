// The main window's unload: the settings are written once start-up has finished, and the
// control (and with it the engine) goes with the window.
#include "app/main/frmMain.h"
#include "app/shell/settings_vars.h"
#include "app/shell/single_instance.h"

namespace mapwright {

void frmMainForm::Form_Unload(int& /*Cancel*/)
{
    if (handOff_)
        handOff_->close();
    if (!bLoading) {
        forms::IgnoreErrors([&] {
            PositionHeight = PositionHeight > 0 ? PositionHeight : Height();
            Maximized = WindowState() == forms::vbMaximized;
            ActiveListMinimized = bMinimized;
            ActiveListLeftMinimized = bLeftMinimized;
            int16_t zone = MapZone;
            double x = UTMPositionX, y = UTMPositionY;
            callGPS("getUTMPos", {com::Variant::refTo(&x), com::Variant::refTo(&y), com::Variant::refTo(&zone)});
            UTMPositionX = x;
            UTMPositionY = y;
            MapZone = zone;
        });
        forms::IgnoreErrors([&] { SaveSettings(); });
    }
    GPS.DestroyControl();
}

} // namespace mapwright
