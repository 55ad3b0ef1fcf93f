// Member bodies of the 3-D view's settings.
#include "platform/port/numbers.h"

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/master.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/view3d.h"

namespace terrakit {
namespace {

// Replaces an exaggeration of zero or less, which would flatten the relief or turn it over; 0 and
// -2 both become 0.0001.
constexpr float kLeastExaggeration = 0.0001f;

} // namespace

int16_t CTerrakitCtrl::m_set3dSettings(int32_t numVertices, float unitSize, com::Bool invertMouse,
    int16_t interpolation, float verticalExag, com::Bool showTracks, com::Bool showWayPoints, int16_t forceNasa,
    float textureRatio, int16_t showBall, int16_t showTransition)
{
    // Declared outside the locked block because the comparison is made under sceneLock but acted
    // on after its release.
    bool ratioChanged = false;
    {
        EngineGuard lock(sceneLock);
        // Read before apply3dSettings receives the new value, so the test below compares old with
        // new.
        const float keptExaggeration = settings3d.verticalExag;
        ratioChanged = paintInputs.textureRatio != textureRatio;
        const float exaggeration = verticalExag <= 0 ? kLeastExaggeration : verticalExag;
        apply3dSettings(forceNasa, numVertices, unitSize, static_cast<bool>(invertMouse), interpolation, exaggeration,
            static_cast<bool>(showTracks), static_cast<bool>(showWayPoints), textureRatio, showBall, showTransition);
        paintInputs.textureRatio = textureRatio;
        // Only 0 acts here; other values leave the elevation source alone.
        if (forceNasa == 0)
            setUse3dGridForElevation(false);
        // Compares the value after the floor is applied, so going from 0 to -1 reports nothing and
        // leaves the camera alone.
        if (exaggeration != keptExaggeration) {
            const std::string text = port::cformat("Vertical Exaggeration = %.2f\n", exaggeration);
            logText(text);
            raise(EventId::updateStatusBar, text);
            update3dCamera();
        }
    }
    // The texture is rebuilt only for a new ratio, and before Paint, so that the repaint shows it.
    if (ratioChanged)
        regenerateTexture();
    Paint(1);
    return 0;
}

} // namespace terrakit
