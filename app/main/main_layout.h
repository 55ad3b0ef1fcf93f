#pragma once
// Pieces of the main window's layout that depend on numbers alone.
#include <cstdint>

namespace mapwright {

// The lower pane's height (twips) for a layout: below 30 px it becomes 200 px; collapsed it is
// 21 px; otherwise it snaps down to 9 px + k x 15 px.
int32_t lowerPaneHeight(int32_t height, bool collapsed, int twipsPerPixelY);

} // namespace mapwright
