#pragma once
// Meshes: indexed triangle lists with one subset, such as the sphere that marks the 3-D
// camera target.
#include <memory>
#include <vector>

#include "platform/gfx/device.h"

namespace gfx {

class Mesh {
public:
    // A sphere about the origin: `slices` around the z axis, `stacks` from pole to pole, with
    // outward normals (position and normal only).
    static HResult createSphere(DevicePtr device, float radius, int slices, int stacks, std::shared_ptr<Mesh>& out);

    // Draws the subset with the device's current states and transforms (inside beginScene).
    HResult drawSubset(int subset);
    size_t vertexCount() const { return vertices_.size(); }
    size_t triangleCount() const { return indices_.size() / 3; }

private:
    explicit Mesh(DevicePtr device) : device_(std::move(device)) { }
    DevicePtr device_;
    std::vector<Vertex> vertices_;
    std::vector<uint16_t> indices_;
};

using MeshPtr = std::shared_ptr<Mesh>;

} // namespace gfx
