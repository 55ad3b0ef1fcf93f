#pragma once
// The 3-D view: the terrain mesh of the model grid lit and draped with the captured 2-D map,
// the tracks as red lines, waypoint names, and the ball at the camera target, seen by a camera
// that orbits the target. The relief pass of the 2-D view draws the same mesh and buffers.
//
// Guarded by sceneLock: the painter renders under it; the 3-D model thread writes the camera
// only after a build, before it posts its redraw.
#include <cstdint>

#include "platform/gfx/device.h"
#include "platform/gfx/font.h"
#include "platform/gfx/line.h"
#include "platform/gfx/mesh.h"
#include "platform/gfx/sprite.h"

#include "terrakit/model/records.h"
#include "terrakit/terrain/model_build.h"

namespace terrakit {

struct Scene3d {
    gfx::TexturePtr mapTexture;
    // Made for the relief pass while exporting.
    gfx::SurfacePtr reliefDepthSurface;
    // The draped texture is larger than the window: every pass refills the vertex buffer.
    bool refillRequested = false;
    int bufferColumns = 0, bufferRows = 0;
    // The last 2-D frame, shown behind the progress bar.
    gfx::SurfacePtr progressBackground;
    gfx::VertexBufferPtr vertexBuffer;
    gfx::SurfacePtr capturedSurface;
    bool texCoordsScaled = false;
    int capturedWidth = 0, capturedHeight = 0;
    int textureWidth = 0, textureHeight = 0;
    gfx::MeshPtr ballMesh;
    gfx::Material terrainMaterial, ballMaterial;
    gfx::FontPtr font;
    gfx::LinePtr line;
    gfx::SpritePtr sprite;
    bool resourcesReady = false;
    // Latitude/longitude box of the view, for culling tracks and labels.
    double viewSouth = 0, viewNorth = 0, viewWest = 0, viewEast = 0;
    bool transitionPending = true;
    uint8_t ambientLevel = 50;
    bool bufferFilled = false;
    // The model grid publish the vertex buffer was filled from.
    uint64_t bufferGeneration = 0;
    // The lowest elevation of the vertices in the buffer (true metres): where a point without an
    // elevation of its own is drawn off the model.
    double drawnLowest = 0;
    float ballSize = 8.0f;
    // The 2-D view the model was made for: where degree-gridded positions are placed from.
    ModelArea area;
};

// Radians, metres; the target is an easting, northing and elevation in the view's zone.
struct Camera3d {
    double elevationAngle = 1.3083334;
    double azimuth = -1.57;
    double distance = 2500;
    double targetX = 0, targetY = 0, targetZ = 0;
    gfx::Vec3 eye, up;
};

extern Scene3d scene3d;
extern Camera3d camera3d;

// Both records at their start values (engine start, tests). Releases nothing.
void Init3dScene();

void create3dResources();
void release3dResources();
// The device is about to be reset or released: every Direct3D object of the scene goes.
void release3dSceneObjects();
void fill3dVertexBuffer();
void scale3dTexCoords();

void update3dCamera();
// As update3dCamera, the eye's height not divided by the exaggeration (the relief's camera).
void update3dCameraFlat();

// The 3-D view's projection: the near face's edges at the near distance, and the far distance.
struct SceneFrustum {
    float left = 0, right = 0, bottom = 0, top = 0, nearZ = 0, farZ = 0;
};
// The world transform's factor on heights: the exaggeration as drawn.
float sceneHeightScale();
// The camera's eye in the drawn space (heights times sceneHeightScale).
gfx::Vec3 sceneEye();
// The view transform: the camera looking from its eye at its target, in the drawn space.
gfx::Matrix sceneViewMatrix();
SceneFrustum sceneFrustum();
void set3dTransforms();
void set3dLight();

void draw3dTracks();
void draw3dTrack(const PointList& list);
void draw3dWaypointLabels();
void draw3dBall(double x, double y, double z, float size);

// Frame k (0 to 59) of the entry transition towards exaggeration `exaggeration`.
void applyTransitionFrame(int k, double exaggeration);
// The transition's frames; the view rests at the last.
inline constexpr int kTransitionFrames = 60;
// Metres of camera distance per metre of 2-D zoom at frame k of the entry transition.
double transitionDistancePerZoom(int k);
// The 2-D zoom whose map the camera at `distance` frames as the entry transition left it: the
// way back from the 3-D view, so that a camera left where it rests gives back the zoom it came from.
double zoomOfCameraDistance(double distance);

// One frame of the 3-D view, under sceneLock; false when the scene could not be begun.
bool Render3dScene();

// Where a map point is drawn in the 3-D space (the drawn exaggeration applied to the height). A
// point without an elevation of its own (`measured` false) lies on the drawn ground, or at its
// lowest off the model: not at sea level, kilometres under ground the tiles put high.
gfx::Vec3 scenePointOf(const TrackPoint& p, bool measured);

} // namespace terrakit
