#pragma once
// Passes and operations of the map engine that later work fills in. Each is named as the rest
// of the engine calls it; until its own file lands it does nothing (and draws nothing), so the
// frame order and the navigation around them already run.
#include <cstdint>

#include "platform/gfx/texture.h"

namespace terrakit {

// Queues the elevation tiles of the view: 0 when all are in buffers, else minus the share
// present in percent (-1 when none is).
int RequestViewElevationTiles();
// Draws the first set of a blended frame, composed in the degree grid, onto the frame.
void drawReprojectedLayer();
// Overlays, in the frame's one sprite batch.
void drawUserMaps();
void drawOverlays();
void drawLiveIcons();
void drawPhotoLayer();
void drawLogo();
// Drawing primitive: the outline of a window rectangle through the line object.
void drawRect(const gfx::Rect& rect, uint32_t colour);

} // namespace terrakit
