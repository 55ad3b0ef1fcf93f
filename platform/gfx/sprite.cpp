#include "platform/gfx/sprite.h"

#include <cmath>

#include "platform/gfx/bands.h"

namespace gfx {

HResult Sprite::create(DevicePtr device, std::shared_ptr<Sprite>& out)
{
    out.reset();
    if (!device)
        return D3DERR_INVALIDCALL;
    out.reset(new Sprite(std::move(device)));
    return D3D_OK;
}

HResult Sprite::begin(uint32_t flags)
{
    if (begun_)
        return D3DERR_INVALIDCALL;
    begun_ = true;
    flags_ = flags;
    RenderStates& s = device_->renderStates();
    saved_ = s;
    if (!(flags & SpriteDoNotModifyRenderState)) {
        s.alphaBlendEnable = (flags & SpriteAlphaBlend) != 0;
        s.blendOp = BlendOp::Add;
        s.srcBlend = Blend::SrcAlpha;
        s.destBlend = Blend::InvSrcAlpha;
        s.sampler.minFilter = s.sampler.magFilter = TextureFilter::Linear;
        s.sampler.mipFilter = TextureFilter::Linear;
        s.colorOp = TextureOp::Modulate;
        s.alphaOp = TextureOp::Modulate;
    }
    return D3D_OK;
}

HResult Sprite::queue(const std::shared_ptr<const Texture>& texture, const Rect& source, double ox, double oy,
    Color color, const std::optional<Rect>& clip)
{
    const Matrix& m = transform_;
    raster::Affine map;
    map.a = m.m[0][0];
    map.b = m.m[0][1];
    map.c = m.m[1][0];
    map.d = m.m[1][1];
    map.e = ox * m.m[0][0] + oy * m.m[1][0] + m.m[3][0];
    map.f = ox * m.m[0][1] + oy * m.m[1][1] + m.m[3][1];
    // Shrunk sprites read a smaller level of a mipmapped texture: the level whose texels come
    // closest to one per pixel.
    double scale = std::sqrt(std::fabs(map.a * map.d - map.b * map.c));
    int level = 0;
    if (texture->levelCount() > 1 && scale > 0 && scale < 1)
        level = std::min(texture->levelCount() - 1, static_cast<int>(std::lround(std::log2(1.0 / scale))));
    auto make = [&](Item& item) {
        item.quad.texture = texture->levelSurface(level);
        item.clipped = clip.has_value();
        if (clip)
            item.clip = *clip;
        item.minifying = scale < 1;
        item.quad.modulate = color;
        if (level == 0) {
            item.quad.source = source;
            item.quad.toTarget = map;
        } else {
            double fx = static_cast<double>(item.quad.texture->width()) / texture->width();
            double fy = static_cast<double>(item.quad.texture->height()) / texture->height();
            item.quad.source = {static_cast<int>(std::floor(source.left * fx)),
                static_cast<int>(std::floor(source.top * fy)), static_cast<int>(std::ceil(source.right * fx)),
                static_cast<int>(std::ceil(source.bottom * fy))};
            double sx = source.width() / std::max(1.0, static_cast<double>(item.quad.source.width()));
            double sy = source.height() / std::max(1.0, static_cast<double>(item.quad.source.height()));
            map.a *= sx;
            map.b *= sx;
            map.c *= sy;
            map.d *= sy;
            item.quad.toTarget = map;
        }
    };
    hold(texture);
    if (rasterThreads() <= 1) {
        // Made where it lies in the queue: made on the stack and copied there, the copy's 16-byte
        // loads waited for the narrower stores that had just made it, a good part of a glyph's
        // queueing.
        Item& item = items_.emplace_back();
        make(item);
        rows_.push_back(raster::quadRows(item.quad));
        return D3D_OK;
    }
    Item item{};
    make(item);
    raster::streamAppend(items_, item);
    raster::streamAppend(rows_, raster::quadRows(item.quad));
    return D3D_OK;
}

void Sprite::hold(const std::shared_ptr<const Texture>& texture)
{
    // A set by address with linear probing; Fibonacci hashing spreads the regular distances at
    // which textures lie in memory. Kept at most half full: past that it starts afresh, and a
    // texture may then be held twice, which costs only the second reference.
    const Texture* t = texture.get();
    constexpr int kSlotBits = 8;
    static_assert(sizeof(heldSeen_) / sizeof(heldSeen_[0]) == size_t{1} << kSlotBits);
    const size_t home =
        (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(t)) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits);
    size_t slot = home;
    for (; heldSeen_[slot]; slot = (slot + 1) % heldSeen_.size())
        if (heldSeen_[slot] == t)
            return;
    if (heldSeenCount_ == heldSeen_.size() / 2) {
        heldSeen_.fill(nullptr);
        heldSeenCount_ = 0;
        slot = home;
    }
    heldSeen_[slot] = t;
    ++heldSeenCount_;
    held_.push_back(texture);
}

