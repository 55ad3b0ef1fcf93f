#include "terrakit/view/frame_passes.h"

namespace terrakit {

void generate3dModel_fast() { }
void setTopDownCamera() { }
void renderReliefTexture(int /*width*/, int /*height*/) { }
void Render3dScene() { }
void regenerateTexture() { }
void toggle3dView() { }
void scale3dCameraDistance(double /*factor*/) { }
void update3dCamera() { }
void release3dSceneObjects() { }
void rebuild3dScene() { }
void rotate3dCamera(int /*dx*/, int /*dy*/) { }
void captureMapTexture() { }
gfx::TexturePtr reliefMapTexture() { return nullptr; }

} // namespace terrakit
