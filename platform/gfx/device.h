#pragma once
// The software Direct3D device: the back buffer presented into the host's frame sink, device
// loss and reset, resources, render targets, clears, copies, render states and the
// fixed-function 3-D draws. One device serves the engine; every call that draws runs with the
// engine's scene lock held, while resource creation may come from other threads.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/bands.h"
#include "platform/gfx/faults.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/texture.h"

namespace gfx {

// The host's side of Present: it shows the pixels (0xAARRGGBB rows, alpha 0xFF) in the window.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The window's client size, for back buffers created with width and height 0.
    virtual Point clientSize() const = 0;
    // Called by Present with the whole back buffer; the pixels are valid during the call only.
    virtual void present(const uint32_t* pixels, int width, int height, int pitchBytes) = 0;
};

struct DisplayMode {
    int width = 1920;
    int height = 1080;
    int refreshRate = 60;
    Format format = Format::X8R8G8B8;
};

struct AdapterIdentifier {
    std::string description = "Mapwright software device";
    std::string driver = "mw_gfx";
};

// Capability bits with Direct3D's values, for the engine's start-up log.
struct Caps {
    enum : uint32_t {
        DevCanRenderAfterFlip = 0x800,
        DevDrawPrimTlVertex = 0x400,
        DevHwRasterization = 0x8000,
        RasterAnisotropy = 0x20000,
        TextureAlpha = 0x4,
        TexturePow2 = 0x2,
        LineAntialias = 0x20,
        LineBlend = 0x4,
        LineTexture = 0x1,
    };
    uint32_t devCaps = DevCanRenderAfterFlip | DevDrawPrimTlVertex | DevHwRasterization;
    uint32_t rasterCaps = 0;
    uint32_t textureCaps = TextureAlpha;
    uint32_t lineCaps = LineAntialias | LineBlend;
    int maxTextureWidth = 16384;
    int maxTextureHeight = 16384;
};

struct PresentParameters {
    int backBufferWidth = 0;                   // 0: the sink's client width
    int backBufferHeight = 0;                  // 0: the sink's client height
    Format backBufferFormat = Format::Unknown; // Unknown: the display format
    bool enableAutoDepthStencil = true;
    Format autoDepthStencilFormat = Format::D16;
    bool lockableBackBuffer = true;
};

enum class DeviceType { Hardware, Reference };

enum CreateFlags : uint32_t {
    CreateSoftwareVertexProcessing = 0x20,
    CreateHardwareVertexProcessing = 0x40,
    CreateMultithreaded = 0x4,
};

enum ClearFlags : uint32_t { ClearTarget = 1, ClearZBuffer = 2 };

// Where the device stands after a loss: Lost answers D3DERR_DEVICELOST until the host can
// reset; NotReset answers D3DERR_DEVICENOTRESET until Reset succeeds.
enum class DeviceState { Operational, Lost, NotReset };

class Device;
using DevicePtr = std::shared_ptr<Device>;

// Drawing held back by a line object between its begin and end, so that many small draws go to
// the raster threads together; the device draws it before anything else reads or writes pixels.
class DeferredDraw {
public:
    virtual void drawDeferred() = 0;

protected:
    ~DeferredDraw() = default;
};

// The Direct3D object: adapter queries and device creation.
class Direct3D {
public:
    static std::unique_ptr<Direct3D> create(DisplayMode mode = {}, Caps caps = {});

    AdapterIdentifier adapterIdentifier() const { return {}; }
    HResult adapterDisplayMode(DisplayMode& out) const;
    const Caps& caps() const { return caps_; }
    // Whether the device converts X8R8G8B8 to the display format when presenting.
    bool supportsFormatConversion(Format source, Format display) const;
    // Whether textures of the format can be made on the display format (DXT1 included).
    bool supportsTextureFormat(Format format) const { return isColorFormat(format); }

    HResult createDevice(
        DeviceType type, FrameSink* sink, uint32_t behaviour, const PresentParameters& params, DevicePtr& out);

    // Test hook: failures of createDevice.
    FaultPlan& faults() { return faults_; }

private:
    Direct3D(DisplayMode mode, Caps caps) : mode_(mode), caps_(caps) { }
    DisplayMode mode_;
    Caps caps_;
    FaultPlan faults_;
};

class Device : public std::enable_shared_from_this<Device> {
public:
    ~Device();

    // --- device life ---
    HResult testCooperativeLevel();
    // Rebuilds the back buffer and the automatic depth surface. Fails with D3DERR_DEVICELOST
    // while the device is lost and with D3DERR_INVALIDCALL while resources of the default pool
    // made by this device are still held, as Direct3D does.
    HResult reset(const PresentParameters& params);
    // Shows the back buffer through the frame sink.
    HResult present();
    const Caps& caps() const { return caps_; }
    HResult displayMode(DisplayMode& out) const;
    // Bytes of texture memory the device reports as free.
    int64_t availableTextureMem() const;
    const PresentParameters& presentParameters() const { return params_; }
    DeviceType type() const { return type_; }
    uint32_t behaviour() const { return behaviour_; }

    // --- resources ---
    // levels 0: full mip chain. Usage render target needs the default pool.
    HResult createTexture(int width, int height, int levels, uint32_t usage, Format format, Pool pool, TexturePtr& out);
    HResult createOffscreenPlainSurface(int width, int height, Format format, Pool pool, SurfacePtr& out);
    HResult createRenderTarget(int width, int height, Format format, bool lockable, SurfacePtr& out);
    HResult createDepthStencilSurface(int width, int height, Format format, SurfacePtr& out);
    HResult createVertexBuffer(size_t count, VertexFormat format, Pool pool, VertexBufferPtr& out);

