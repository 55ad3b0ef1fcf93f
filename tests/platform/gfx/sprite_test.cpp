// The sprite batch: blend states, colour modulation, affine transforms, bilinear sampling,
// submission order and state saving.
#include "platform/gfx/sprite.h"

#include <cmath>
#include <gtest/gtest.h>

#include "tests/platform/gfx/gfx_test_support.h"

namespace gfx {
namespace {

using test::DeviceFixture;

// One texel drawn over one destination pixel with a blend state set after begin, as the tile
// pass sets its states.
TEST(Sprite, BlendStates)
{
    // Each case blends one modulated texel into one pixel of a target filled with dst. In "source
    // over", alpha 0x80 is 128 of 255, so red becomes 0x80 and the blue underneath keeps 127 of
    // 255, 0x7F. In "colour modulation", green is 0x80 after the colour and 0x40 after its alpha.
    struct Case {
        const char* name;
        // The format decides what Blend::DestAlpha reads. With dst 0x00000080, an X8 target counts
        // alpha as one and keeps its blue 0x80, while an A8 target uses the stored zero and loses
        // it.
        Format target;
        uint32_t dst, texel, color;
        BlendOp op;
        Blend src, dest;
        uint32_t expected;
    } cases[] = {
        {"source over", Format::X8R8G8B8, 0xFF0000FF, 0x80FF0000, 0xFFFFFFFF, BlendOp::Add, Blend::SrcAlpha,
            Blend::InvSrcAlpha, 0xFF80007F},
        {"multiply (relief): zero, source colour", Format::X8R8G8B8, 0xFF808080, 0xFF4080C0, 0xFFFFFFFF, BlendOp::Add,
            Blend::Zero, Blend::SrcColor, 0xFF204060},
        {"add one, one (brighten)", Format::X8R8G8B8, 0xFF101010, 0xFF202020, 0xFFFFFFFF, BlendOp::Add, Blend::One,
            Blend::One, 0xFF303030},
        {"add saturates", Format::X8R8G8B8, 0xFF404040, 0xFFF0F0F0, 0xFFFFFFFF, BlendOp::Add, Blend::One, Blend::One,
            0xFFFFFFFF},
        {"subtract: tile minus buffer (darken)", Format::X8R8G8B8, 0xFF303030, 0xFF808080, 0xFFFFFFFF,
            BlendOp::Subtract, Blend::One, Blend::One, 0xFF505050},
        {"subtract clamps at zero", Format::X8R8G8B8, 0xFF909090, 0xFF808080, 0xFFFFFFFF, BlendOp::Subtract, Blend::One,
            Blend::One, 0xFF000000},
        {"subtract with source colour (contrast)", Format::X8R8G8B8, 0xFF101010, 0xFF808080, 0xFFFFFFFF,
            BlendOp::Subtract, Blend::SrcColor, Blend::One, 0xFF303030},
        {"copy: one, zero", Format::X8R8G8B8, 0xFF123456, 0x00ABCDEF, 0xFFFFFFFF, BlendOp::Add, Blend::One, Blend::Zero,
            0xFFABCDEF},
        {"destination alpha on X8 counts as one", Format::X8R8G8B8, 0x00000080, 0x80FF0000, 0xFFFFFFFF, BlendOp::Add,
            Blend::SrcAlpha, Blend::DestAlpha, 0xFF800080},
        {"destination alpha on A8 target", Format::A8R8G8B8, 0x00000080, 0x80FF0000, 0xFFFFFFFF, BlendOp::Add,
            Blend::SrcAlpha, Blend::DestAlpha, 0x40800000},
        {"colour modulation", Format::X8R8G8B8, 0xFF000000, 0xFFFFFFFF, 0x80FF8040, BlendOp::Add, Blend::SrcAlpha,
            Blend::InvSrcAlpha, 0xFF804020},
    };
    for (const Case& c : cases) {
        // A new device for each case keeps the blend states set below from carrying over into the
        // next one.
        DeviceFixture f(2, 2);
        TexturePtr targetTexture;
        ASSERT_EQ(f.device->createTexture(2, 2, 1, UsageRenderTarget, c.target, Pool::Default, targetTexture), D3D_OK);
        SurfacePtr target = targetTexture->surfaceLevel(0);
        target->fill(target->bounds(), c.dst);
        ASSERT_EQ(f.device->setRenderTarget(target), D3D_OK);
        auto texture = test::makeTexture(*f.device, 1, 1, {c.texel});
        SpritePtr sprite;
        ASSERT_EQ(Sprite::create(f.device, sprite), D3D_OK);
        ASSERT_EQ(f.device->beginScene(), D3D_OK);
        ASSERT_EQ(sprite->begin(SpriteAlphaBlend | SpriteDoNotSaveState), D3D_OK);
        // The states go in after begin, which sets blend states of its own, and have to stay in
        // place until end, because draw only queues the sprite.
        RenderStates& s = f.device->renderStates();
        s.blendOp = c.op;
        s.srcBlend = c.src;
        s.destBlend = c.dest;
        // With no source, centre or position, the whole 1 x 1 texture lands at the origin and
        // covers only pixel (0, 0).
        ASSERT_EQ(sprite->draw(texture, nullptr, nullptr, nullptr, c.color), D3D_OK);
        ASSERT_EQ(sprite->end(), D3D_OK);
        f.device->endScene();
        EXPECT_EQ(target->row(0)[0], c.expected) << c.name;
        // The untouched pixel is compared with the encoded fill colour, since the target's format
        // may not store c.dst bit for bit.
        EXPECT_EQ(target->row(1)[1], target->encode(c.dst)) << c.name << ": only the sprite's pixel changes";
    }
}

// Opens a scene on a cleared back buffer with the sprite batch already begun, so a test only draws
// and then calls finish. States a test wants to differ from those of begin must be set after
// construction.
struct SpriteScene : DeviceFixture {
    SpriteScene(int w, int h) : DeviceFixture(w, h)
    {
        Sprite::create(device, sprite);
        device->clear(ClearTarget, kBackground, 1.0f);
        device->beginScene();
        sprite->begin(SpriteAlphaBlend);
    }
    // Ends the batch before the scene, because end is what draws the sprites still queued. Read
    // the back buffer after this, or after an explicit flush.
    void finish()
    {
        EXPECT_EQ(sprite->end(), D3D_OK);
        device->endScene();
    }
    // Pixels come row by row from the top, so the expected lists below read as pictures of the
    // target.
    std::vector<uint32_t> all() const { return test::pixelsOf(*backBuffer, backBuffer->bounds()); }

