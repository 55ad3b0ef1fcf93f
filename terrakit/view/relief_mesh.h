#pragma once
// The shaded relief of the 2-D view: a mesh of the view from the elevation tiles, lit from the
// relief's light angle and rendered in grey, seen straight down, into the scene's map texture,
// which the painter then multiplies over the map.
//
// Runs inside the painter, under sceneLock.
#include "platform/gfx/texture.h"

namespace terrakit {

void generate3dModel_fast();
void setTopDownCamera();
void setReliefTransforms();
void setReliefLight();
bool renderReliefTexture(int width, int height);
// The relief as last rendered; null while there is none.
gfx::TexturePtr reliefMapTexture();

} // namespace terrakit
