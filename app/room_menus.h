#pragma once
// Hands the main window the menu wiring of every room above it. The program calls this once
// before it builds the main window; so does every test that builds one as the program would.
namespace mapwright {

void connectRoomMenus();

} // namespace mapwright
