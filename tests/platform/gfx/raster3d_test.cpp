// The 3-D pipeline: matrices, per-vertex lighting, depth test, texturing with filters, the
// sphere mesh and rendering into a texture with its own depth surface.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "platform/gfx/mesh.h"

#include "tests/platform/gfx/gfx_test_support.h"

namespace gfx {
namespace {

using test::K;

TEST(Matrix, LookAtAndProjectionsPlaceKnownPoints)
{
    Matrix view = Matrix::lookAtRH({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    Vec3 atTarget = transformCoord({0, 0, 0}, view);
    EXPECT_NEAR(atTarget.z, -10, 1e-5); // right-handed: the camera looks down -z
    Vec3 right = transformCoord({1, 0, 0}, view);
    EXPECT_NEAR(right.x, 1, 1e-6);

    Matrix persp = Matrix::perspectiveOffCenterRH(-2, 2, -1, 1, 2, 100);
    EXPECT_NEAR(transformCoord({0, 0, -2}, persp).z, 0, 1e-6);
    EXPECT_NEAR(transformCoord({0, 0, -100}, persp).z, 1, 1e-5);
    EXPECT_NEAR(transformCoord({2, 1, -2}, persp).x, 1, 1e-6); // near plane corner
    EXPECT_NEAR(transformCoord({2, 1, -2}, persp).y, 1, 1e-6);

    Matrix ortho = Matrix::orthoOffCenterRH(-4, 4, -3, 3, -10, 10);
    Vec3 p = transformCoord({4, -3, 10}, ortho);
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.y, -1, 1e-6);
    EXPECT_NEAR(p.z, 0, 1e-6);

    Matrix inv;
    ASSERT_TRUE(inverse(view * persp, &inv));
    Vec3 back = transformCoord(transformCoord({0.5f, -0.25f, -3}, view * persp), inv);
    EXPECT_NEAR(back.x, 0.5, 1e-4);
    EXPECT_NEAR(back.z, -3, 1e-3);
    EXPECT_FALSE(inverse(Matrix::scaling(1, 0, 1), &inv));
}

// A square at height z facing up, seen straight from above through an orthographic camera
// that maps x, y in -1..1 onto the whole target.
struct Scene3d : test::DeviceFixture {
    explicit Scene3d(int size = 8) : DeviceFixture(size, size)
    {
        device->setTransform(TransformKind::View, Matrix::lookAtRH({0, 0, 10}, {0, 0, 0}, {0, 1, 0}));
        device->setTransform(TransformKind::Projection, Matrix::orthoOffCenterRH(-1, 1, -1, 1, 1, 21));
        device->clear(ClearTarget | ClearZBuffer, K, 1.0f);
        RenderStates& s = device->renderStates();
        s.cullMode = Cull::None;
        s.zEnable = true;
    }
    // Texture colours straight onto the target: no lighting, no depth test.
    void flat()
    {
        device->renderStates().lighting = false;
        device->renderStates().zEnable = false;
    }
    // Two triangles as a strip: (x0, y0)-(x1, y1) at height z.
    void quad(float x0, float y0, float x1, float y1, float z, Vec3 normal = {0, 0, 1})
    {
        Vertex v[4] = {{{x0, y1, z}, normal, 0, 0}, {{x1, y1, z}, normal, 1, 0}, {{x0, y0, z}, normal, 0, 1},
            {{x1, y0, z}, normal, 1, 1}};
        VertexBufferPtr vb;
        ASSERT_EQ(device->createVertexBuffer(4, VertexFormat::PositionNormalTex1, Pool::Managed, vb), D3D_OK);
        std::copy(v, v + 4, vb->data());
        device->setStreamSource(vb);
        ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleStrip, 0, 2), D3D_OK);
    }
};

Material material(ColorValue diffuse, ColorValue ambient)
{
    Material m;
    m.diffuse = diffuse;
    m.ambient = ambient;
    return m;
}

TEST(Render3d, FlatLitPlaneIsAmbientPlusDiffuseTimesNDotL)
{
    Scene3d s;
    Light light;
    light.direction = normalize({0.5f, -0.5f, -0.5f});
    s.device->setLight(light);
    s.device->enableLight(true);
    s.device->renderStates().lighting = true;
    s.device->renderStates().ambient = 0xFF323232; // grey level 50
    s.device->setMaterial(material({1, 1, 1, 1}, {1, 1, 1, 1}));
    ASSERT_EQ(s.device->beginScene(), D3D_OK);
    s.quad(-1, -1, 1, 1, 0);
    s.device->endScene();
    // 50 / 255 + (0, 0, 1) . normalise(-0.5, 0.5, 0.5) = 0.19608 + 0.57735 -> 197.2
    const uint32_t expected = 0xFFC5C5C5;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(s.pixel(x, y), expected) << x << "," << y;

    // Coloured material and light facing away: ambient only.
    Scene3d away;
    light.direction = {0, 0, 1};
    away.device->setLight(light);
    away.device->enableLight(true);
    away.device->renderStates().ambient = 0xFF808080;
    away.device->setMaterial(material({1, 0, 0, 1}, {0, 0, 1, 1}));
    away.device->beginScene();
    away.quad(-1, -1, 1, 1, 0);
    away.device->endScene();
    EXPECT_EQ(away.pixel(4, 4), 0xFF000080u);
}

TEST(Render3d, NearerOfTwoQuadsWinsTheDepthTestInEitherOrder)
{
    for (bool nearFirst : {true, false}) {
        Scene3d s;
        s.device->renderStates().lighting = false;
        TexturePtr red = test::makeTexture(*s.device, 1, 1, {0xFFFF0000});
        TexturePtr blue = test::makeTexture(*s.device, 1, 1, {0xFF0000FF});
        s.device->beginScene();
        // The near quad (z = 2, closer to the eye at 10) covers the left half only.
        auto drawNear = [&] {
            s.device->setTexture(red);
            s.quad(-1, -1, 0, 1, 2);
        };
        auto drawFar = [&] {
            s.device->setTexture(blue);
            s.quad(-1, -1, 1, 1, -2);
        };
        if (nearFirst) {
            drawNear();
            drawFar();
        } else {
            drawFar();
            drawNear();
        }
        s.device->endScene();
        EXPECT_EQ(s.pixel(1, 4), 0xFFFF0000u) << "near first: " << nearFirst;
        EXPECT_EQ(s.pixel(6, 4), 0xFF0000FFu) << "near first: " << nearFirst;
    }
}

TEST(Render3d, TrianglesReachingPastTheViewDrawOnlyThePixelCentresTheyCover)
{
    // 8 x 8 pixels over -1..1: a pixel centre lies at screen x + 0.5, screen x = (x + 1) * 4.
    // Each quad reaches from well outside one side (inside the guard band) to 0.4 or 0.6 pixel
    // inside it, or stops short of it: only the reach past the first centres covers a line.
    struct Case {
        const char* side;
        float x0, y0, x1, y1;
        int covered;
    };
    const Case cases[] = {
        {"left, past the centres", -2, -1, -0.85f, 1, 8},
        {"left, short of the centres", -2, -1, -0.9f, 1, 0},
        {"left, outside", -2, -1, -1.2f, 1, 0},
        {"right, past the centres", 0.85f, -1, 2, 1, 8},
        {"right, short of the centres", 0.9f, -1, 2, 1, 0},
        {"right, outside", 1.2f, -1, 2, 1, 0},
        {"top, past the centres", -1, 0.85f, 1, 2, 8},
        {"top, short of the centres", -1, 0.9f, 1, 2, 0},
        {"top, outside", -1, 1.2f, 1, 2, 0},
        {"bottom, past the centres", -1, -2, 1, -0.85f, 8},
        {"bottom, short of the centres", -1, -2, 1, -0.9f, 0},
        {"bottom, outside", -1, -2, 1, -1.2f, 0},
    };
    for (const Case& c : cases) {
        Scene3d s;
        s.flat();
        s.device->beginScene();
        s.quad(c.x0, c.y0, c.x1, c.y1, 0);
        s.device->endScene();
        const std::vector<uint32_t> pixels = test::pixelsOf(*s.backBuffer, {0, 0, 8, 8});
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), test::W), c.covered) << c.side;
    }
}