    static constexpr uint32_t kBackground = 0xFF000000;
    SpritePtr sprite;
};

using test::B, test::G, test::K, test::R, test::W;

TEST(Sprite, UntransformedDrawCopiesTheSourceRectangleAtPositionMinusCentre)
{
    SpriteScene s(4, 3);
    auto t = test::makeTexture(*s.device, 3, 2, {R, G, B, W, R, G});
    // Right and bottom are exclusive: this takes columns 1 and 2 of both rows, G B over R G.
    // Position minus centre is (1, 1), which leaves row 0 and column 0 as background.
    Rect source{1, 0, 3, 2};
    Vec3 centre{1, 1, 0}, position{2, 2, 0};
    ASSERT_EQ(s.sprite->draw(t, &source, &centre, &position, 0xFFFFFFFF), D3D_OK);
    s.finish();
    EXPECT_EQ(s.all(), (std::vector<uint32_t>{K, K, K, K, K, G, B, K, K, R, G, K}));
}

TEST(Sprite, RotatedQuarterTurn)
{
    // Turning by 90 degrees maps local (x, y) to (-y, x); the translation brings it back on screen.
    SpriteScene s(3, 3);
    auto t = test::makeTexture(*s.device, 3, 2, {R, G, B, W, R, G});
    // The turn puts the two texel rows at x from -2 to 0, so moving by 2 brings them to columns 0
    // and 1. The first texel, R, ends at pixel (1, 0), and W, which starts the second row, at (0,
    // 0).
    Vec2 shift{2, 0};
    s.sprite->setTransform(Matrix::transformation2D(nullptr, nullptr, nullptr, 1.5707963f, &shift));
    ASSERT_EQ(s.sprite->draw(t, nullptr, nullptr, nullptr, 0xFFFFFFFF), D3D_OK);
    s.finish();
    EXPECT_EQ(s.all(), (std::vector<uint32_t>{W, R, K, R, G, K, G, B, K}));
}

TEST(Sprite, ShearedRowsShiftByTheirHeight)
{
    // x' = x + y + 0.5: row 0 starts half a texel in, row 1 one and a half.
    SpriteScene s(4, 2);
    auto t = test::makeTexture(*s.device, 2, 2, {R, G, B, W});
    Matrix shear;
    // Points are row vectors: m[1][0] is how much y adds to x, and m[3][0] is the shift in x. At
    // row 0's centre, y = 0.5, the total shift is 1 pixel, and at row 1's it is 2. Whole shifts
    // put pixel centres on texel centres, so the filter mixes nothing.
    shear.m[1][0] = 1;
    shear.m[3][0] = 0.5f;
    s.sprite->setTransform(shear);
    ASSERT_EQ(s.sprite->draw(t, nullptr, nullptr, nullptr, 0xFFFFFFFF), D3D_OK);
    s.finish();
    EXPECT_EQ(s.all(), (std::vector<uint32_t>{K, R, G, K, K, K, B, W}));
}

TEST(Sprite, ScaledAboutACentreWithBilinearClampedToTheSourceRectangle)
{
    // A 2 x 1 black-white ramp doubled: the outer pixels keep the edge texels (the neighbouring
    // red texels outside the source rectangle never bleed in). Over black, every blend state
    // the tile pass uses gives the same pixels.
    struct Case {
        const char* name;
        bool blend;
        Blend src, dest;
    } cases[] = {
        {"source over", true, Blend::SrcAlpha, Blend::InvSrcAlpha},
        {"add one, one", true, Blend::One, Blend::One},
        {"blending off", false, Blend::One, Blend::Zero},
    };
    for (const Case& c : cases) {
        SpriteScene s(8, 2);
        auto t = test::makeTexture(*s.device, 4, 1, {R, K, W, R});
        // Set after the scene's constructor, whose begin would otherwise replace these states.
        RenderStates& rs = s.device->renderStates();
        rs.alphaBlendEnable = c.blend;
        rs.srcBlend = c.src;
        rs.destBlend = c.dest;
        Rect source{1, 0, 3, 1};
        Vec2 scale{4, 2};
        // No scaling centre is given, so the two source texels grow from the origin to fill all 8
        // x 2 pixels. Pixel 2 has its centre at 2.5 / 4 = 0.625 texels, 0.125 past the centre of
        // the black texel; that is a weight of 32 in 256, and 255 * 32 / 256 drops to 31, 0x1F.
        s.sprite->setTransform(Matrix::transformation2D(nullptr, &scale, nullptr, 0, nullptr));
        ASSERT_EQ(s.sprite->draw(t, &source, nullptr, nullptr, 0xFFFFFFFF), D3D_OK);
        s.finish();
        // Pixel centres at 1/8, 3/8, ... of two texels: weights 0, 0, 32, 96, 160, 224, 1, 1.
        const std::vector<uint32_t> row{
            0xFF000000, 0xFF000000, 0xFF1F1F1F, 0xFF5F5F5F, 0xFF9F9F9F, 0xFFDFDFDF, 0xFFFFFFFF, 0xFFFFFFFF};
        EXPECT_EQ(test::pixelsOf(*s.backBuffer, {0, 0, 8, 1}), row) << c.name;
        // The source is one texel high, so clamping leaves nothing to blend vertically and both
        // rows must match.
        EXPECT_EQ(test::pixelsOf(*s.backBuffer, {0, 1, 8, 2}), row) << c.name;
    }
}

TEST(Sprite, QueuedInSubmissionOrderAndDrawnAtFlush)
{
    SpriteScene s(2, 1);
    auto red = test::makeTexture(*s.device, 2, 1, {R, R});
    auto blue = test::makeTexture(*s.device, 1, 1, {B});
    // Blue lands on the second pixel, which red also covers, so the result shows which of the two
    // was drawn last.
    Vec3 second{1, 0, 0};
    s.sprite->draw(red, nullptr, nullptr, nullptr, 0xFFFFFFFF);
    s.sprite->draw(blue, nullptr, nullptr, &second, 0xFFFFFFFF);
    EXPECT_EQ(s.pixel(0, 0), K) << "nothing is drawn before the flush";
    // Flush draws the queue but leaves the batch open; finish still has to end it.
    ASSERT_EQ(s.sprite->flush(), D3D_OK);
    EXPECT_EQ(s.all(), (std::vector<uint32_t>{R, B}));
    s.finish();
}

TEST(Sprite, EndRestoresStatesUnlessAskedNotTo)
{
    DeviceFixture f(2, 2);
    SpritePtr sprite;
    Sprite::create(f.device, sprite);
    // Blending starts off so that the value begin sets can be told from the one end puts back. The
    // second begin also starts from false, so finding true after its end shows that nothing was
    // restored.
    f.device->renderStates().alphaBlendEnable = false;
    f.device->beginScene();
    sprite->begin(SpriteAlphaBlend);
    EXPECT_TRUE(f.device->renderStates().alphaBlendEnable);
    sprite->end();
    EXPECT_FALSE(f.device->renderStates().alphaBlendEnable);
    sprite->begin(SpriteAlphaBlend | SpriteDoNotSaveState);
    sprite->end();
    EXPECT_TRUE(f.device->renderStates().alphaBlendEnable);
    EXPECT_EQ(f.device->renderStates().srcBlend, Blend::SrcAlpha);
    f.device->endScene();
}

TEST(Sprite, ShrunkMipmappedTexturesReadTheMatchingLevel)
{
    SpriteScene s(2, 2);
    TexturePtr t;
    // Zero levels asks for the full chain, 8, 4, 2 and 1 texels wide, which is why level 2 exists
    // to be filled.
    ASSERT_EQ(s.device->createTexture(8, 8, 0, UsageNone, Format::X8R8G8B8, Pool::Managed, t), D3D_OK);
    t->surfaceLevel(0)->fill(t->surfaceLevel(0)->bounds(), R);
    t->surfaceLevel(2)->fill(t->surfaceLevel(2)->bounds(), G); // 2 x 2 level, drawn at a quarter
    // At a quarter size one pixel steps over four texels, two halvings, which selects level 2. Its
    // 2 x 2 texels then match the target one to one, and any red in the result would mean level 0
    // had been read.
    Vec2 quarter{0.25f, 0.25f};
    s.sprite->setTransform(Matrix::transformation2D(nullptr, &quarter, nullptr, 0, nullptr));
    s.sprite->draw(t, nullptr, nullptr, nullptr, 0xFFFFFFFF);
    s.finish();
    EXPECT_EQ(s.all(), (std::vector<uint32_t>{G, G, G, G}));
}

} // namespace
} // namespace gfx
