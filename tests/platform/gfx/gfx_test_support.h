/*
 * Gives tests a device that presents into memory, plus helpers to fill textures and read pixels
 * back. DeviceFixture creates the device on its RecordingSink, whose client size becomes the back
 * buffer size, and keeps the back buffer at hand. Tests can check pixels there directly, or call
 * present and check the copy in the sink.
 */
#pragma once
// A frame sink that keeps the last presented frame, and a device made on it.
#include <gtest/gtest.h>
#include <vector>

#include "platform/gfx/device.h"

#include "tests/platform/imaging/dxt1_checks.h"

namespace gfx::test {

// Opaque colours as the device stores them (A8R8G8B8).
inline constexpr uint32_t K = 0xFF000000, R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF;

class RecordingSink : public FrameSink {
public:
    explicit RecordingSink(int width = 32, int height = 32) : width_(width), height_(height) { }
    Point clientSize() const override { return {width_, height_}; }
    void present(const uint32_t* pixels, int width, int height, int pitchBytes) override
    {
        frameWidth = width;
        frameHeight = height;
        frame.assign(static_cast<size_t>(width) * height, 0);
        // Source rows may be longer than the picture, so they are stepped by the pitch, given in
        // bytes and divided by 4 for 32-bit pixels. The copy is packed: pixel (x, y) is at y *
        // width + x.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame[static_cast<size_t>(y) * width + x] = pixels[static_cast<size_t>(y) * (pitchBytes / 4) + x];
        ++presents;
    }
    // Only the reported client size changes. The kept frame stays as it is until the next present.
    void resize(int width, int height)
    {
        width_ = width;
        height_ = height;
    }

    std::vector<uint32_t> frame;
    int frameWidth = 0, frameHeight = 0, presents = 0;

private:
    int width_, height_;
};

struct DeviceFixture {
    explicit DeviceFixture(int width = 32, int height = 32) : sink(width, height)
    {
        d3d = Direct3D::create();
        PresentParameters params;
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(d3d->createDevice(DeviceType::Hardware, &sink, CreateHardwareVertexProcessing | CreateMultithreaded,
                      params, device),
            D3D_OK);
        device->getBackBuffer(backBuffer);
    }
    uint32_t pixel(int x, int y) const { return backBuffer->row(y)[x]; }

    // Members are destroyed in reverse order, so the sink outlives the device that was given its
    // address. For the same reason a fixture must not be copied or moved.
    RecordingSink sink;
    std::unique_ptr<Direct3D> d3d;
    DevicePtr device;
    SurfacePtr backBuffer;
};

// A texture whose level 0 holds the given rows of pixels.
inline TexturePtr makeTexture(
    Device& device, int width, int height, std::vector<uint32_t> pixels, Format format = Format::A8R8G8B8)
{
    TexturePtr t;
    EXPECT_EQ(device.createTexture(width, height, 1, UsageNone, format, Pool::Managed, t), D3D_OK);
    // The list must hold at least width * height pixels. Each goes through the surface's encode,
    // so what is stored follows the format.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            t->surfaceLevel(0)->row(y)[x] = t->surfaceLevel(0)->encode(pixels[static_cast<size_t>(y) * width + x]);
    return t;
}

// Lists the stored pixels row by row, right and bottom exclusive. The rectangle is not clipped, so
// it must lie inside the surface.
inline std::vector<uint32_t> pixelsOf(const Surface& s, const Rect& r)
{
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            out.push_back(s.row(y)[x]);
    return out;
}

using imaging::testing::dxt1RoundTrip;

} // namespace gfx::test
