/*
 * Passes wireWindowsMenus on as a function pointer, without calling it here.
 */
#include "app/room_menus.h"

#include "app/main/main_menus.h"
#include "app/windows/windows_menus.h"

namespace mapwright {

void connectRoomMenus() { addRoomMenuWiring(&wireWindowsMenus); }

} // namespace mapwright
