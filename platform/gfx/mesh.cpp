/*
 * Builds a sphere as an indexed triangle list in memory and hands those arrays to the device on
 * each draw. Vertices are stored pole, rings, pole, and the index arithmetic depends on that
 * order.
 */
#include "platform/gfx/mesh.h"

#include <cmath>

namespace gfx {

HResult Mesh::createSphere(DevicePtr device, float radius, int slices, int stacks, std::shared_ptr<Mesh>& out)
{
    out.reset();
    // The vertex total is capped so that every index fits in uint16_t.
    if (!device || radius <= 0 || slices < 2 || stacks < 2 || (stacks - 1) * slices + 2 > 65535)
        return D3DERR_INVALIDCALL;
    std::shared_ptr<Mesh> mesh(new Mesh(std::move(device)));
    const float pi = 3.14159265358979f;
    // North pole, the rings between the poles, south pole.
    mesh->vertices_.push_back({{0, 0, radius}, {0, 0, 1}, 0, 0});
    // The poles are left out here, since a ring there would collapse to one point.
    for (int i = 1; i < stacks; ++i) {
        float phi = pi * i / stacks;
        for (int j = 0; j < slices; ++j) {
            float theta = 2 * pi * j / slices;
            Vec3 n{std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
            mesh->vertices_.push_back({n * radius, n, 0, 0});
        }
    }
    const uint16_t south = static_cast<uint16_t>(mesh->vertices_.size());
    mesh->vertices_.push_back({{0, 0, -radius}, {0, 0, -1}, 0, 0});
    // The modulo joins the last slice to the first. With 4 slices, ring(2, 4) is 1 + 4 + 0 = 5,
    // the same vertex as ring(2, 0).
    auto ring = [slices](int i, int j) { return static_cast<uint16_t>(1 + (i - 1) * slices + (j % slices)); };
    auto& idx = mesh->indices_;
    // Triangles wound clockwise seen from outside, Direct3D's front face.
    for (int j = 0; j < slices; ++j)
        idx.insert(idx.end(), {0, ring(1, j + 1), ring(1, j)});
    // With two stacks this loop does not run, and both caps share the single ring.
    for (int i = 1; i < stacks - 1; ++i)
        for (int j = 0; j < slices; ++j) {
            idx.insert(idx.end(), {ring(i, j), ring(i, j + 1), ring(i + 1, j)});
            idx.insert(idx.end(), {ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)});
        }
    // j comes before j + 1 here, the reverse of the north cap, to keep the winding clockwise from
    // below.
    for (int j = 0; j < slices; ++j)
        idx.insert(idx.end(), {south, ring(stacks - 1, j), ring(stacks - 1, j + 1)});
    out = std::move(mesh);
    return D3D_OK;
}

HResult Mesh::drawSubset(int subset)
{
    if (subset != 0)
        return D3DERR_INVALIDCALL;
    return device_->drawIndexedPrimitive(PrimitiveType::TriangleList, vertices_.data(), vertices_.size(),
        VertexFormat::PositionNormal, indices_.data(), indices_.size(), static_cast<int>(triangleCount()));
}

} // namespace gfx
