/*
 * Gives three frame passes empty bodies, so calling them draws nothing.
 */
#include "terrakit/view/frame_passes.h"

namespace terrakit {

void drawReprojectedLayer() { }
void drawUserMaps() { }
void drawPhotoLayer() { }

} // namespace terrakit
