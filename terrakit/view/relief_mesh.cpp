/*
 * Builds an elevation grid for the view and renders its mesh as shaded relief into
 * scene3d.mapTexture. generate3dModel_fast makes and publishes the grid; renderReliefTexture sizes
 * the texture, places the camera, fills the vertex buffer, draws the mesh and hands the device
 * back to the back buffer. The camera, light and mesh pass through the shared camera3d, scene3d
 * and paintInputs, so the camera and the buffer must be ready before the draw. Changed render
 * states are not put back here.
 */
#include "terrakit/view/relief_mesh.h"

#include <cmath>

#include "terrakit/core/dx_log.h"
#include "terrakit/core/log.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/dem_query.h"
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

// Logs the result with the line of the call and passes it on, so a call can be logged and tested
// in one expression.
#define RELIEF_DX_CHECK(call) ::terrakit::logDxResult("honeycomb", __LINE__, (call))

namespace terrakit {
namespace {

// Above this zoom ratio renderReliefTexture leaves out the mesh and delivers a plain white
// texture.
constexpr double kReliefMaxZoomRatio = 30;

// Gives 0 when the current set number lies outside the catalog, which also keeps the index within
// its bounds.
double elevationSetPixelDegrees()
{
    const int32_t set = elevationTileSet();
    return set >= 0 && set < kTileSetRows ? tileSetCatalog[static_cast<size_t>(set)].pixelDegrees : 0;
}

// Starts at 2, so smaller sizes also give 2; 800 gives 1024, and 1024 stays as it is.
int smallestPowerOfTwoAtLeast(int n)
{
    int p = 2;
    while (p < n)
        p *= 2;
    return p;
}

// The mapTexture of the relief's size; false (logged) when it cannot be had.
bool reliefTextureOfSize(int w, int h)
{
    gfx::Device& device = *dx.d3dDevice;
    if (scene3d.mapTexture && scene3d.textureWidth == w && scene3d.textureHeight == h)
        return true;
    gfx::DisplayMode mode;
    if (gfx::failed(device.displayMode(mode))) {
        logText("Failed to get adapter mode\n");
        return false;
    }
    // The new size is recorded further down, after the texture has been made. If creation fails,
    // the empty mapTexture makes the next call try again, whatever size is still recorded.
    scene3d.mapTexture.reset();
    if (gfx::failed(RELIEF_DX_CHECK(device.createTexture(
            w, h, 1, gfx::UsageRenderTarget, mode.format, gfx::Pool::Default, scene3d.mapTexture))))
        return false;
    // An export can be larger than the window, and Direct3D needs a depth surface at least as
    // large as the render target. renderReliefTexture releases this one and puts the window's
    // back.
    if (exporting()) {
        scene3d.reliefDepthSurface.reset();
        RELIEF_DX_CHECK(device.createDepthStencilSurface(
            smallestPowerOfTwoAtLeast(w), smallestPowerOfTwoAtLeast(h), gfx::Format::D16, scene3d.reliefDepthSurface));
        if (scene3d.reliefDepthSurface)
            device.setDepthStencilSurface(scene3d.reliefDepthSurface);
    }
    scene3d.textureWidth = w;
    scene3d.textureHeight = h;
    return true;
}

void drawReliefMesh()
{
    gfx::Device& device = *dx.d3dDevice;
    gfx::RenderStates& rs = device.renderStates();
    rs.cullMode = gfx::Cull::Clockwise;
    rs.lighting = true;
    rs.zEnable = false;
    rs.specularEnable = true;
    rs.alphaBlendEnable = false;
    rs.normalizeNormals = true;
    if (gfx::failed(RELIEF_DX_CHECK(device.beginScene())))
        return;
    setReliefTransforms();
    setReliefLight();
    device.setTexture(nullptr);
    rs.colorOp = gfx::TextureOp::Modulate;
    rs.alphaOp = gfx::TextureOp::Disable;
    rs.sampler = {gfx::TextureFilter::Linear, gfx::TextureFilter::Linear, gfx::TextureFilter::Linear};
    rs.fillMode = gfx::FillMode::Solid;
    rs.cullMode = gfx::Cull::None;
    device.setMaterial(scene3d.terrainMaterial);
    device.setStreamSource(scene3d.vertexBuffer);
    if (scene3d.vertexBuffer) {
        const int columns = scene3d.bufferColumns;
        // Each strip joins two neighbouring rows and owns 2 * columns vertices, which make 2 *
        // columns - 2 triangles. With 5 columns and 4 rows, three strips start at vertices 0, 10
        // and 20 and draw 8 triangles each.
        for (int strip = 0; strip + 1 < scene3d.bufferRows; ++strip)
            RELIEF_DX_CHECK(
                device.drawPrimitive(gfx::PrimitiveType::TriangleStrip, 2 * columns * strip, 2 * columns - 2));
    }
    RELIEF_DX_CHECK(device.endScene());
}

} // namespace

void generate3dModel_fast()
{
    const ModelArea area = currentModelArea();
    // The mesh's fineness follows the elevation set's pixels: the set is chosen for this view
    // first, or the first frame after the relief is turned on (or the view zoomed far) is meshed
    // for the set of an earlier view and shows the hills flattened.
    RequestViewElevationTiles();
    ReliefMeshSettings settings;
    settings.detail = paintInputs.reliefDetail;
    settings.unitSize = settings3d.unitSize;
    settings.tilePixelDegrees = elevationSetPixelDegrees();
    ModelSources sources;
    // The user's own elevation files, where they reach, before the tiles.
    sources.tileElevation = [](double lat, double lon) {
        // A sentinel from the user's files means they have no height here, and the tile's height
        // is used instead.
        const float own = demElevationAtLatLon(lat, lon);
        return isElevationSentinel(own) ? getViewTileElevation(true, lat, lon) : own;
    };
    sources.requestTiles = [] { return RequestViewElevationTiles(); };
    ModelGrid grid;
    // A fault leaves the mesh as far as it was built; it is drawn all the same.
    runGuarded("generate3dModel_fast", [&] { buildReliefMesh(area, settings, sources, grid); });
    // The grid is built in a local object and handed over when finished, so readers of the
    // published grid do not meet it half filled during the build.
    publishModelGrid(std::move(grid));
    setUse3dGridForElevation(true);
}

void setTopDownCamera()
{
    camera3d.targetX = view.UTMposX;
    camera3d.targetY = view.UTMposY;
    const float e = GetElevation(
        camera3d.targetX, camera3d.targetY, static_cast<uint8_t>(view.UTMzone), settings3d.interpolation, -1);
    if (e != kModelNoData) {
        camera3d.targetZ = e;
    } else {
        // Without a height at the target, the camera aims 200 below the lowest point of the
        // published grid. The lock keeps that grid from being replaced while it is read.
        std::lock_guard<std::recursive_mutex> lock(modelGridLock());
        camera3d.targetZ = publishedModelGrid().minElevation - 200.0;
    }
    // Just under a quarter turn, so the camera looks almost, but not exactly, straight down.
    camera3d.elevationAngle = 1.57;
    camera3d.azimuth = -1.57;
    camera3d.distance = view.UTMzoom * 519;
    update3dCamera();
}

void setReliefTransforms()
{
    gfx::Device& device = *dx.d3dDevice;
    const float exag = static_cast<float>(paintInputs.reliefExaggeration);
    device.setTransform(gfx::TransformKind::World, gfx::Matrix::scaling(1, 1, exag));
    // The camera keeps its height above the target when the target is lifted with the mesh.
    const gfx::Vec3 at{static_cast<float>(camera3d.targetX), static_cast<float>(camera3d.targetY),
        static_cast<float>(camera3d.targetZ * exag)};
    // With a target at 500, an eye at 2500 and an exaggeration of 3, the target moves to 1500 and
    // the eye to 3500, still 2000 above it.
    const gfx::Vec3 eye = at + (camera3d.eye - gfx::Vec3{at.x, at.y, static_cast<float>(camera3d.targetZ)});
    device.setTransform(gfx::TransformKind::View, gfx::Matrix::lookAtRH(eye, at, camera3d.up));
    const double w = dx.screenRect.width(), h = dx.screenRect.height(), z = view.UTMzoom;
    // The projection is orthographic, so the near plane may lie behind the eye, which keeps
    // exaggerated peaks above the camera from being cut off. A 1000 x 500 window at zoom 2 gives
    // -60000; the test on h avoids a division by zero.
    const double nearPlane = h > 0 ? -10 * (w + h) * z * w / h : 0;
    device.setTransform(gfx::TransformKind::Projection,
        gfx::Matrix::orthoOffCenterRH(static_cast<float>(-w / 2 * z), static_cast<float>(w / 2 * z),
            static_cast<float>(-h / 2 * z), static_cast<float>(h / 2 * z), static_cast<float>(nearPlane),
            static_cast<float>(50000 * z)));
}

void setReliefLight()
{
    gfx::Light light;
    light.diffuse = {1, 1, 1, 1};
    const double a = paintInputs.reliefAngle;
    // The light travels along the relief angle and falls half a unit for each unit across, about
    // 27 degrees below the horizontal; angle 0 sends it towards positive x.
    light.direction = gfx::normalize({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), -0.5f});
    light.range = 1000;
    dx.d3dDevice->setLight(light);
    dx.d3dDevice->enableLight(true);
    gfx::RenderStates& rs = dx.d3dDevice->renderStates();
    rs.lighting = true;
    const uint32_t level = static_cast<uint32_t>(paintInputs.reliefAlpha) & 0xFFu;
    // The low byte of reliefAlpha becomes an opaque grey that lights slopes turned away from the
    // light: 0x40 gives 0xFF404040. Values above 255 wrap round, so 256 gives black.
    rs.ambient = 0xFF000000u | level << 16 | level << 8 | level;
}

