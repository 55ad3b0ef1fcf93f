#pragma once
// Text stamped straight onto the back buffer after the scene, as a device context would write
// it: the corner message and the index-conversion progress line.
#include <string>

namespace terrakit {

// At (5, 5), black, transparent background.
void drawCornerMessage(const std::string& text);
// paintState.progressText at (0, 0), yellow on black.
void drawProgressText();

} // namespace terrakit
