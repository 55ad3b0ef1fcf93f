#pragma once
// The main window's entries whose windows live in this room.
namespace mapwright {

class frmMainForm;
struct MainMenus;

void wireWindowsMenus(frmMainForm& main, MainMenus& menus);

} // namespace mapwright
