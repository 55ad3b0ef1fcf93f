#pragma once
// The keys the map window answers (Windows virtual-key codes): zoom keys, Ctrl for a passing
// pan mode, tile-set letters, the 2-D/3-D switch, image brightness, contrast and blend, and the
// arrows, which pan the 2-D map or turn the 3-D camera while they are held. UI thread only.
namespace terrakit {

void mapKeyDown(unsigned key);
void mapKeyUp(unsigned key);

} // namespace terrakit
