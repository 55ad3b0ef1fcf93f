#pragma once
// Printing the 2-D view: the engine hands the host the frame and the rectangle of the page it
// fills; the host's printer draws it.
#include <cstdint>

#include "platform/gfx/types.h"

namespace terrakit {

// Where a picture of w x h pixels lands on a page of pageWidth x pageHeight printable pixels:
// two pixels in from the edges, as large as the page allows at the picture's proportions,
// centred across the other side.
gfx::Rect printPageRect(int w, int h, int pageWidth, int pageHeight);

// Prints the 2-D view on the page of the host's printer handle: 0, or -1 in the 3-D view (after
// a message box), for a handle that names no page, or when the host could not draw it.
int printView(intptr_t printer);

} // namespace terrakit
