// The 3-D scene's objects, camera, transforms and light, and the render pass of the 3-D view.
#include "terrakit/view/scene3d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "terrakit/analysis/multi_playback.h"
#include "terrakit/core/dx_log.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/track_analysis.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/device_colors.h"
#include "terrakit/view/frame_log.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_state.h"

// Passes the result on after logging it, so the macro can stand inside gfx::failed. __LINE__ tells
// which call it was.
#define SCENE_DX_CHECK(call) ::terrakit::logDxResult("honeycomb", __LINE__, (call))

namespace terrakit {

Scene3d scene3d;
Camera3d camera3d;

namespace {

constexpr gfx::Color kSceneTrackColour = 0xFFFF0000u;
constexpr float kSceneTrackWidth = 5.0f;
// 14 points at 96 pixels per inch, as a character height.
constexpr int kSceneFontHeight = -19;

float sceneFloat(double v) { return static_cast<float>(v); }

// White in both terms, so the light and the map texture alone decide the terrain's colour.
gfx::Material makeTerrainMaterial()
{
    gfx::Material m;
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {1, 1, 1, 1};
    return m;
}

gfx::Material makeBallMaterial()
{
    gfx::Material m;
    m.diffuse = {0, 0, 1, 0.6f};
    m.ambient = {0, 0, 1, 0.6f};
    m.specular = {0.8f, 0.8f, 0.8f, 0.8f};
    m.power = 20;
    return m;
}

// Not a fixed setting during the opening transition: applyTransitionFrame writes a new
// verticalExag for each frame, and camera, transforms and points all read it from here.
double sceneExaggeration() { return settings3d.verticalExag; }

// Reads back what set3dTransforms stored on the device, so that must have run first in the frame.
// The World matrix is left out, which is why points put through this product need their height
// exaggerated beforehand.
gfx::Matrix sceneViewProjection()
{
    return dx.d3dDevice->transform(gfx::TransformKind::View) * dx.d3dDevice->transform(gfx::TransformKind::Projection);
}

// Depth after projection runs from 0 at the near plane to 1 at the far plane. A NaN fails both
// tests.
bool depthVisible(float z) { return z >= 0 && z <= 1; }

// Copies the bounds into scene3d, where the track test and the waypoint labels of the same frame
// read them.
void computeSceneViewBox()
{
    computeViewLatLonBounds();
    scene3d.viewSouth = viewBounds.viewSouthLat;
    scene3d.viewNorth = viewBounds.viewNorthLat;
    scene3d.viewWest = viewBounds.viewWestLon;
    scene3d.viewEast = viewBounds.viewEastLon;
}

// An overlap test on bounding boxes, so a track that crosses the view without a point inside it is
// kept, and touching edges count.
bool trackInSceneBox(const Track& t)
{
    return t.north >= scene3d.viewSouth && t.south <= scene3d.viewNorth && t.east >= scene3d.viewWest &&
        t.west <= scene3d.viewEast;
}

void drawTerrainStrips()
{
    gfx::Device& device = *dx.d3dDevice;
    device.setStreamSource(scene3d.vertexBuffer);
    if (!scene3d.vertexBuffer)
        return;
    const int columns = scene3d.bufferColumns;
    // Each pair of neighbouring grid rows is one strip. With 4 columns and 3 rows the strips start
    // at vertices 0 and 8 and have 2 * 4 - 2 = 6 triangles each.
    for (int strip = 0; strip + 1 < scene3d.bufferRows; ++strip)
        SCENE_DX_CHECK(device.drawPrimitive(gfx::PrimitiveType::TriangleStrip, 2 * columns * strip, 2 * columns - 2));
}

void drawSceneLogo()
{
    if (!paintInputs.logoStamp || !dx.spriteBatch)
        return;
    dx.spriteBatch->begin(gfx::SpriteAlphaBlend | gfx::SpriteSortTexture | gfx::SpriteDoNotSaveState);
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
    drawLogo();
    dx.spriteBatch->end();
}

// Steps 3 to 8 of a frame: one picture of the scene as the camera stands.
bool renderSceneFrame()
{
    gfx::Device& device = *dx.d3dDevice;
    device.setRenderTarget(dx.backBuffer);
    if (dx.depthStencilSurface)
        device.setDepthStencilSurface(dx.depthStencilSurface);
    SCENE_DX_CHECK(device.clear(gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u, 1.0f));
    gfx::RenderStates& rs = device.renderStates();
    rs.cullMode = gfx::Cull::Clockwise;
    rs.lighting = true;
    rs.zEnable = true;
    rs.specularEnable = true;
    rs.alphaBlendEnable = false;
    if (gfx::failed(SCENE_DX_CHECK(device.beginScene())))
        return false;
    // Has to come before the tracks and labels, which read the view and projection back from the
    // device.
    set3dTransforms();
    rs.clipping = true;
    set3dLight();

    device.setTexture(scene3d.mapTexture);
    rs.colorOp = gfx::TextureOp::Modulate;
    rs.alphaOp = gfx::TextureOp::Disable;
    rs.sampler = {gfx::TextureFilter::Linear, gfx::TextureFilter::Linear, gfx::TextureFilter::Linear};
    rs.fillMode = gfx::FillMode::Solid;
    // Both sides of the terrain are drawn, so the winding of the strips does not matter.
    rs.cullMode = gfx::Cull::None;
    rs.lighting = true;
    // The World matrix stretches heights by the exaggeration and the normals with them, which
    // would falsify the lighting if they were not normalised again.
    rs.normalizeNormals = true;
    device.setMaterial(scene3d.terrainMaterial);
    drawTerrainStrips();

    // The line object draws without depth: the tracks go over the terrain, not under it.
    device.setTexture(nullptr);
    draw3dTracks();
    // draw3dTracks leaves lighting off, and the ball needs it.
    rs.lighting = true;
    rs.normalizeNormals = true;
    if (settings3d.showBall) {
        device.setMaterial(scene3d.ballMaterial);
        // The ball is translucent, so it comes after the terrain it blends with. Blending goes off
        // again straight after.
        rs.alphaBlendEnable = true;
        rs.srcBlend = gfx::Blend::SrcAlpha;
        rs.destBlend = gfx::Blend::InvSrcAlpha;
        // The height is exaggerated here because draw3dBall replaces the World matrix that does it
        // for the terrain.
        draw3dBall(camera3d.targetX, camera3d.targetY, camera3d.targetZ * sceneExaggeration(), scene3d.ballSize);
        rs.alphaBlendEnable = false;
    }
    draw3dWaypointLabels();
    drawSceneLogo();
    SCENE_DX_CHECK(device.endScene());
    // The frame counter goes up only for frames that were really presented.
    if (!paintState.suppressPresent && gfx::succeeded(SCENE_DX_CHECK(device.present())))
        logPresentedFrame(++paintState.framesPresented);
    return true;
}

} // namespace

// Resets scene and camera to their defaults. The materials are set after the scene is replaced, as
// the assignment would wipe them.
void Init3dScene()
{
    scene3d = Scene3d{};
    scene3d.terrainMaterial = makeTerrainMaterial();
    scene3d.ballMaterial = makeBallMaterial();
    camera3d = Camera3d{};
}

namespace {
// Runs Init3dScene during static initialisation. It must stay below the definitions of scene3d and
// camera3d, because objects in one source file are constructed in the order they are defined.
const bool sceneInitialised = [] {
    Init3dScene();
    return true;
}();
} // namespace

// Cheap to call for each frame, since it returns once the objects exist. A failed creation is
// logged and not tried again until release3dResources, so the drawing methods test for a null
// object before using it.
void create3dResources()
{
    if (scene3d.resourcesReady || !dx.d3dDevice)
        return;
    // A sphere of radius 1, which draw3dBall scales to the size wanted.
    SCENE_DX_CHECK(gfx::Mesh::createSphere(dx.d3dDevice, 1, 20, 20, scene3d.ballMesh));
    gfx::FontDesc desc;
    desc.height = kSceneFontHeight;
    desc.weight = 700;
    desc.faceName = "Arial";
    SCENE_DX_CHECK(gfx::Font::create(dx.d3dDevice, desc, scene3d.font));
    SCENE_DX_CHECK(gfx::Line::create(dx.d3dDevice, scene3d.line));
    SCENE_DX_CHECK(gfx::Sprite::create(dx.d3dDevice, scene3d.sprite));
    scene3d.resourcesReady = true;
}

void release3dResources()
{
    scene3d.ballMesh.reset();
    scene3d.font.reset();
    scene3d.line.reset();
    scene3d.sprite.reset();
    scene3d.mapTexture.reset();
    scene3d.vertexBuffer.reset();
    scene3d.progressBackground.reset();
    scene3d.capturedSurface.reset();
    scene3d.reliefDepthSurface.reset();
    // Clearing the two flags makes the next Render3dScene create the objects and fill the vertex
    // buffer again. The map texture is not remade by that path.
    scene3d.bufferFilled = false;
    scene3d.resourcesReady = false;
}

void release3dSceneObjects() { release3dResources(); }

// Turns the published model grid into triangle strips. The buffer is made anew only when the
// grid's size differs, otherwise it is overwritten. Heights go in without exaggeration, which the
// World matrix applies, so changing the exaggeration needs no refill.
void fill3dVertexBuffer()
{
    if (!dx.d3dDevice)
        return;
    // Held to the end, so that the sizes, vertices, normals and generation number all belong to
    // the same grid.
    std::lock_guard<std::recursive_mutex> lock(modelGridLock());
    const ModelGrid& g = publishedModelGrid();
    // Room for two vertices per grid point. The strips need one row pair less: a grid of 4 by 3
    // reserves 24 vertices and writes 16.
    const size_t count = 2 * static_cast<size_t>(g.columns) * static_cast<size_t>(g.rows);
    if (!scene3d.vertexBuffer || scene3d.bufferColumns != g.columns || scene3d.bufferRows != g.rows ||
        scene3d.vertexBuffer->size() != count) {
        scene3d.vertexBuffer.reset();
        if (count == 0 ||
            gfx::failed(SCENE_DX_CHECK(dx.d3dDevice->createVertexBuffer(
                count, gfx::VertexFormat::PositionNormalTex1, gfx::Pool::Managed, scene3d.vertexBuffer)))) {
            scene3d.bufferColumns = scene3d.bufferRows = 0;
            return;
        }
        scene3d.bufferColumns = g.columns;
        scene3d.bufferRows = g.rows;
    }
    gfx::Vertex* out = scene3d.vertexBuffer->data();
    // The lowest terrain height, which scenePointOf uses for points that lie off the grid.
    scene3d.drawnLowest = std::numeric_limits<double>::infinity();
    for (const ModelVertex& v : g.vertices)
        scene3d.drawnLowest = std::min(scene3d.drawnLowest, v.elevation);
    // Takes row i and row i + 1 in turn at each column, the zigzag a triangle strip needs, so
    // inner rows are written twice. Texture coordinates are fractions of the captured picture: 4
    // columns give 0, 0.25, 0.5 and 0.75.
    for (int i = 0; i + 1 < g.rows; ++i)
        for (int j = 0; j < g.columns; ++j)
            for (int row : {i, i + 1}) {
                const ModelVertex& v = g.at(row, j);
                *out++ = {{sceneFloat(v.easting), sceneFloat(v.northing), sceneFloat(v.elevation)},
                    g.normals[static_cast<size_t>(row) * g.columns + j], static_cast<float>(j) / g.columns,
                    static_cast<float>(row) / g.rows};
            }
    // Render3dScene compares this with the current generation to see whether the grid has changed
    // since the fill.
    scene3d.bufferGeneration = modelGridGeneration();
    scene3d.texCoordsScaled = false;
}

// The captured picture may cover just part of its texture, so the coordinates are shrunk to that
// part: 1000 pixels in a texture 1024 wide give a factor of about 0.977. It multiplies in place,
// so it must run once after each fill; a second run would shrink them again.
void scale3dTexCoords()
{
    if (!scene3d.vertexBuffer || scene3d.textureWidth <= 0 || scene3d.textureHeight <= 0)
        return;
    const float su = static_cast<float>(scene3d.capturedWidth) / scene3d.textureWidth;
    const float sv = static_cast<float>(scene3d.capturedHeight) / scene3d.textureHeight;
    gfx::Vertex* v = scene3d.vertexBuffer->data();
    for (size_t k = 0; k < scene3d.vertexBuffer->size(); ++k) {
        v[k].u *= su;
        v[k].v *= sv;
    }
    scene3d.texCoordsScaled = true;
}

namespace {

// Unit vector from the target towards the eye. An elevation angle of 0 looks along the ground, and
// one near a quarter turn looks almost straight down.
gfx::Vec3 cameraDirection()
{
    const float ce = sceneFloat(std::cos(camera3d.elevationAngle));
    const float ca = sceneFloat(std::cos(camera3d.azimuth));
    const float sa = sceneFloat(std::sin(camera3d.azimuth));
    const float se = sceneFloat(std::sin(camera3d.elevationAngle));
    return gfx::normalize({ce * ca, ce * sa, se});
}

// The stored eye is in unexaggerated heights, and sceneEye multiplies its z later. Dividing the
// offset beforehand keeps the real distance right: with exaggeration 2 and an offset of 100 the
// eye is stored 50 above the target, and scaling brings it back to 100 above the scaled target.
// The divisor must not be 0.
void placeEye(double heightDivisor)
{
    const gfx::Vec3 r = cameraDirection();
    // Subtracting the view direction does not turn the picture, because a look-at matrix uses just
    // the part of up that lies across the view.
    camera3d.up = gfx::Vec3{0, 0, 1} - r;
    const double d = camera3d.distance;
    camera3d.eye = {sceneFloat(camera3d.targetX + r.x * d), sceneFloat(camera3d.targetY + r.y * d),
        sceneFloat(camera3d.targetZ + r.z * d / heightDivisor)};
}

} // namespace

void update3dCamera() { placeEye(sceneExaggeration()); }

void update3dCameraFlat() { placeEye(1.0); }

float sceneHeightScale() { return sceneFloat(sceneExaggeration()); }

gfx::Vec3 sceneEye() { return {camera3d.eye.x, camera3d.eye.y, camera3d.eye.z * sceneHeightScale()}; }

gfx::Matrix sceneViewMatrix()
{
    const gfx::Vec3 at{
        sceneFloat(camera3d.targetX), sceneFloat(camera3d.targetY), sceneFloat(camera3d.targetZ * sceneHeightScale())};
    return gfx::Matrix::lookAtRH(sceneEye(), at, camera3d.up);
}

// Near distance and half width are equal, so the view is 90 degrees wide at any aspect. A window
// of 1600 by 800 at zoom 2 gives n = 20, sides at -40 and 40, near 40 and far 10000. A height of 0
// is treated as a square window.
SceneFrustum sceneFrustum()
{
    const int w = dx.screenRect.width(), h = dx.screenRect.height();
    const float aspect = h > 0 ? static_cast<float>(w) / h : 1.0f;
    const float n = sceneFloat(10 * view.UTMzoom);
    return {-n * aspect, n * aspect, -n, n, n * aspect, sceneFloat(5000 * view.UTMzoom)};
}

void set3dTransforms()
{
    gfx::Device& device = *dx.d3dDevice;
    // Stretches heights only. The eye and target in the view matrix carry the same factor.
    device.setTransform(gfx::TransformKind::World, gfx::Matrix::scaling(1, 1, sceneHeightScale()));
    device.setTransform(gfx::TransformKind::View, sceneViewMatrix());
    const SceneFrustum f = sceneFrustum();
    device.setTransform(gfx::TransformKind::Projection,
        gfx::Matrix::perspectiveOffCenterRH(f.left, f.right, f.bottom, f.top, f.nearZ, f.farZ));
}

void set3dLight()
{
    gfx::Light light;
    light.diffuse = {1, 1, 1, 1};
    light.direction = gfx::normalize({0.5f, -0.5f, -0.5f});
    light.range = 1000;
    dx.d3dDevice->setLight(light);
    dx.d3dDevice->enableLight(true);
    gfx::RenderStates& rs = dx.d3dDevice->renderStates();
    rs.lighting = true;
    const uint32_t level = scene3d.ambientLevel;
    // An opaque grey with the level in all three channels: 120 gives 0xFF787878.
    rs.ambient = 0xFF000000u | level << 16 | level << 8 | level;
}

// Brings a track point or waypoint into the terrain's coordinates, with its height already
// exaggerated. A measured point uses its own elevation, others the height of the drawn surface
// below them, or the lowest terrain height when they are off the grid.
gfx::Vec3 scenePointOf(const TrackPoint& p, bool measured)
{
    const ModelArea& a = scene3d.area;
    double x = p.easting;
    // On a grid laid out in degrees x follows the longitude: 0.01 degrees east of the edge at
    // 0.0001 degrees and 10 m a pixel is 100 pixels, so 1000 m. On other grids a point from
    // another zone is shifted into the view's zone.
    if (a.degreeGridded && a.degreesPerPixel > 0)
        x = a.west + (p.lon - a.westLon) / a.degreesPerPixel * a.metresPerPixel;
    else if (p.zone != view.UTMzone)
        x = shiftEastingToZone(p.northing, p.easting, p.zone, view.UTMzone);
    double elevation = p.ele;
    if (!measured) {
        std::lock_guard<std::recursive_mutex> lock(modelGridLock());
        elevation = drawnSurfaceHeight(publishedModelGrid(), x, p.northing).value_or(scene3d.drawnLowest);
    }
    return {sceneFloat(x), sceneFloat(p.northing), sceneFloat(sceneExaggeration() * elevation)};
}

void draw3dTracks()
{
    gfx::RenderStates& rs = dx.d3dDevice->renderStates();
    rs.lighting = false;
    rs.normalizeNormals = true;
    dx.d3dDevice->setMaterial(scene3d.ballMaterial);
    // Done before the showTracks test because the waypoint labels use the same box, even when
    // tracks are hidden.
    computeSceneViewBox();
    if (!settings3d.showTracks)
        return;
    for (const Layer& layer : layers) {
        if (!layer.enabled)
            continue;
        // While several tracks are played back the box test is skipped and the tracks of enabled
        // layers are all drawn.
        for (const Track& track : layer.tracks)
            if (playback.multiPlayActive || trackInSceneBox(track))
                draw3dTrack(track.list);
    }
}

// Points whose depth falls outside the view volume end the line there; the next visible point
// starts a new one, so that no segment runs to a point the camera cannot place.
void draw3dTrack(const PointList& list)
{
    if (!scene3d.line)
        return;
    scene3d.line->setWidth(kSceneTrackWidth);
    const gfx::Matrix vp = sceneViewProjection();
    std::vector<gfx::Vec3> run;
    // A run of fewer than two points makes no line and is dropped, but the run is emptied either
    // way.
    auto flush = [&] {
        if (run.size() >= 2) {
            scene3d.line->begin();
            SCENE_DX_CHECK(
                scene3d.line->drawTransform(run.data(), static_cast<int>(run.size()), vp, kSceneTrackColour));
            scene3d.line->end();
        }
        run.clear();
    };
    for (const TrackPoint& p : list.points) {
        // Such points are passed over without ending the run, so the line joins their neighbours
        // directly.
        if (p.easting < -2)
            continue;
        const gfx::Vec3 point = scenePointOf(p, list.hasEle && hasMeasuredElevation(p));
        if (!depthVisible(gfx::transformCoord(point, vp).z)) {
            flush();
            continue;
        }
        run.push_back(point);
    }
    flush();
}

// Needs draw3dTracks to have run earlier in the frame, as that call refreshes the view box tested
// here.
void draw3dWaypointLabels()
{
    if (!settings3d.showWayPoints || !scene3d.sprite || !scene3d.font)
        return;
    const gfx::Matrix vp = sceneViewProjection();
    const double w = dx.screenRect.width(), h = dx.screenRect.height();
    const gfx::Color colour = toDeviceColor(dx.fontColors[0]) | 0xFF000000u;
    // Glyphs are drawn with their coverage as alpha: without blending each would be a box.
    scene3d.sprite->begin(gfx::SpriteAlphaBlend | gfx::SpriteSortTexture | gfx::SpriteDoNotSaveState);
    for (const Layer& layer : layers) {
        if (!layer.enabled)
            continue;
        for (const Waypoint& wp : layer.waypoints) {
            const TrackPoint& p = wp.position;
            if (!(p.lat > scene3d.viewSouth && p.lat < scene3d.viewNorth && p.lon > scene3d.viewWest &&
                    p.lon < scene3d.viewEast))
                continue;
            const gfx::Vec3 s = gfx::transformCoord(scenePointOf(p, hasMeasuredElevation(p)), vp);
            if (!depthVisible(s.z))
                continue;
            // From projected coordinates, -1 to 1 with y upwards, to pixels with y downwards: in a
            // window of 800 by 600 the point (0.5, 0.5) lands at (600, 150).
            const int x = static_cast<int>(w / 2 + w / 2 * s.x), y = static_cast<int>(h / 2 - h / 2 * s.y);
            // An empty rectangle is enough, since the text is drawn unclipped from its corner.
            gfx::Rect rect{x, y, x, y};
            scene3d.font->drawText(scene3d.sprite.get(), wp.name.view(), rect, gfx::TextNoClip, colour);
        }
    }
    scene3d.sprite->end();
}

// Replaces the World matrix and does not put it back; the next frame's set3dTransforms does. The
// radius grows with the zoom, so the ball keeps its size on screen while the camera distance
// follows the zoom too.
void draw3dBall(double x, double y, double z, float size)
{
    if (!scene3d.ballMesh)
        return;
    const float s = sceneFloat(size * view.UTMzoom);
    dx.d3dDevice->setTransform(gfx::TransformKind::World,
        gfx::Matrix::scaling(s, s, s) * gfx::Matrix::translation(sceneFloat(x), sceneFloat(y), sceneFloat(z)));
    SCENE_DX_CHECK(scene3d.ballMesh->drawSubset(0));
}

// Camera distance for each unit of zoom at step k. Step 0 gives 525, and the last step,
// kTransitionFrames - 1, stops just short of 527.5.
double transitionDistancePerZoom(int k)
{
    const double h = k / static_cast<double>(kTransitionFrames), l = 1 - h;
    return h * 527.5 + l * 525;
}

// Undoes the distance set by the last transition step, so it must use that same step's factor.
double zoomOfCameraDistance(double distance) { return distance / transitionDistancePerZoom(kTransitionFrames - 1); }

// Sets one step between the flat map seen from above and the tilted scene. The exaggeration is
// passed in because settings3d.verticalExag is overwritten here. The camera is updated last, since
// it depends on the exaggeration, angles and distance set before it.
void applyTransitionFrame(int k, double exaggeration)
{
    const double h = k / static_cast<double>(kTransitionFrames), l = 1 - h;
    // Starts at 0.0001 and not at 0 because placeEye divides by the exaggeration.
    settings3d.verticalExag = sceneFloat(h * exaggeration + l * 0.0001);
    // 1.57 is just short of a right angle, so the up vector is small but not zero and still gives
    // the view a direction.
    camera3d.elevationAngle = h * 0.785 + l * 1.57;
    camera3d.azimuth = -(l * 1.57) - h * 1.3083334;
    camera3d.distance = transitionDistancePerZoom(k) * view.UTMzoom;
    // Full ambient light at first shows the map without shading; it then sinks towards 120 so that
    // the relief appears.
    scene3d.ambientLevel = static_cast<uint8_t>(std::trunc(h * 120 + l * 255));
    scene3d.ballMaterial.diffuse.a = scene3d.ballMaterial.ambient.a = sceneFloat(0.6 * h);
    scene3d.ballSize = sceneFloat(8 * h);
    update3dCamera();
}

// Brings the resources and the vertex buffer up to date, then draws one frame, or the whole
// opening transition if one is pending. Returns false without a device or back buffer, or when a
// frame cannot begin.
bool Render3dScene()
{
    if (!dx.d3dDevice || !dx.backBuffer)
        return false;
    create3dResources();
    if (!scene3d.bufferFilled || scene3d.refillRequested || scene3d.bufferGeneration != modelGridGeneration()) {
        // The fill and the scaling belong together, because a fresh fill holds unscaled texture
        // coordinates.
        fill3dVertexBuffer();
        scale3dTexCoords();
        scene3d.bufferFilled = true;
    }
    if (!scene3d.transitionPending)
        return renderSceneFrame();
    // Cleared before the loop, so a frame that fails midway does not start the transition over on
    // the next call.
    scene3d.transitionPending = false;
    // Read before the loop, as the first step already overwrites the setting.
    const double target = sceneExaggeration();
    // Without the transition just the last step runs, which leaves camera, light and ball in the
    // same state as the full sequence.
    for (int k = settings3d.showTransition ? 0 : kTransitionFrames - 1; k < kTransitionFrames; ++k) {
        applyTransitionFrame(k, target);
        if (!renderSceneFrame())
            return false;
    }
    return true;
}

} // namespace terrakit
