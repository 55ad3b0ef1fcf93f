/*
 * Validates Direct3D-style calls and passes the pixel work to the rasterisers, putting off clears
 * and 3-D draws for as long as it can. At most one piece of drawing is held back at a time,
 * through the pointer deferred_: clear() parks a HeldClear there, and drawVertices() takes that
 * clear over and gathers triangles in its place. Calls that copy, present, reset or switch targets
 * run drawDeferred() first, so held work lands on the surfaces it was meant for. Creation calls
 * empty their out parameter before anything can fail, and take() on the fault plan lets a planned
 * failure replace the normal result.
 */
#include "platform/gfx/device.h"

#include <algorithm>
#include <utility>

#include "platform/gfx/bands.h"
#include "platform/gfx/raster.h"
#include "platform/gfx/raster3d.h"

namespace gfx {

std::unique_ptr<Direct3D> Direct3D::create(DisplayMode mode, Caps caps)
{
    // The constructor is private, which std::make_unique could not reach, so the object is made
    // with new here.
    return std::unique_ptr<Direct3D>(new Direct3D(mode, caps));
}

HResult Direct3D::adapterDisplayMode(DisplayMode& out) const
{
    out = mode_;
    return D3D_OK;
}

bool Direct3D::supportsFormatConversion(Format source, Format display) const
{
    return isColorFormat(source) && source != Format::DXT1 && isColorFormat(display) && display != Format::DXT1;
}

HResult Direct3D::createDevice(
    DeviceType type, FrameSink* sink, uint32_t behaviour, const PresentParameters& params, DevicePtr& out)
{
    out.reset();
    // This is the Direct3D object's own fault plan; the new device has a separate one for its
    // later calls.
    if (HResult fault = faults_.take(FaultPoint::CreateDevice); failed(fault))
        return fault;
    if (!sink)
        return D3DERR_INVALIDCALL;
    DevicePtr device(new Device(type, sink, behaviour, mode_, caps_));
    // The device reaches the caller only once its swap chain exists. On failure the local pointer
    // destroys it and out stays null.
    if (HResult r = device->buildSwapChain(params); failed(r))
        return r;
    out = std::move(device);
    return D3D_OK;
}

// Collects the triangles of successive drawVertices calls, so that one flush draws them together.
struct Device::HeldTriangles final : DeferredDraw {
    raster3d::TriangleBatch batch;
    void drawDeferred() override { batch.draw(); }
};

// Holds one clear as raw surface pointers plus the references that back them. It is either run
// whole by drawDeferred or handed by take to the triangle batch.
struct Device::HeldClear final : DeferredDraw {
    raster::BandClear clear;
    SurfacePtr target, depth; // kept alive while held

