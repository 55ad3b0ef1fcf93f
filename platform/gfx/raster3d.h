#pragma once
// The fixed-function triangle pipeline: transform, per-vertex lighting, clipping, perspective-
// correct texturing with bilinear and mip filtering, 16-bit depth test, blending. Internal to
// the device: callers use Device::drawPrimitive.
#include <memory>

#include "platform/gfx/bands.h"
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

// Draw calls held back and drawn together, in bands on the raster threads: the engine draws its
// terrain strip by strip, and one strip alone reaches only a band or two. Each call is
// transformed, lit and clipped when it is added (its vertices are not kept); its states are
// copied and its texture kept alive. The pixels are those of drawing each call as it came.
class TriangleBatch {
public:
    TriangleBatch();
    ~TriangleBatch();
    TriangleBatch(const TriangleBatch&) = delete;
    TriangleBatch& operator=(const TriangleBatch&) = delete;

    // Calls onto another target, depth surface or viewport draw what is held first.
    void add(Surface& target, Surface* depth, const Rect& viewport, const PipelineState& state, const DrawCall& call,
        std::shared_ptr<const Texture> texture);
    // A clear of the target held before the calls: the bands clear their rows first.
    void clearFirst(const raster::BandClear& clear);
    // Draws what is held and forgets it.
    void draw();

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

} // namespace gfx::raster3d