    // --- targets ---
    HResult getBackBuffer(SurfacePtr& out) const;
    HResult getRenderTarget(SurfacePtr& out) const;
    // The surface must be a render target; the viewport becomes its full size.
    HResult setRenderTarget(SurfacePtr target);
    HResult getDepthStencilSurface(SurfacePtr& out) const;
    // Null detaches the depth surface.
    HResult setDepthStencilSurface(SurfacePtr depth);
    Rect viewport() const;

    // --- frame ---
    HResult beginScene();
    HResult endScene();
    bool inScene() const { return inScene_; }
    // Clears the render target and/or the depth surface within the viewport (and rect, if given).
    // Held back like the 3-D draw calls (see drawDeferred): the draw onto the target that follows
    // clears band by band as it draws.
    HResult clear(uint32_t flags, Color color, float z, const Rect* rect = nullptr);
    // Device copy with optional scaling: point or linear filter; None copies with point sampling.
    HResult stretchRect(
        const Surface& src, const Rect* srcRect, Surface& dst, const Rect* dstRect, TextureFilter filter);
    // Render target to a system-memory surface of the same size.
    HResult getRenderTargetData(const Surface& renderTarget, Surface& dest);
    // System-memory surface into a default-pool surface, unscaled.
    HResult updateSurface(const Surface& src, const Rect* srcRect, Surface& dst, const Point* dstPoint);

    // --- states ---
    RenderStates& renderStates() { return states_; }
    const RenderStates& renderStates() const { return states_; }
    void setTransform(TransformKind kind, const Matrix& m);
    const Matrix& transform(TransformKind kind) const;
    // Light 0 only: the engine lights its scenes with one directional light.
    void setLight(const Light& light) { light_ = light; }
    void enableLight(bool on) { lightEnabled_ = on; }
    void setMaterial(const Material& material) { material_ = material; }
    const Material& material() const { return material_; }
    void setTexture(TexturePtr texture) { texture_ = std::move(texture); }
    const TexturePtr& texture() const { return texture_; }
    void setStreamSource(VertexBufferPtr buffer) { stream_ = std::move(buffer); }

    // --- 3-D draws (inside beginScene/endScene) ---
    HResult drawPrimitive(PrimitiveType type, int startVertex, int primitiveCount);
    // Indices select from vertices; indexCount must cover the primitives.
    HResult drawIndexedPrimitive(PrimitiveType type, const Vertex* vertices, size_t vertexCount, VertexFormat format,
        const uint16_t* indices, size_t indexCount, int primitiveCount);

    // --- held-back drawing ---
    // The owner now holds drawing back; another owner's held-back drawing is drawn first.
    void deferDraw(DeferredDraw* owner);
    // Draws what is held back (a line object's segments, 3-D draw calls, a clear). Every call here that
    // reads or writes pixels, hands out the render target or the back buffer, changes the target
    // or the depth surface, ends the scene or presents calls it first; code that keeps a surface
    // and locks it, or writes a texture a 3-D draw of this scene samples, before that calls it
    // itself.
    void drawDeferred() const;
    // The owner is going: what it held back is drawn now.
    void forgetDeferred(DeferredDraw* owner);

    // --- test hooks ---
    FaultPlan& faults() { return faults_; }
    void simulateState(DeviceState state) { state_ = state; }
    DeviceState state() const { return state_; }

private:
    friend class Direct3D;
    friend class Line;
    friend class Sprite;
    Device(DeviceType type, FrameSink* sink, uint32_t behaviour, DisplayMode mode, Caps caps);
    HResult buildSwapChain(const PresentParameters& params);
    HResult checkCreate(int width, int height);
    HResult createSurface(int width, int height, Format format, Pool pool, uint32_t usage, SurfacePtr& out);
    void track(const SurfacePtr& s);
    bool defaultPoolResourcesAlive();
    HResult drawVertices(PrimitiveType type, const Vertex* vertices, size_t vertexCount, VertexFormat format,
        const uint16_t* indices, int primitiveCount);
    // The clear held back for the render target, if it is the drawing held: a draw onto the
    // target takes it over and clears each band before drawing it.
    raster::BandClear takeHeldClear();

    DeviceType type_;
    FrameSink* sink_;
    uint32_t behaviour_;
    DisplayMode mode_;
    Caps caps_;
    PresentParameters params_;
    DeviceState state_ = DeviceState::Operational;
    SurfacePtr backBuffer_, autoDepth_, renderTarget_, depth_;
    bool inScene_ = false;
    RenderStates states_;
    Matrix world_, view_, projection_;
    Light light_;
    bool lightEnabled_ = false;
    Material material_;
    TexturePtr texture_;
    VertexBufferPtr stream_;
    FaultPlan faults_;
    mutable DeferredDraw* deferred_ = nullptr;
    // 3-D draw calls held back until something else needs pixels, so that the bands draw many
    // of them at once.
    struct HeldTriangles;
    std::unique_ptr<HeldTriangles> heldTriangles_;
    // A clear held back until the next draw, which clears band by band as it draws.
    struct HeldClear;
    std::unique_ptr<HeldClear> heldClear_;
    std::mutex registryMutex_;
    std::vector<std::weak_ptr<Surface>> defaultPool_;
};

} // namespace gfx
