#pragma once
// The 2-D rasterisers behind sprites, stretches and lines. Internal to the device: callers
// use Sprite, Line and Device::stretchRect.
#include "platform/gfx/blend.h"
#include "platform/gfx/surface.h"

namespace gfx::raster {

// An affine map from a sprite's local space (texel units from the source rectangle's corner) to
// target pixels: x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct TexturedQuad {
    const Surface* texture = nullptr;
    Rect source;     // texels of the texture drawn; sampling is clamped to it
    Affine toTarget; // local (0..width, 0..height of source) to target pixels
    Color modulate = 0xFFFFFFFF;
};

// Fills the pixels whose centres lie inside the mapped rectangle (left and top edges inclusive),
// sampling the texture at the pixel centre and blending with the mode.
void drawTexturedQuad(
    Surface& target, const Rect& clip, const TexturedQuad& quad, const pixel::BlendMode& blend, TextureFilter filter);

// Rows [first, end) of the target that the quad can touch (the whole int range when its corners
// are not finite); lets a band pass over quads outside it without setting them up.
struct RowRange {
    int first, end;
};
RowRange quadRows(const TexturedQuad& quad);

// Copies src rectangle onto dst rectangle, scaling with point or bilinear sampling (no blend), in
// bands on the raster threads where the two are different surfaces.
void stretchCopy(const Surface& src, const Rect& srcRect, Surface& dst, const Rect& dstRect, TextureFilter filter);

} // namespace gfx::raster
