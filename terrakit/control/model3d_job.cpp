// The 3-D model thread's job: build the model of the current view, then show it, or go back to
// the 2-D map when the build failed or was cancelled.
#include "terrakit/control/worker_jobs.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

// Quit or Esc, without waiting; a new job alone is no reason to stop. The cancel is taken.
bool model3dBuildCancelled()
{
    WorkerEvents* events = workerEvents();
    if (!events)
        return false;
    if (events->quitEvent.isSet())
        return true;
    if (events->gen3dCancelEvent.isSet()) {
        events->gen3dCancelEvent.reset();
        return true;
    }
    return false;
}

void postModelRedraw() { postToControl(WM_REDRAW, 0, 1); }

// An Esc pressed before this build was asked for must not cancel it.
const bool model3dSignalInstalled = [] {
    setModel3dJobSignal([] {
        if (WorkerEvents* events = workerEvents()) {
            events->gen3dCancelEvent.reset();
            events->gen3dJobEvent.set();
        }
    });
    return true;
}();

} // namespace

void run3dModelJob()
{
    // A fault inside the build ends it as failed: a grid cut short is never shown.
    const bool built = runGuarded("generate3dModel", false, [] { return generate3dModel(model3dBuildCancelled); });
    if (!built) {
        free3dGrid();
        {
            EngineGuard lock(sceneLock);
            view.viewMode = ViewMode::Build3dFailed;
        }
        postModelRedraw();
        return;
    }
    runGuarded("gen3dThread-A1", [] {
        EngineGuard lock(sceneLock);
        view.viewMode = ViewMode::View3d;
        camera3d.targetZ = cameraTargetElevation(camera3d.targetX, camera3d.targetY);
    });
    runGuarded("gen3dThread-A2", [] {
        {
            EngineGuard lock(sceneLock);
            update3dCamera();
        }
        postModelRedraw();
    });
}

} // namespace terrakit