TEST(Render3d, TextureTimesDiffuseWithLinearFilter)
{
    Scene3d s(4);
    s.flat();
    s.device->renderStates().sampler = {TextureFilter::Linear, TextureFilter::Linear, TextureFilter::None};
    // 2 x 2 texture over 4 x 4 pixels: pixel centres fall at quarter texels, as in a stretch.
    TexturePtr t = test::makeTexture(*s.device, 2, 2, {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF});
    s.device->setTexture(t);
    s.device->beginScene();
    s.quad(-1, -1, 1, 1, 0);
    s.device->endScene();
    EXPECT_EQ(test::pixelsOf(*s.backBuffer, {0, 1, 4, 2}),
        (std::vector<uint32_t>{0xFF000000, 0xFF3F3F3F, 0xFFBFBFBF, 0xFFFFFFFF}));

    // Lit: the texel is modulated by the lit diffuse colour.
    Scene3d lit(4);
    lit.device->renderStates().ambient = 0xFF808080;
    lit.device->setMaterial(material({1, 1, 1, 1}, {1, 1, 1, 1}));
    lit.device->setTexture(test::makeTexture(*lit.device, 1, 1, {0xFF40FF80}));
    lit.device->beginScene();
    lit.quad(-1, -1, 1, 1, 0);
    lit.device->endScene();
    EXPECT_EQ(lit.pixel(2, 2), 0xFF208040u);
}

