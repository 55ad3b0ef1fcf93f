#pragma once
// Point and waypoint editing: deletion flags, purging, inserting and copying waypoints.
namespace terrakit {

// Compacts every layer's points and waypoints flagged deleted (negative easting).
void purgeDeleted();

} // namespace terrakit