void Sprite::clearQueue()
{
    items_.clear();
    rows_.clear();
    held_.clear();
    if (heldSeenCount_ > 0)
        heldSeen_.fill(nullptr);
    heldSeenCount_ = 0;
}

HResult Sprite::draw(const std::shared_ptr<const Texture>& texture, const Rect* source, const Vec3* centre,
    const Vec3* position, Color color)
{
    if (!begun_ || !texture)
        return D3DERR_INVALIDCALL;
    Rect src = source ? *source : Rect{0, 0, texture->width(), texture->height()};
    if (src.empty())
        return D3D_OK;
    double cx = centre ? centre->x : 0, cy = centre ? centre->y : 0;
    double px = position ? position->x : 0, py = position ? position->y : 0;
    return queue(texture, src, px - cx, py - cy, color, std::nullopt);
}

HResult Sprite::drawClipped(const std::shared_ptr<const Texture>& texture, const Rect& source, float x, float y,
    Color color, const std::optional<Rect>& clip)
{
    if (!begun_ || !texture)
        return D3DERR_INVALIDCALL;
    return queue(texture, source, x, y, color, clip);
}

HResult Sprite::flush()
{
    if (!begun_)
        return D3DERR_INVALIDCALL;
    if (items_.empty())
        return D3D_OK;
    if (!device_->inScene()) {
        clearQueue();
        return D3DERR_INVALIDCALL;
    }
    // Taken before the target is asked for, which would clear it whole first.
    raster::BandClear clear = device_->takeHeldClear();
    SurfacePtr target;
    device_->getRenderTarget(target);
    const RenderStates& s = device_->renderStates();
    pixel::BlendMode blend = pixel::BlendMode::from(s);
    Rect viewport = device_->viewport();
    if (device_->state() != DeviceState::Operational || !clear.coveredBy(viewport)) {
        clear.clearAll();
        clear = {};
    }
    if (device_->state() == DeviceState::Operational) {
        // A quad reading the target itself sees the rows drawn before it: then one thread draws.
        bool readsTarget = false;
        for (const std::shared_ptr<const Texture>& texture : held_)
            for (int level = 0; level < texture->levelCount(); ++level)
                readsTarget = readsTarget || texture->levelSurface(level) == target.get();
        raster::streamedQueuesReady();
        auto drawBand = [&](const Rect& band) {
            clear.clearRows(band);
            for (size_t i = 0; i < items_.size(); ++i) {
                const Item& item = items_[i];
                if (rows_[i].end <= band.top || rows_[i].first >= band.bottom)
                    continue;
                Rect clip = band;
                if (item.clipped) {
                    clip.left = std::max(clip.left, item.clip.left);
                    clip.top = std::max(clip.top, item.clip.top);
                    clip.right = std::min(clip.right, item.clip.right);
                    clip.bottom = std::min(clip.bottom, item.clip.bottom);
                }
                TextureFilter filter = item.minifying ? s.sampler.minFilter : s.sampler.magFilter;
                raster::drawTexturedQuad(*target, clip, item.quad, blend, filter);
            }
        };
        if (!clear.empty() && !readsTarget && rasterThreads() <= 1) {
            // One thread still takes a held clear band by band: the rows it clears are still
            // in its cache when the quads blend onto them, instead of the whole target being
            // written out and read back.
            for (int top = viewport.top; top < viewport.bottom; top += kClearBandRows) {
                Rect band = viewport;
                band.top = top;
                band.bottom = std::min(viewport.bottom, top + kClearBandRows);
                drawBand(band);
            }
        } else {
            raster::forEachBand(viewport, readsTarget ? viewport.height() + 1 : kMinBandRows, drawBand);
        }
    }
    clearQueue();
    return D3D_OK;
}

HResult Sprite::end()
{
    if (!begun_)
        return D3DERR_INVALIDCALL;
    HResult r = flush();
    begun_ = false;
    if (!(flags_ & SpriteDoNotSaveState))
        device_->renderStates() = saved_;
    return r;
}

} // namespace gfx
