#include "app/windows/windows_menus.h"

#include "app/main/main_menus.h"
#include "app/windows/frmAbout.h"

namespace mapwright {

void wireWindowsMenus(frmMainForm& main, MainMenus& menus)
{
    menus.wire(MenuId::About, [&main] { ShowAbout(main); });
}

} // namespace mapwright
