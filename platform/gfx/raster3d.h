#pragma once
// The fixed-function triangle pipeline: transform, per-vertex lighting, clipping, perspective-
// correct texturing with bilinear and mip filtering, 16-bit depth test, blending. Internal to
// the device: callers use Device::drawPrimitive.
#include "platform/gfx/geometry.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/texture.h"

namespace gfx::raster3d {

struct PipelineState {
    Matrix world, view, projection;
    Light light;
    bool lightEnabled = false;
    Material material;
    RenderStates states;
    const Texture* texture = nullptr;
};

struct DrawCall {
    const Vertex* vertices = nullptr;
    size_t vertexCount = 0;
    VertexFormat format = VertexFormat::PositionNormalTex1;
    const uint16_t* indices = nullptr; // null: vertices in order
    PrimitiveType type = PrimitiveType::TriangleList;
    int primitiveCount = 0;
};

// depth may be null (no depth test or write).
void drawTriangles(
    Surface& target, Surface* depth, const Rect& viewport, const PipelineState& state, const DrawCall& call);

} // namespace gfx::raster3d