TEST(Render3d, WideTexturesAddressTheirRowsLikeNarrowOnes)
{
    // Rows of one colour each: across a row every blend is the texel itself, so only the rows
    // read decide the pixels, and a texture 32,768 texels wide (rows too long for 16-bit
    // offsets; made directly, past the device's size limit) must draw exactly what a narrow
    // one does.
    const uint32_t rowColors[4] = {0xFF102030, 0xFFF0E0D0, 0xFF20FF40, 0xFF8000C0};
    auto draw = [&](int width) {
        Scene3d s;
        s.device->renderStates().lighting = false;
        s.device->renderStates().sampler = {TextureFilter::Linear, TextureFilter::Linear, TextureFilter::None};
        TexturePtr t = Texture::create(width, 4, 1, UsageNone, Format::X8R8G8B8, Pool::Managed);
        EXPECT_TRUE(t);
        if (!t)
            return std::vector<uint32_t>{};
        for (int y = 0; y < 4; ++y)
            std::fill_n(t->surfaceLevel(0)->row(y), width, rowColors[y]);
        s.device->setTexture(t);
        s.device->beginScene();
        s.quad(-1, -1, 1, 1, 0);
        s.device->endScene();
        return test::pixelsOf(*s.backBuffer, {0, 0, 8, 8});
    };
    const std::vector<uint32_t> narrow = draw(2);
    EXPECT_EQ(narrow[8 * 7], rowColors[3]);
    EXPECT_EQ(draw(32768), narrow);
}

TEST(Render3d, MipFilterReadsSmallerLevelsOfAShrunkTexture)
{
    Scene3d s(4);
    s.flat();
    s.device->renderStates().sampler = {TextureFilter::Linear, TextureFilter::Linear, TextureFilter::Point};
    TexturePtr t;
    ASSERT_EQ(s.device->createTexture(16, 16, 0, UsageNone, Format::X8R8G8B8, Pool::Managed, t), D3D_OK);
    t->surfaceLevel(0)->fill(t->surfaceLevel(0)->bounds(), 0xFFFF0000);
    t->surfaceLevel(2)->fill(t->surfaceLevel(2)->bounds(), 0xFF00FF00); // 4 x 4: one texel per pixel
    s.device->setTexture(t);
    s.device->beginScene();
    s.quad(-1, -1, 1, 1, 0);
    s.device->endScene();
    EXPECT_EQ(s.pixel(1, 1), 0xFF00FF00u);
}

TEST(Render3d, CullingDropsOneWindingAndAlphaBlends)
{
    Scene3d s(4);
    s.flat();
    s.device->renderStates().cullMode = Cull::Clockwise;
    s.device->setTexture(test::makeTexture(*s.device, 1, 1, {0xFFFFFFFF}));
    s.device->beginScene();
    s.quad(-1, -1, 1, 1, 0); // wound clockwise on the screen
    EXPECT_EQ(s.pixel(2, 2), K);
    s.device->renderStates().cullMode = Cull::CounterClockwise;
    RenderStates& st = s.device->renderStates();
    st.alphaBlendEnable = true;
    st.srcBlend = Blend::SrcAlpha;
    st.destBlend = Blend::InvSrcAlpha;
    s.device->setTexture(test::makeTexture(*s.device, 1, 1, {0x800000FF}));
    s.quad(-1, -1, 1, 1, 0);
    s.device->endScene();
    EXPECT_EQ(s.pixel(2, 2), 0xFF000080u);
}

