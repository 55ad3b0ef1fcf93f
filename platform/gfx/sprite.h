#pragma once
// The sprite batch: textured quads queued between begin and end and drawn in submission order
// at flush, each through the 2-D affine transform current when it was queued, modulated by its
// colour, sampled bilinearly (clamped to its source rectangle) and blended with the device's
// blend states as they stand at the flush. One thread at a time, like the device's draws.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/bands.h"
#include "platform/gfx/device.h"
#include "platform/gfx/math.h"
#include "platform/gfx/raster.h"

namespace gfx {

// Flag values of the D3DX sprite.
enum SpriteFlags : uint32_t {
    SpriteDoNotSaveState = 0x1,
    SpriteDoNotModifyRenderState = 0x2,
    SpriteAlphaBlend = 0x10,
    SpriteSortTexture = 0x20, // accepted; order stays the submission order
};

class Sprite {
public:
    static HResult create(DevicePtr device, std::shared_ptr<Sprite>& out);

    // Unless SpriteDoNotModifyRenderState: alpha blending on with SpriteAlphaBlend (source alpha,
    // inverse source alpha, add) or off, linear filtering, colour and alpha modulated. Unless
    // SpriteDoNotSaveState, end() puts the device's states back as they were.
    HResult begin(uint32_t flags);
    // source null: the whole texture; centre null: (0, 0); position null: (0, 0). The quad's
    // corner (source left, top) lands at position - centre, then through the transform.
    HResult draw(const std::shared_ptr<const Texture>& texture, const Rect* source, const Vec3* centre,
        const Vec3* position, Color color);
    // Draws what is queued into the device's current render target (inside beginScene).
    HResult flush();
    HResult end();
    bool begun() const { return begun_; }
    // Quads wait for the next flush.
    bool queued() const { return !items_.empty(); }

    void setTransform(const Matrix& m) { transform_ = m; }
    const Matrix& transform() const { return transform_; }

    // Nothing the sprite holds depends on the device's memory; kept for the engine's reset steps.
    HResult onLostDevice() { return D3D_OK; }
    HResult onResetDevice() { return D3D_OK; }

    // For fonts: queues a quad with its own clip rectangle (target pixels).
    HResult drawClipped(const std::shared_ptr<const Texture>& texture, const Rect& source, float x, float y,
        Color color, const std::optional<Rect>& clip);

    const DevicePtr& device() const { return device_; }

private:
    explicit Sprite(DevicePtr device) : device_(std::move(device)) { }
    // Plain bytes, two cache lines, so that queueing streams them (see raster::streamAppend);
    // the textures are kept alive by held_.
    struct alignas(64) Item {
        raster::TexturedQuad quad; // its texture is the level drawn
        Rect clip;
        bool clipped, minifying;
    };
    HResult queue(const std::shared_ptr<const Texture>& texture, const Rect& source, double ox, double oy, Color color,
        const std::optional<Rect>& clip);

    DevicePtr device_;
    bool begun_ = false;
    uint32_t flags_ = 0;
    RenderStates saved_;
    Matrix transform_;
    raster::StreamedQueue<Item> items_;
    raster::StreamedQueue<raster::RowRange> rows_; // one per item
    // The textures of the items, each held once (see hold).
    std::vector<std::shared_ptr<const Texture>> held_;
    std::array<const Texture*, 256> heldSeen_{};
    size_t heldSeenCount_ = 0;
    void hold(const std::shared_ptr<const Texture>& texture);
    void clearQueue();
    // Bands of fewer rows would set up the quads crossing their edges too often.
    static constexpr int kMinBandRows = 16;
    // Rows of a band that clears and draws on one thread: 32 rows of a 1920-pixel target are
    // 240 KB, which stay in a core's own cache beside the texture rows read.
    static constexpr int kClearBandRows = 32;
};

using SpritePtr = std::shared_ptr<Sprite>;

} // namespace gfx
