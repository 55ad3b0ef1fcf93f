// The view export window's connections: File > Export View, the control's export events, and the
// view changes the window follows while it is loaded.
#include "app/export/frmExport.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"

namespace mapwright {
namespace {

// The new size is handed over only while the window shows, because mnuExport_Click reads it afresh
// for a hidden one. The map count is refreshed for a hidden window too, as long as it is loaded.
void followMapSize()
{
    if (!forms::IsFormLoaded(frmExport))
        return;
    if (frmExport->Visible())
        frmExport->viewResized(ViewWidthPixels(), ViewHeightPixels());
    frmExport->checkExportTiles();
}

void followZoom()
{
    if (forms::IsFormLoaded(frmExport))
        frmExport->checkExportTiles();
}

// A hidden window is skipped here, since Form_Activate runs the same check when the window is next
// activated.
void followViewMode()
{
    if (forms::IsFormLoaded(frmExport) && frmExport->Visible())
        frmExport->checkFor3D();
}

// The events and hand-offs stay wired whether or not the window is loaded, so each handler tests
// for that before it touches frmExport.
const RoomConnection kExportRoom{[](frmMainForm& main) {
    main.menus().wire(MenuId::mnuExport, [] { mnuExport_Click(); });
    main.events().on(ControlEvent::exportProgress, [](const EventArgs& a) {
        if (forms::IsFormLoaded(frmExport))
            frmExport->showProgress(static_cast<int>(a.number(0)));
    });
    main.events().on(ControlEvent::returnExportStatus, [](const EventArgs& a) {
        if (forms::IsFormLoaded(frmExport))
            frmExport->showStatus(a.text(0));
    });
    RoomHandOffs& hands = main.handOffs();
    hands.mapResized.add("export", followMapSize);
    hands.zoomChanged.add("export", followZoom);
    hands.viewModeChanged.add("export", followViewMode);
}};

} // namespace
} // namespace mapwright