    void drawDeferred() override { take().clearAll(); }
    // Empties the holder and returns the clear. The references go before the result is used, so
    // its raw pointers then rely on the device still holding the same surfaces in renderTarget_
    // and depth_; that is why the setters and reset flush before replacing those.
    raster::BandClear take()
    {
        target.reset();
        depth.reset();
        return std::exchange(clear, {});
    }
};

Device::Device(DeviceType type, FrameSink* sink, uint32_t behaviour, DisplayMode mode, Caps caps)
    : type_(type), sink_(sink), behaviour_(behaviour), mode_(mode), caps_(caps),
      heldTriangles_(std::make_unique<HeldTriangles>()), heldClear_(std::make_unique<HeldClear>())
{
}

Device::~Device() = default;

void Device::deferDraw(DeferredDraw* owner)
{
    // An owner that is already registered keeps adding to its work without a flush. A different
    // owner's work is drawn first, which keeps the drawing in call order.
    if (deferred_ != owner)
        drawDeferred();
    deferred_ = owner;
}

void Device::drawDeferred() const
{
    // The pointer is cleared before the owner runs, so a nested call to drawDeferred finds nothing
    // held and cannot draw the same work twice. deferred_ is mutable so that const getters can
    // flush too.
    if (DeferredDraw* owner = std::exchange(deferred_, nullptr))
        owner->drawDeferred();
}

void Device::forgetDeferred(DeferredDraw* owner)
{
    // Work held by some other owner is left alone. Afterwards the device no longer points at this
    // owner, which may then be destroyed.
    if (deferred_ == owner)
        drawDeferred();
}

// Resolves the defaults, creates the surfaces, and only then changes the device. Any early return
// leaves the previous buffers and states as they were.
HResult Device::buildSwapChain(const PresentParameters& params)
{
    PresentParameters p = params;
    Point client = sink_->clientSize();
    if (p.backBufferWidth <= 0)
        p.backBufferWidth = std::max(1, client.x);
    if (p.backBufferHeight <= 0)
        p.backBufferHeight = std::max(1, client.y);
    if (p.backBufferFormat == Format::Unknown)
        p.backBufferFormat = mode_.format;
    if (!isColorFormat(p.backBufferFormat) || p.backBufferFormat == Format::DXT1)
        return D3DERR_INVALIDCALL;
    auto back =
        Surface::create(p.backBufferWidth, p.backBufferHeight, p.backBufferFormat, Pool::Default, UsageRenderTarget);
    if (!back)
        return D3DERR_OUTOFVIDEOMEMORY;
    SurfacePtr depth;
    if (p.enableAutoDepthStencil) {
        if (p.autoDepthStencilFormat != Format::D16)
            return D3DERR_INVALIDCALL;
        depth = Surface::create(p.backBufferWidth, p.backBufferHeight, Format::D16, Pool::Default, UsageDepthStencil);
        if (!depth)
            return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Nothing below can fail. params_ receives the resolved values, so presentParameters() reports
    // the real size and format instead of 0 or Unknown.
    params_ = p;
    backBuffer_ = back;
    autoDepth_ = depth;
    renderTarget_ = back;
    depth_ = depth;
    inScene_ = false;
    states_ = RenderStates{};
    // Depth testing starts on only when there is an automatic depth surface to test against.
    states_.zEnable = p.enableAutoDepthStencil;
    world_ = view_ = projection_ = Matrix{};
    texture_.reset();
    stream_.reset();
    return D3D_OK;
}

HResult Device::testCooperativeLevel()
{
    if (HResult fault = faults_.take(FaultPoint::TestCooperativeLevel); failed(fault))
        return fault;
    switch (state_) {
    case DeviceState::Lost: return D3DERR_DEVICELOST;
    case DeviceState::NotReset: return D3DERR_DEVICENOTRESET;
    case DeviceState::Operational: break;
    }
    return D3D_OK;
}

bool Device::defaultPoolResourcesAlive()
{
    std::lock_guard lock(registryMutex_);
    // Expired entries are dropped first, so whatever remains is a surface someone still holds. The
    // swap chain's own surfaces do not pass through track() and so do not block a reset.
    std::erase_if(defaultPool_, [](const std::weak_ptr<Surface>& w) { return w.expired(); });
    return !defaultPool_.empty();
}

HResult Device::reset(const PresentParameters& params)
{
    // Held work refers to the current targets, so it is drawn before they can be replaced.
    drawDeferred();
    if (state_ == DeviceState::Lost)
        return D3DERR_DEVICELOST;
    if (HResult fault = faults_.take(FaultPoint::Reset); failed(fault)) {
        state_ = DeviceState::NotReset;
        return fault;
    }
    // This refusal leaves state_ unchanged, unlike the failures around it, which put the device
    // into NotReset: the caller can release its surfaces and call again.
    if (defaultPoolResourcesAlive())
        return D3DERR_INVALIDCALL;
    if (HResult r = buildSwapChain(params); failed(r)) {
        state_ = DeviceState::NotReset;
        return r;
    }
    state_ = DeviceState::Operational;
    return D3D_OK;
}

HResult Device::present()
{
    drawDeferred();
    // Both Lost and NotReset give the same answer here; testCooperativeLevel() tells them apart.
    if (state_ != DeviceState::Operational)
        return D3DERR_DEVICELOST;
    if (HResult fault = faults_.take(FaultPoint::Present); failed(fault))
        return fault;
    // The pitch is in bytes at 4 per pixel, so a buffer 1920 wide has rows of 7680 bytes.
    sink_->present(backBuffer_->pixels(), backBuffer_->width(), backBuffer_->height(), backBuffer_->width() * 4);
    return D3D_OK;
}

HResult Device::displayMode(DisplayMode& out) const
{
    out = mode_;
    return D3D_OK;
}

int64_t Device::availableTextureMem() const { return int64_t{2048} * 1024 * 1024; }

// Shared first step of texture and surface creation. The planned fault is taken before the size
// check, so it is used up even by a call with a bad size.
HResult Device::checkCreate(int width, int height)
{
    if (HResult fault = faults_.take(FaultPoint::CreateResource); failed(fault))
        return fault;
    if (width <= 0 || height <= 0)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

void Device::track(const SurfacePtr& s)
{
    // Only default-pool surfaces stand in the way of reset(). The list keeps weak pointers, so
    // tracking does not prolong a surface's life.
    if (s->pool() != Pool::Default)
        return;
    std::lock_guard lock(registryMutex_);
    defaultPool_.push_back(s);
}

HResult Device::createTexture(
    int width, int height, int levels, uint32_t usage, Format format, Pool pool, TexturePtr& out)
{
    out.reset();
    if (HResult r = checkCreate(width, height); failed(r))
        return r;
    if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight || !isColorFormat(format))
        return D3DERR_INVALIDCALL;
    if ((usage & UsageRenderTarget) && pool != Pool::Default)
        return D3DERR_INVALIDCALL;
    auto texture = Texture::create(width, height, levels, usage, format, pool);
    if (!texture)
        return pool == Pool::Default ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    // Each mip level is registered separately, so a caller that keeps just one level still counts
    // as holding a default-pool resource.
    for (int i = 0; i < texture->levelCount(); ++i)
        track(texture->surfaceLevel(i));
    out = std::move(texture);
    return D3D_OK;
}

HResult Device::createSurface(int width, int height, Format format, Pool pool, uint32_t usage, SurfacePtr& out)
{
    out.reset();
    if (HResult r = checkCreate(width, height); failed(r))
        return r;
    bool depth = (usage & UsageDepthStencil) != 0;
    // A depth surface must be D16. Otherwise any colour format will do, except that DXT1 is
    // refused for a render target.
    bool valid = depth ? format == Format::D16
                       : isColorFormat(format) && !((usage & UsageRenderTarget) && format == Format::DXT1);
    if (!valid)
        return D3DERR_INVALIDCALL;
    out = Surface::create(width, height, format, pool, usage);
    if (!out)
        return pool == Pool::Default ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    track(out);
    return D3D_OK;
}

HResult Device::createOffscreenPlainSurface(int width, int height, Format format, Pool pool, SurfacePtr& out)
{
    return createSurface(width, height, format, pool, UsageNone, out);
}

// The unnamed parameter is the lockable flag, which has no effect here.
HResult Device::createRenderTarget(int width, int height, Format format, bool, SurfacePtr& out)
{
    return createSurface(width, height, format, Pool::Default, UsageRenderTarget, out);
}

HResult Device::createDepthStencilSurface(int width, int height, Format format, SurfacePtr& out)
{
    return createSurface(width, height, format, Pool::Default, UsageDepthStencil, out);
}

HResult Device::createVertexBuffer(size_t count, VertexFormat format, Pool pool, VertexBufferPtr& out)
{
    out.reset();
    if (HResult fault = faults_.take(FaultPoint::CreateResource); failed(fault))
        return fault;
    if (count == 0)
        return D3DERR_INVALIDCALL;
    out = std::make_shared<VertexBuffer>(count, format, pool);
    return D3D_OK;
}

HResult Device::getBackBuffer(SurfacePtr& out) const
{
    // The caller may read the surface directly, so the drawing held for it has to be in its pixels
    // before it is handed out.
    drawDeferred();
    out = backBuffer_;
    return out ? D3D_OK : D3DERR_INVALIDCALL;
}

HResult Device::getRenderTarget(SurfacePtr& out) const
{
    drawDeferred();
    out = renderTarget_;
    return out ? D3D_OK : D3DERR_NOTFOUND;
}

HResult Device::setRenderTarget(SurfacePtr target)
{
    drawDeferred();
    if (!target || !target->isRenderTarget() || target->isDepth())
        return D3DERR_INVALIDCALL;
    renderTarget_ = std::move(target);
    return D3D_OK;
}

HResult Device::getDepthStencilSurface(SurfacePtr& out) const
{
    out = depth_;
    return out ? D3D_OK : D3DERR_NOTFOUND;
}

HResult Device::setDepthStencilSurface(SurfacePtr depth)
{
    drawDeferred();
    // Null passes this check and detaches the depth surface, after which a clear that asks for
    // ClearZBuffer fails.
    if (depth && !depth->isDepth())
        return D3DERR_INVALIDCALL;
    depth_ = std::move(depth);
    return D3D_OK;
}

Rect Device::viewport() const { return renderTarget_ ? renderTarget_->bounds() : Rect{}; }

// Held work is not flushed here, so a clear made before the scene begins can still be taken over
// by the first draw inside it.
HResult Device::beginScene()
{
    if (inScene_)
        return D3DERR_INVALIDCALL;
    if (HResult fault = faults_.take(FaultPoint::BeginScene); failed(fault))
        return fault;
    inScene_ = true;
    return D3D_OK;
}

HResult Device::endScene()
{
    drawDeferred();
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HResult Device::clear(uint32_t flags, Color color, float z, const Rect* rect)
{
    // Flushing also empties heldClear_, so the fields filled below start out null. Two clears in a
    // row are therefore not merged: the second one draws the first.
    drawDeferred();
    Rect area = viewport();
    if (rect) {
        area.left = std::max(area.left, rect->left);
        area.top = std::max(area.top, rect->top);
        area.right = std::min(area.right, rect->right);
        area.bottom = std::min(area.bottom, rect->bottom);
    }
    if ((flags & ClearZBuffer) && !depth_)
        return D3DERR_INVALIDCALL;
    // Maps z from 0..1 to the 16-bit depth range, clamping first so that the cast cannot wrap. For
    // example 1.0 gives 65535, 0.5 gives 32767.5 and rounds to 32768, and 2.0 is treated as 1.0.
    const uint16_t depthValue = static_cast<uint16_t>(std::lround(std::clamp(z, 0.0f, 1.0f) * 65535.0f));
    if (area.empty() || !(flags & (ClearTarget | ClearZBuffer)))
        return D3D_OK;
    HeldClear& held = *heldClear_;
    if (flags & ClearTarget)
        held.target = renderTarget_;
    if (flags & ClearZBuffer)
        held.depth = depth_;
    // A surface that was not asked for stays null in the held clear.
    held.clear = {held.target.get(), held.depth.get(), area, color, depthValue};
    deferDraw(&held);
    return D3D_OK;
}

HResult Device::stretchRect(
    const Surface& src, const Rect* srcRect, Surface& dst, const Rect* dstRect, TextureFilter filter)
{
    drawDeferred();
    if (HResult fault = faults_.take(FaultPoint::StretchRect); failed(fault))
        return fault;
    Rect s = srcRect ? *srcRect : src.bounds();
    Rect d = dstRect ? *dstRect : dst.bounds();
    // Right and bottom are exclusive edges: on a surface 640 wide, a rectangle from 0 to 640 is
    // accepted and one from 1 to 641 is not.
    auto inside = [](const Rect& r, const Surface& surface) {
        return !r.empty() && r.left >= 0 && r.top >= 0 && r.right <= surface.width() && r.bottom <= surface.height();
    };
    if (src.isDepth() || dst.isDepth() || !inside(s, src) || !inside(d, dst) || &src == &dst)
        return D3DERR_INVALIDCALL;
    raster::stretchCopy(src, s, dst, d, filter);
    return D3D_OK;
}

HResult Device::getRenderTargetData(const Surface& renderTarget, Surface& dest)
{
    drawDeferred();
    if (renderTarget.width() != dest.width() || renderTarget.height() != dest.height() || renderTarget.isDepth() ||
        dest.isDepth())
        return D3DERR_INVALIDCALL;
    raster::stretchCopy(renderTarget, renderTarget.bounds(), dest, dest.bounds(), TextureFilter::Point);
    return D3D_OK;
}

HResult Device::updateSurface(const Surface& src, const Rect* srcRect, Surface& dst, const Point* dstPoint)
{
    drawDeferred();
    Rect s = srcRect ? *srcRect : src.bounds();
    Point at = dstPoint ? *dstPoint : Point{};
    // The destination takes the source's size, so the copy below does not scale. A 16 by 16 source
    // placed at (8, 4) gives the rectangle 8, 4, 24, 20.
    Rect d{at.x, at.y, at.x + s.width(), at.y + s.height()};
    if (src.isDepth() || dst.isDepth() || s.empty() || s.left < 0 || s.top < 0 || s.right > src.width() ||
        s.bottom > src.height() || d.left < 0 || d.top < 0 || d.right > dst.width() || d.bottom > dst.height())
        return D3DERR_INVALIDCALL;
    raster::stretchCopy(src, s, dst, d, TextureFilter::Point);
    return D3D_OK;
}

void Device::setTransform(TransformKind kind, const Matrix& m)
{
    switch (kind) {
    case TransformKind::World: world_ = m; break;
    case TransformKind::View: view_ = m; break;
    case TransformKind::Projection: projection_ = m; break;
    }
}

const Matrix& Device::transform(TransformKind kind) const
{
    switch (kind) {
    case TransformKind::World: return world_;
    case TransformKind::View: return view_;
    // Projection is returned after the switch, so every path returns a reference.
    case TransformKind::Projection: break;
    }
    return projection_;
}

// Common end of both draw calls. It does not check vertices or indices against their counts, so
// the callers must do that first.
HResult Device::drawVertices(PrimitiveType type, const Vertex* vertices, size_t vertexCount, VertexFormat format,
    const uint16_t* indices, int primitiveCount)
{
    if (!inScene_ || primitiveCount < 0)
        return D3DERR_INVALIDCALL;
    // On a lost device the draw is dropped but reported as successful; the loss shows up in
    // present() or testCooperativeLevel().
    if (primitiveCount == 0 || state_ != DeviceState::Operational)
        return D3D_OK;
    // The states are gathered at the time of the call, which lets the state setters change the
    // members without flushing the held draws.
    raster3d::PipelineState state;
    state.world = world_;
    state.view = view_;
    state.projection = projection_;
    state.light = light_;
    state.lightEnabled = lightEnabled_;
    state.material = material_;
    state.states = states_;
    state.texture = format == VertexFormat::PositionNormalTex1 ? texture_.get() : nullptr;
    raster3d::DrawCall call{vertices, vertexCount, format, indices, type, primitiveCount};
    Surface* depth = states_.zEnable ? depth_.get() : nullptr;
    // This must come before deferDraw(), which would otherwise see the clear as another owner's
    // work and run it over the whole area at once. The triangle batch is empty at this point if a
    // clear is held, because clear() flushed it.
    if (raster::BandClear clear = takeHeldClear(); !clear.empty())
        heldTriangles_->batch.clearFirst(clear);
    deferDraw(heldTriangles_.get());
    heldTriangles_->batch.add(*renderTarget_, depth, viewport(), state, call,
        format == VertexFormat::PositionNormalTex1 ? texture_ : nullptr);
    return D3D_OK;
}

raster::BandClear Device::takeHeldClear()
{
    if (deferred_ != heldClear_.get())
        return {};
    // The pointer is reset directly, not through drawDeferred(), so the clear is handed over
    // without being run.
    deferred_ = nullptr;
    return heldClear_->take();
}

HResult Device::drawPrimitive(PrimitiveType type, int startVertex, int primitiveCount)
{
    if (!stream_ || startVertex < 0 || primitiveCount < 0)
        return D3DERR_INVALIDCALL;
    // A list uses three vertices per triangle; the other types share vertices and use two more
    // than the count. Four triangles need 12 or 6. The cast comes before the multiplication so
    // that a large count does not overflow int.
    size_t needed = type == PrimitiveType::TriangleList ? 3 * static_cast<size_t>(primitiveCount)
                                                        : static_cast<size_t>(primitiveCount) + 2;
    // With startVertex 6 and a list of four triangles, the buffer must hold at least 18 vertices.
    if (static_cast<size_t>(startVertex) + needed > stream_->size())
        return D3DERR_INVALIDCALL;
    return drawVertices(type, stream_->data() + startVertex, needed, stream_->format(), nullptr, primitiveCount);
}

HResult Device::drawIndexedPrimitive(PrimitiveType type, const Vertex* vertices, size_t vertexCount,
    VertexFormat format, const uint16_t* indices, size_t indexCount, int primitiveCount)
{
    if (!vertices || !indices || primitiveCount < 0)
        return D3DERR_INVALIDCALL;
    size_t needed = type == PrimitiveType::TriangleList ? 3 * static_cast<size_t>(primitiveCount)
                                                        : static_cast<size_t>(primitiveCount) + 2;
    if (needed > indexCount)
        return D3DERR_INVALIDCALL;
    // Only the indices this draw uses are checked; later ones in the array are ignored. With 4
    // vertices the valid indices are 0 to 3.
    for (size_t i = 0; i < needed; ++i)
        if (indices[i] >= vertexCount)
            return D3DERR_INVALIDCALL;
    return drawVertices(type, vertices, vertexCount, format, indices, primitiveCount);
}

} // namespace gfx