TEST(Render3d, PerspectiveDrawingOutsideTheSceneIsRefused)
{
    Scene3d s(4);
    VertexBufferPtr vb;
    s.device->createVertexBuffer(3, VertexFormat::PositionNormalTex1, Pool::Managed, vb);
    s.device->setStreamSource(vb);
    EXPECT_EQ(s.device->drawPrimitive(PrimitiveType::TriangleList, 0, 1), D3DERR_INVALIDCALL);
    s.device->beginScene();
    EXPECT_EQ(s.device->drawPrimitive(PrimitiveType::TriangleList, 0, 2), D3DERR_INVALIDCALL) << "past the buffer";
    s.device->endScene();
}

TEST(Render3d, SphereIsSeenFromOutsideWithSpecularHighlight)
{
    Scene3d s(32);
    s.device->setTransform(TransformKind::Projection, Matrix::perspectiveOffCenterRH(-1, 1, -1, 1, 2, 30));
    s.device->renderStates().cullMode = Cull::CounterClockwise; // Direct3D's default: outside faces stay
    s.device->renderStates().specularEnable = true;
    s.device->renderStates().normalizeNormals = true;
    s.device->renderStates().ambient = 0xFF323232;
    Light light;
    light.direction = {0, 0, -1};
    light.specular = {1, 1, 1, 1};
    s.device->setLight(light);
    s.device->enableLight(true);
    Material ball = material({0, 0, 1, 1}, {0, 0, 1, 1});
    ball.specular = {0.8f, 0.8f, 0.8f, 0.8f};
    ball.power = 20;
    s.device->setMaterial(ball);
    MeshPtr sphere;
    ASSERT_EQ(Mesh::createSphere(s.device, 2, 20, 20, sphere), D3D_OK);
    EXPECT_EQ(sphere->triangleCount(), 2u * 20 * 19);
    s.device->beginScene();
    ASSERT_EQ(sphere->drawSubset(0), D3D_OK);
    s.device->endScene();
    uint32_t centre = s.pixel(16, 16);
    EXPECT_EQ(blueOf(centre), 255u);
    EXPECT_GT(redOf(centre), 150u) << "specular adds white where the light reflects to the eye";
    EXPECT_EQ(s.pixel(0, 0), K);
    uint32_t rim = s.pixel(16, 10);
    EXPECT_GT(blueOf(rim), 50u);
    EXPECT_LT(redOf(rim), redOf(centre));
}

TEST(Render3d, RenderToTextureWithItsOwnDepthSurface)
{
    Scene3d s(8);
    TexturePtr target;
    ASSERT_EQ(s.device->createTexture(16, 16, 1, UsageRenderTarget, Format::X8R8G8B8, Pool::Default, target), D3D_OK);
    SurfacePtr depth, backDepth;
    ASSERT_EQ(s.device->createDepthStencilSurface(16, 16, Format::D16, depth), D3D_OK);
    s.device->getDepthStencilSurface(backDepth);
    ASSERT_EQ(s.device->setRenderTarget(target->surfaceLevel(0)), D3D_OK);
    ASSERT_EQ(s.device->setDepthStencilSurface(depth), D3D_OK);
    EXPECT_EQ(s.device->viewport(), (Rect{0, 0, 16, 16}));
    s.device->clear(ClearTarget | ClearZBuffer, 0xFFFFFFFF, 1.0f);
    s.device->renderStates().lighting = false;
    s.device->setTexture(test::makeTexture(*s.device, 1, 1, {0xFF00FF00}));
    s.device->beginScene();
    s.quad(-1, -1, 0, 0, 0); // bottom-left quarter
    s.device->endScene();
    EXPECT_EQ(target->surfaceLevel(0)->row(12)[3], 0xFF00FF00u);
    EXPECT_EQ(target->surfaceLevel(0)->row(3)[12], 0xFFFFFFFFu);
    EXPECT_LT(depth->depth()[12 * 16 + 3], 0xFFFF);
    EXPECT_EQ(backDepth->depth()[0], 0xFFFF) << "the device's own depth surface is untouched";
    EXPECT_EQ(s.pixel(1, 6), K) << "the back buffer is untouched";
}

} // namespace
} // namespace gfx
