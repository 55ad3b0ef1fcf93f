#pragma once
// The rooms above the main window (its dialogs and tool windows) connect themselves to it: each
// such room defines one RoomConnection at namespace scope, and the main window's load runs every
// connection once, before the control can raise an event. A room connects its event handlers
// (events()), its menu entries' Click handlers, and what it hands the other rooms (handOffs(),
// room_handoffs.h).
//     const RoomConnection kExportRoom{[](frmMainForm& main) { ... }};
namespace mapwright {

class frmMainForm;

using RoomConnector = void (*)(frmMainForm& main);

class RoomConnection {
public:
    explicit RoomConnection(RoomConnector connect);
};

// Runs every room's connection with that main window.
void ConnectRooms(frmMainForm& main);

} // namespace mapwright
