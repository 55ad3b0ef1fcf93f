#pragma once
// The 3-D view as the engine draws it: a lit terrain grid in triangle strips draped with a map
// texture (linear filtering), seen through an off-centre perspective and depth-tested, plus
// the translucent ball at the target. Shared by the frame fingerprint test and the graphics
// benchmark, so that both draw the same scene.
#include <cmath>

#include "platform/gfx/device.h"
#include "platform/gfx/mesh.h"

namespace gfx::test {

struct TerrainScene {
    int columns = 0, rows = 0;
    Vec3 target, eye, up;
    float nearPlane = 1, farPlane = 1000, aspect = 1, ballScale = 1;
};

// Strips of columns x rows vertices over width x height units from (east0, north0), heights
// from height(row, column), texture coordinates across the grid.
template <typename Height>
void fillTerrainGrid(Vertex* v, const TerrainScene& s, float width, float height, float east0, float north0, Height z)
{
    const float cellX = width / s.columns, cellY = height / s.rows;
    for (int i = 0; i + 1 < s.rows; ++i)
        for (int j = 0; j < s.columns; ++j)
            for (int r : {i, i + 1}) {
                float hx = z(r, j + 1) - z(r, j), hy = z(r + 1, j) - z(r, j);
                *v++ = {{east0 + j * cellX, north0 - r * cellY, z(r, j)}, normalize({-hx / cellX, hy / cellY, 1}),
                    static_cast<float>(j) / s.columns, static_cast<float>(r) / s.rows};
            }
}

// Camera at distance from the target along the end-of-transition viewing angles.
inline void placeCamera(TerrainScene& s, float distance)
{
    float e = 0.785f, a = -1.3083334f;
    Vec3 dir = normalize({std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)});
    s.eye = s.target + dir * distance;
    s.up = Vec3{0, 0, 1} - dir;
}

inline void drawTerrainScene(
    Device& device, const TerrainScene& s, const TexturePtr& map, const VertexBufferPtr& vb, Mesh& ball)
{
    device.clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f);
    RenderStates& rs = device.renderStates();
    rs.cullMode = Cull::None;
    rs.lighting = true;
    rs.zEnable = true;
    rs.specularEnable = true;
    rs.normalizeNormals = true;
    rs.ambient = 0xFF787878;
    rs.sampler = {TextureFilter::Linear, TextureFilter::Linear, TextureFilter::Linear};
    device.beginScene();
    device.setTransform(TransformKind::World, Matrix::identity());
    device.setTransform(TransformKind::View, Matrix::lookAtRH(s.eye, s.target, s.up));
    const float n = s.nearPlane;
    device.setTransform(TransformKind::Projection,
        Matrix::perspectiveOffCenterRH(-n * s.aspect, n * s.aspect, -n, n, n * s.aspect, s.farPlane));
    Light light;
    light.direction = normalize({0.5f, -0.5f, -0.5f});
    light.range = 1000;
    device.setLight(light);
    device.enableLight(true);
    Material terrain;
    terrain.ambient = {1, 1, 1, 1};
    device.setMaterial(terrain);
    device.setTexture(map);
    device.setStreamSource(vb);
    for (int strip = 0; strip + 1 < s.rows; ++strip)
        device.drawPrimitive(PrimitiveType::TriangleStrip, 2 * s.columns * strip, 2 * s.columns - 2);
    device.setTexture(nullptr);
    Material ballMaterial;
    ballMaterial.diffuse = {0, 0, 1, 0.6f};
    ballMaterial.ambient = {0, 0, 1, 0.6f};
    ballMaterial.specular = {0.8f, 0.8f, 0.8f, 0.8f};
    ballMaterial.power = 20;
    device.setMaterial(ballMaterial);
    rs.alphaBlendEnable = true;
    rs.srcBlend = Blend::SrcAlpha;
    rs.destBlend = Blend::InvSrcAlpha;
    device.setTransform(TransformKind::World,
        Matrix::scaling(s.ballScale, s.ballScale, s.ballScale) *
            Matrix::translation(s.target.x, s.target.y, s.target.z));
    ball.drawSubset(0);
    rs.alphaBlendEnable = false;
    device.endScene();
}

} // namespace gfx::test
