#pragma once
// The passes of a frame that the frame's order calls by name, each built in its own file, with
// the overlays that have headers of their own.
#include <cstdint>
#include <string>

#include "platform/gfx/surface.h"
#include "platform/gfx/texture.h"

#include "terrakit/view/photo_layer.h"
#include "terrakit/view/reprojected_imagery.h"
#include "terrakit/view/user_maps.h"

namespace terrakit {

// Queues the elevation tiles of the view: 0 when all are in buffers, else minus the share
// present in percent (-1 when none is).
int RequestViewElevationTiles();
// Overlays, in the frame's one sprite batch.
void drawOverlays();
void drawLiveIcons();
void drawLogo();
// Drawing primitive: the outline of a window rectangle through the line object.
void drawRect(const gfx::Rect& rect, uint32_t colour);

} // namespace terrakit
