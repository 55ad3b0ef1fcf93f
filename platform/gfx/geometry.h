#pragma once
// Vertices, vertex buffers, lights and materials of the fixed-function 3-D pipeline.
#include <memory>
#include <vector>

#include "platform/gfx/math.h"
#include "platform/gfx/types.h"

namespace gfx {

// Position, normal and one pair of texture coordinates: 32 bytes, the terrain's layout.
struct Vertex {
    Vec3 position;
    Vec3 normal;
    float u = 0, v = 0;
};
static_assert(sizeof(Vertex) == 32);

// Which parts of Vertex a buffer's draws use (the flexible vertex format of the buffer).
enum class VertexFormat { PositionNormal, PositionNormalTex1 };

class VertexBuffer {
public:
    VertexBuffer(size_t count, VertexFormat format, Pool pool) : vertices_(count), format_(format), pool_(pool) { }
    size_t size() const { return vertices_.size(); }
    VertexFormat format() const { return format_; }
    Pool pool() const { return pool_; }
    // The buffer's storage for filling; it stays valid for the buffer's life.
    Vertex* data() { return vertices_.data(); }
    const Vertex* data() const { return vertices_.data(); }

private:
    std::vector<Vertex> vertices_;
    VertexFormat format_;
    Pool pool_;
};

using VertexBufferPtr = std::shared_ptr<VertexBuffer>;

enum class PrimitiveType { TriangleList, TriangleStrip };

// Colour with float channels, as lights and materials give them (1.0 = full).
struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};

// One directional light: the direction the light travels, in world space.
struct Light {
    ColorValue diffuse{1, 1, 1, 1};
    ColorValue specular{0, 0, 0, 0};
    ColorValue ambient{0, 0, 0, 0};
    Vec3 direction{0, 0, 1};
    float range = 0;
};

struct Material {
    ColorValue diffuse{1, 1, 1, 1};
    ColorValue ambient{0, 0, 0, 0};
    ColorValue specular{0, 0, 0, 0};
    ColorValue emissive{0, 0, 0, 0};
    float power = 0;
};

enum class TransformKind { World, View, Projection };

} // namespace gfx
