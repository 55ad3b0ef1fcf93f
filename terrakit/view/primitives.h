#pragma once
// Drawing primitives shared by the overlays, the user maps, the grids and Paint: lines through
// the line object (between its begin and end, which the caller issues unless said otherwise),
// discs and arrows through the sprite batch. Colours are device colours with alpha unless a
// parameter says COLORREF.
#include <cstdint>

#include "terrakit/model/records.h"

namespace terrakit {

// The centre of the 21 x 21 point sprite.
inline constexpr float kPointSpriteCentre = 10.0f;

void drawLine(int x1, int y1, int x2, int y2, uint32_t colour);
// The four sides, then a disc of size 6 on each corner.
void drawRect(uint32_t colour, int left, int top, int right, int bottom);
// The point sprite, size / 15 times its own size, centred on (x, y), always opaque.
void drawDisc(uint32_t colour, float x, float y, float size);
// A disc at a map position; size 0 means 4; a colour without alpha gets 0xAF.
void drawPointSymbol(float size, uint32_t colourref, const TrackPoint& point);
// The arrow sprite centred on (x, y), pointing along angle (radians clockwise from north).
void drawArrow(float x, float y, double angle, uint32_t colour);
// An opaque circle of line segments; the caller begins the line object.
void drawCircle(uint32_t colourref, int cx, int cy, double radius);
// A hundred circles spacing metres apart about a map position, with their own line batch.
void drawRangeRings(double spacing, uint32_t colourref, const TrackPoint& point);

} // namespace terrakit
