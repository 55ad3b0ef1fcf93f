// The photo room's connections: the Geosnap entries and the control's photo events.
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/photos/frmGeosnap.h"

namespace mapwright {
namespace {

const RoomConnection kPhotosRoom{[](frmMainForm& main) {
    main.menus().wire(MenuId::mnuGeosnap, [] { ShowGeosnap(false); });
    main.menus().wire(MenuId::mnuRGeosnap, [] { ShowGeosnap(true); });
    main.events().on(ControlEvent::returnPicProps, [](const EventArgs& a) {
        if (forms::IsFormLoaded(frmGeosnap))
            frmGeosnap->showPicProps(a.text(0), a.text(1), a.i4(2));
    });
    main.events().on(ControlEvent::geosnapProgress, [](const EventArgs& a) {
        const int32_t progress = a.i4(1);
        // The end of a run shows the window again, even after it was closed.
        if (forms::IsFormLoaded(frmGeosnap) || progress == -1)
            frmGeosnap->showProgress(a.text(0), progress);
        else if (progress == -1)
            GeosnapBusy = false;
    });
}};

} // namespace
} // namespace mapwright
