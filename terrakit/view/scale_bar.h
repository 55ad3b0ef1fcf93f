#pragma once
// The scale bar in the bottom-right corner: a round length near a fifth of the window width in
// the user's units. The overlay pass draws its text afterwards at scaleBarLabelX.
#include <string>

namespace terrakit {

// Written by drawScaleBar, read by the overlay pass; guarded by sceneLock.
struct ScaleBarLabel {
    std::string scaleBarText;
    int scaleBarLabelX = 0;
};
extern ScaleBarLabel scaleBarLabel;

struct ScaleBarLength {
    std::string text;
    double pixels = 0;
};
// The round length shown for a window width and pixel size in a unit system (0 statute,
// 1 metric, 2 nautical).
ScaleBarLength scaleBarLength(int width, float metresPerPixel, int unitSystem);

void drawScaleBar(int width, int height, float metresPerPixel);

// Metres of ground a pixel spans east and west along the scale bar's row: the UTM grid's metres
// on maps laid out in UTM; on maps laid out in degrees the length of the row's parallel over a
// pixel's degrees, which shrinks toward the poles (the row of the view's middle where the bar's
// row lies beyond a pole). The map's bar and the Shading Scale window's both take it.
double scaleBarMetresPerPixel();

} // namespace terrakit