bool renderReliefTexture(int width, int height)
{
    if (!dx.d3dDevice || width <= 0 || height <= 0)
        return false;
    gfx::Device& device = *dx.d3dDevice;
    create3dResources();
    if (!reliefTextureOfSize(width, height))
        return false;
    const float e = GetElevation(camera3d.targetX, camera3d.targetY, static_cast<uint8_t>(view.UTMzone), 0, -1);
    // Any negative height, whether real or a marker for missing data, puts the target at -200.
    camera3d.targetZ = e < 0 ? -200.0 : e;
    update3dCameraFlat();
    fill3dVertexBuffer();
    scene3d.bufferFilled = false;
    gfx::SurfacePtr target = scene3d.mapTexture->surfaceLevel(0);
    RELIEF_DX_CHECK(device.setRenderTarget(target));
    // White leaves the map unchanged when the relief is multiplied over it, so places without mesh
    // show the plain map.
    RELIEF_DX_CHECK(device.clear(gfx::ClearTarget | gfx::ClearZBuffer, 0xFFFFFFFFu, 1.0f));
    if (view.zoomRatio <= kReliefMaxZoomRatio)
        drawReliefMesh();
    // The painter goes on drawing after this call, so the device must point at the back buffer
    // again.
    device.setRenderTarget(dx.backBuffer);
    if (exporting() && scene3d.reliefDepthSurface) {
        scene3d.reliefDepthSurface.reset();
        device.setDepthStencilSurface(dx.depthStencilSurface);
    }
    return true;
}

gfx::TexturePtr reliefMapTexture() { return scene3d.mapTexture; }

} // namespace terrakit
