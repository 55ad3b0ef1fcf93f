#pragma once
// The 3-D view around its scene: the model build for the current view and its progress screen,
// the camera controls, the 2-D/3-D switch and the draped map texture.
//
// Everything but the build runs on the UI thread; the build runs on the 3-D model thread and
// reaches the UI only by posting its redraw message.
#include <atomic>
#include <functional>
#include <string>

#include "platform/gfx/surface.h"

#include "terrakit/terrain/model_build.h"

namespace terrakit {

// Percent of the running build, shown by the progress screen.
extern std::atomic<float> modelProgress;
// A redraw message of the build is on its way; its handler clears this.
extern std::atomic<bool> gen3dRedrawPosted;

// The rectangle the model of the current 2-D view covers.
ModelArea currentModelArea();
// Builds and publishes the model grid of the current view. False when cancelled, when the
// engine stops or when the elevation tiles did not come; nothing is published then.
bool generate3dModel(const std::function<bool()>& cancelled);
// While building: the percentage clamped to 0..100 and one redraw posted; true while building.
bool postModelProgress();
// The progress screen, drawn by the redraw message's handler while building.
void draw3dProgress();

#ifdef MW_TEST_HOOKS
// Test seam: changes the engine's elevation sources of the next builds (null: as they are).
void setModelSourceHook(std::function<void(ModelSources&)> hook);
#endif

// How the 3-D model thread is woken for a build; the control installs it with the workers.
// Answers the signal it replaces, so that a test can put it back.
std::function<void()> setModel3dJobSignal(std::function<void()> signal);
// Wakes the model thread for a build of the current view.
void signalModel3dJob();

// The elevation the camera's target rests at, at a point of the model (the view's zone).
double cameraTargetElevation(double easting, double northing);
void init3dCamera();
// Turns the camera by pointer movement and renders.
void rotate3dCamera(int dx, int dy);
// Moves the camera target across the terrain by pointer movement; true when it hit the edge
// of the model (the caller then rebuilds the scene around it).
bool pick3dPoint(int a, int b);
// The status line's text for the elevation of a ground point of the 3-D view, in metres
// (kModelNoData where the model has none).
std::string groundElevationText(float elevation);
// The elevation of the ground point at (easting, northing) in the zone, as the 3-D view takes it.
float groundElevation(double easting, double northing, int zone);
// One wheel notch of the 3-D view: the distance times factor, the camera recomputed.
void scale3dCameraDistance(double factor);

void toggle3dView();
bool regenerateTexture();
void rebuild3dScene();
// Copies a render-target surface (the back buffer when none is given) into the draped texture.
void captureMapTexture(const gfx::SurfacePtr& surface);
void captureMapTexture();
void captureProgressBackground();

} // namespace terrakit
