// The device: result names, presenting, loss and reset, resource rules, clears and stretches.
#include "platform/gfx/device.h"

#include <gtest/gtest.h>

#include "platform/gfx/sprite.h"

#include "tests/platform/gfx/gfx_test_support.h"

namespace gfx {
namespace {

using test::DeviceFixture;

TEST(ResultName, NamesTheCodesTheEngineLogs)
{
    // The last row is a code without a name: the fallback text carries the code in hex, so an
    // unexpected result can still be told apart in a log.
    struct Case {
        HResult code;
        const char* name;
    } cases[] = {
        {D3D_OK, "D3D_OK"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {makeResult(0x88761234), "Unknown error 0x88761234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resultName(c.code), c.name);
    // The cast is there to compare the code as an unsigned bit pattern. Its top bit is set, which
    // marks a failure in the HRESULT convention.
    EXPECT_EQ(static_cast<uint32_t>(D3DERR_DEVICELOST), 0x88760868u);
    EXPECT_TRUE(failed(D3DERR_INVALIDCALL));
}

TEST(Device, BackBufferTakesTheWindowSizeAndPresentShowsIt)
{
    // Width and height differ, so swapping them anywhere between the sink and the back buffer
    // would show.
    DeviceFixture f(40, 30);
    EXPECT_EQ(f.backBuffer->width(), 40);
    EXPECT_EQ(f.backBuffer->height(), 30);
    EXPECT_EQ(f.backBuffer->format(), Format::X8R8G8B8);
    ASSERT_EQ(f.device->clear(ClearTarget | ClearZBuffer, 0xFF102030, 1.0f), D3D_OK);
    // Right and bottom are exclusive. The corner covers x 0 and 1, so frame[2] is the first pixel
    // of the top row that keeps the colour of the full clear.
    Rect corner{0, 0, 2, 2};
    ASSERT_EQ(f.device->clear(ClearTarget, 0x00FFFFFF, 1.0f, &corner), D3D_OK);
    ASSERT_EQ(f.device->present(), D3D_OK);
    ASSERT_EQ(f.sink.presents, 1);
    EXPECT_EQ(f.sink.frameWidth, 40);
    EXPECT_EQ(f.sink.frame[0], 0xFFFFFFFFu); // X8 back buffer: alpha reads as one
    EXPECT_EQ(f.sink.frame[2], 0xFF102030u);
    // Index 1199 is the bottom right pixel, which shows that the first clear reached the whole
    // frame.
    EXPECT_EQ(f.sink.frame[40 * 30 - 1], 0xFF102030u);
}

TEST(Device, LostDeviceRecoversThroughResetAndDrawsAgain)
{
    DeviceFixture f(8, 8);
    f.device->simulateState(DeviceState::Lost);
    EXPECT_EQ(f.device->testCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(f.device->present(), D3DERR_DEVICELOST);
    // A reset is refused while the device is Lost. It has to reach NotReset first, which is why
    // the loop of a caller polls testCooperativeLevel before it resets.
    EXPECT_EQ(f.device->reset(f.device->presentParameters()), D3DERR_DEVICELOST);

    f.device->simulateState(DeviceState::NotReset);
    EXPECT_EQ(f.device->testCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The engine releases its default-pool resources before resetting; one still held refuses.
    TexturePtr tileBuffer;
    ASSERT_EQ(f.device->createTexture(8, 8, 1, UsageRenderTarget, Format::X8R8G8B8, Pool::Default, tileBuffer), D3D_OK);
    // The refused reset is no dead end: once tileBuffer lets go of its texture, the next reset
    // goes through. The fixture still holds its own back buffer pointer then, and that does not
    // block it.
    EXPECT_EQ(f.device->reset(f.device->presentParameters()), D3DERR_INVALIDCALL);
    tileBuffer.reset();
    f.sink.resize(12, 6);
    // Default parameters name no size, so the reset takes it from the sink, by now 12 x 6.
    PresentParameters windowSized;
    ASSERT_EQ(f.device->reset(windowSized), D3D_OK);
    EXPECT_EQ(f.device->testCooperativeLevel(), D3D_OK);

    // The back buffer is fetched anew after the reset, because the fixture's pointer was taken
    // from the device before it and need not be the surface now presented.
    SurfacePtr back;
    ASSERT_EQ(f.device->getBackBuffer(back), D3D_OK);
    EXPECT_EQ(back->width(), 12);
    ASSERT_EQ(f.device->clear(ClearTarget, 0xFF00FF00, 1.0f), D3D_OK);
    ASSERT_EQ(f.device->present(), D3D_OK);
    EXPECT_EQ(f.sink.frame[5], 0xFF00FF00u);
}

TEST(Device, InjectedFailuresAnswerOnceThenTheCallWorks)
{
    test::RecordingSink sink;
    auto d3d = Direct3D::create();
    DevicePtr device;
    // Without a count, an injected fault answers one call. This one goes into the Direct3D object
    // since no device exists yet; the later ones go into the device.
    d3d->faults().inject(FaultPoint::CreateDevice, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(d3d->createDevice(DeviceType::Hardware, &sink, CreateHardwareVertexProcessing, {}, device),
        D3DERR_OUTOFVIDEOMEMORY);
    // A failed creation leaves the output pointer null.
    EXPECT_FALSE(device);
    ASSERT_EQ(d3d->createDevice(DeviceType::Hardware, &sink, CreateHardwareVertexProcessing, {}, device), D3D_OK);

    device->faults().inject(FaultPoint::Reset, D3DERR_INVALIDCALL);
    // A failed reset leaves the device in NotReset, not in its former working state, and only a
    // reset that succeeds brings it back.
    EXPECT_EQ(device->reset({}), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->testCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->reset({}), D3D_OK);

    // The third argument is the number of calls that fail: two report the loss and the third
    // answers normally.
    device->faults().inject(FaultPoint::TestCooperativeLevel, D3DERR_DEVICELOST, 2);
    EXPECT_EQ(device->testCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->testCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->testCooperativeLevel(), D3D_OK);

    TexturePtr t;
    device->faults().inject(FaultPoint::CreateResource, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device->createTexture(4, 4, 1, UsageNone, Format::X8R8G8B8, Pool::Managed, t), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device->createTexture(4, 4, 1, UsageNone, Format::X8R8G8B8, Pool::Managed, t), D3D_OK);
    device->faults().inject(FaultPoint::Present, D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->present(), D3DERR_DRIVERINTERNALERROR);
}

TEST(Device, ResourceRulesFollowDirect3D)
{
    DeviceFixture f(8, 8);
    TexturePtr t;
    // A render target has to live in the default pool, so the managed pool is refused.
    EXPECT_EQ(
        f.device->createTexture(8, 8, 1, UsageRenderTarget, Format::X8R8G8B8, Pool::Managed, t), D3DERR_INVALIDCALL);
    EXPECT_EQ(f.device->createTexture(16385, 8, 1, UsageNone, Format::X8R8G8B8, Pool::Managed, t), D3DERR_INVALIDCALL);
    SurfacePtr plain;
    ASSERT_EQ(f.device->createOffscreenPlainSurface(8, 8, Format::X8R8G8B8, Pool::SystemMem, plain), D3D_OK);
    // Neither a plain surface nor a depth surface can be a render target, and a colour format
    // cannot make a depth surface.
    EXPECT_EQ(f.device->setRenderTarget(plain), D3DERR_INVALIDCALL);
    SurfacePtr depth;
    EXPECT_EQ(f.device->createDepthStencilSurface(8, 8, Format::X8R8G8B8, depth), D3DERR_INVALIDCALL);
    ASSERT_EQ(f.device->createDepthStencilSurface(8, 8, Format::D16, depth), D3D_OK);
    EXPECT_EQ(f.device->setRenderTarget(depth), D3DERR_INVALIDCALL);
    EXPECT_EQ(f.device->endScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(f.device->beginScene(), D3D_OK);
    // Scenes do not nest. The refused second beginScene leaves the first scene open, so the
    // endScene after it still succeeds.
    EXPECT_EQ(f.device->beginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(f.device->endScene(), D3D_OK);
}

TEST(Device, SpriteFlushOutsideSceneIsRefused)
{
    DeviceFixture f(4, 4);
    SpritePtr sprite;
    ASSERT_EQ(Sprite::create(f.device, sprite), D3D_OK);
    auto t = test::makeTexture(*f.device, 1, 1, {0xFFFFFFFF});
    ASSERT_EQ(sprite->begin(SpriteAlphaBlend), D3D_OK);
    // Drawing only queues the sprite, so it succeeds even without a scene. The refusal comes from
    // end, which flushes the queue.
    ASSERT_EQ(sprite->draw(t, nullptr, nullptr, nullptr, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(sprite->end(), D3DERR_INVALIDCALL);
    // Nothing was cleared here, so this also pins that a new back buffer starts as opaque black.
    EXPECT_EQ(f.pixel(0, 0), 0xFF000000u);
}

// Stretch copies: a 2 x 2 picture onto 4 x 4 with point sampling, and a 2 x 1 ramp onto 4 x 1
// with linear filtering (texel centres on 1/4 and 3/4 of the target, edges clamped).
TEST(Device, StretchRectPointAndLinear)
{
    // Black, white, blue and red: four distinct values, so a swapped row or column shows in the
    // expected lists.
    const uint32_t A = 0xFF000000, B = 0xFFFFFFFF, C = 0xFF0000FF, D = 0xFFFF0000;
    struct Case {
        const char* name;
        int srcW, srcH;
        std::vector<uint32_t> src;
        Rect dst;
        TextureFilter filter;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"point 2x2 to 4x4", 2, 2, {A, B, C, D}, {0, 0, 4, 4}, TextureFilter::Point,
            {A, A, B, B, A, A, B, B, C, C, D, D, C, C, D, D}},
        {"none behaves as point", 2, 2, {A, B, C, D}, {0, 0, 4, 2}, TextureFilter::None, {A, A, B, B, C, C, D, D}},
        {"linear 2x1 to 4x1", 2, 1, {A, B}, {0, 0, 4, 1}, TextureFilter::Linear,
            {0xFF000000, 0xFF3F3F3F, 0xFFBFBFBF, 0xFFFFFFFF}},
        {"linear shrink 4x1 to 2x1 samples between texels", 4, 1, {A, B, A, B}, {0, 0, 2, 1}, TextureFilter::Linear,
            {0xFF7F7F7F, 0xFF7F7F7F}},
        {"unscaled linear copy is exact", 2, 1, {C, D}, {1, 0, 3, 1}, TextureFilter::Linear, {C, D}},
    };
    // Each case gets its own device, so no pixels are left over from the case before. The linear
    // values follow from the texel centres: for 2 to 4, target pixel 1 samples at 1.5 * 2 / 4 -
    // 0.5 = 0.25, a quarter of the way from black to white, 63.75, cut to 0x3F. For 4 to 2, pixel
    // 0 samples at 0.5, halfway between two texels: 127.5, cut to 0x7F.
    for (const Case& c : cases) {
        DeviceFixture f(4, 4);
        SurfacePtr src;
        ASSERT_EQ(f.device->createOffscreenPlainSurface(c.srcW, c.srcH, Format::X8R8G8B8, Pool::Default, src), D3D_OK);
        // The list runs row by row, so the quotient by the width is the row and the remainder the
        // column.
        for (int i = 0; i < c.srcW * c.srcH; ++i)
            src->row(i / c.srcW)[i % c.srcW] = c.src[i];
        ASSERT_EQ(f.device->stretchRect(*src, nullptr, *f.backBuffer, &c.dst, c.filter), D3D_OK) << c.name;
        EXPECT_EQ(test::pixelsOf(*f.backBuffer, c.dst), c.expected) << c.name;
    }
}

TEST(Device, CopiesBetweenRenderTargetsAndSystemMemory)
{
    DeviceFixture f(4, 2);
    f.device->clear(ClearTarget, 0xFF123456, 1.0f);
    SurfacePtr sys;
    ASSERT_EQ(f.device->createOffscreenPlainSurface(4, 2, Format::X8R8G8B8, Pool::SystemMem, sys), D3D_OK);
    // Render target to system memory and back: getRenderTargetData reads the whole target,
    // updateSurface writes a part of the copy to a given place.
    ASSERT_EQ(f.device->getRenderTargetData(*f.backBuffer, *sys), D3D_OK);
    EXPECT_EQ(sys->row(1)[3], 0xFF123456u);
    sys->fill({0, 0, 1, 1}, 0xFF00FF00);
    Point at{2, 1};
    Rect one{0, 0, 1, 1};
    ASSERT_EQ(f.device->updateSurface(*sys, &one, *f.backBuffer, &at), D3D_OK);
    EXPECT_EQ(f.pixel(2, 1), 0xFF00FF00u);
    // x = 4 is one past the right edge of a target 4 wide. The copy is refused, not clipped.
    Point outside{4, 0};
    EXPECT_EQ(f.device->updateSurface(*sys, &one, *f.backBuffer, &outside), D3DERR_INVALIDCALL);
}

} // namespace
} // namespace gfx
