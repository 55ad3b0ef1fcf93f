// The main window's entry that opens the Options dialog.
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/options/frmOptions.h"

namespace mapwright {
namespace {

const RoomConnection kOptionsMenu{[](frmMainForm& main) {
    main.menus().wire(MenuId::mnuPreferences, [] { ShowOptions(); });
    main.handOffs().noticeHolders.add("frmOptions", []() -> forms::Form* { return frmOptions.loaded(); });
}};

} // namespace
} // namespace mapwright
