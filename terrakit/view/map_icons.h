#pragma once
// Icons on the map: cells of the sprite sheet (live, profile and simulation positions, photo
// waypoints) and of the waypoint symbol sheet.
#include <array>
#include <cstdint>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// The symbol cell of each row of the receiver symbol table, in its order; -1: no symbol.
inline constexpr int kSymbolRows = 96;
extern const std::array<int16_t, kSymbolRows> symbolCells;

// The sprite cell of an icon number (1 to 13); -1 for 0 (plain dots) and numbers without a cell.
int iconCell(int iconNum);

// Draws the cell only when the whole scaled icon lies inside the window. Angles in radians; an
// icon heading west is mirrored so it never stands upside down.
void drawSpriteIcon(int16_t cell, const TrackPoint& p, double scale, double angle);
// Draws the symbol cell when any of it lies inside the window; a highlighted symbol is larger
// and lies on a disc.
void drawWaypointSymbol(int cell, bool highlighted, const TrackPoint& p);

// The live position and the animation of the profile icons. Guarded by sceneLock.
struct LiveIconState {
    TrackPoint livePosition{};
    float liveIconPhase = 0;
};
extern LiveIconState liveIcons;

// The sprite cell of a simulated rider's state (the riders are simAgents, drawn while
// jobFlags.simRunning is set).
int16_t riderCell(int16_t state);

} // namespace terrakit
