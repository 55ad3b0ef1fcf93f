// Routing the control's events to the main window's GPS_ handlers. The handlers belong to the
// rooms that own what they update (the file list, the status bar, the tile-set combo); until
// those exist each event is taken and left without effect.
#include "app/main/frmMain.h"

namespace mapwright {

void frmMainForm::connectControlEvents()
{
    // Identifiers of the control's event table.
    for (com::DISPID id : {1, 2, 3, 4, 5, 15})
        GPS.OnEvent(id, [](com::Variant*, unsigned) {});
}

} // namespace mapwright
