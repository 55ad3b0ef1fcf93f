#pragma once
// Passes and operations of the map engine that later work fills in. Each is named as the rest
// of the engine calls it; until its own file lands it does nothing (and draws nothing), so the
// frame order and the navigation around them already run.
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
// The shaded-relief mesh of the 2-D view and its rendering into the relief texture.
void generate3dModel_fast();
void setTopDownCamera();
void renderReliefTexture(int width, int height);
// Overlays, in the frame's one sprite batch.
void drawOverlays();
void drawLiveIcons();
void drawLogo();
// 3-D view.
void Render3dScene();
void regenerateTexture();
void toggle3dView();
void scale3dCameraDistance(double factor);
void update3dCamera();
void release3dSceneObjects();
void rebuild3dScene();
void rotate3dCamera(int dx, int dy);
// Copies the back buffer into the 3-D scene's map texture.
void captureMapTexture();
// The relief rendered for the view (the 3-D scene's map texture); null while there is none.
gfx::TexturePtr reliefMapTexture();
// Drawing primitive: the outline of a window rectangle through the line object.
void drawRect(const gfx::Rect& rect, uint32_t colour);

} // namespace terrakit
