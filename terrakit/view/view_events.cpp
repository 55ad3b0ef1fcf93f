/*
 * Copies view state into locals under sceneLock and raises the event with those copies after the
 * guard's scope ends, so the lock taken here is not held during the raise.
 */
#include "terrakit/view/view_events.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

void FireUpdateZoom()
{
    double zoom;
    {
        EngineGuard lock(sceneLock);
        zoom = view.UTMzoom;
    }
    raise(EventId::updateZoom, zoom);
}

void FireUpdateImageProps(double extraVal)
{
    int16_t type;
    double alpha, brightness, contrast, sharpness;
    {
        // One hold covers all five reads, so a writer that takes sceneLock cannot leave the event
        // with a mix of old and new settings.
        EngineGuard lock(sceneLock);
        type = paintInputs.alphaBlendType;
        alpha = paintInputs.alphaBlendValue;
        brightness = paintInputs.imageBrightness;
        contrast = paintInputs.imageContrast;
        sharpness = paintInputs.imageSharpness;
    }
    raise(EventId::updateImageProps, type, alpha, brightness, contrast, sharpness, extraVal);
}

} // namespace terrakit
