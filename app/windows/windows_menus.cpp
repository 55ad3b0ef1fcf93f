// The main window's entries whose windows live in this room.
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/windows/frmAbout.h"

namespace mapwright {
namespace {

const RoomConnection kWindowsMenus{[](frmMainForm& main) {
    main.menus().wire(MenuId::About, [] { ShowAbout(); });
    main.handOffs().noticeHolders.add("frmAbout", []() -> forms::Form* { return frmAbout.loaded(); });
}};

} // namespace
} // namespace mapwright
