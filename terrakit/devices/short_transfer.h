#pragma once
// A download the unit ended before all of it arrived: what arrived is kept, and the user is told
// once how much of it that is, before the download is handed on.
namespace terrakit {

// `what` names the records ("waypoints", "track records"); the unit announced `announced`.
void reportShortTransfer(int arrived, int announced, const char* what);
// For a unit that announces no count (a Magellan unit sends until its END).
void reportShortTransfer(int arrived, const char* what);

} // namespace terrakit
