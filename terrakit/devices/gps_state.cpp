/*
 * Holds the state that receiver jobs share with the map and passes their follow requests to the
 * view's installed functions.
 */
#include "terrakit/devices/gps_state.h"

#include <mutex>

namespace terrakit {

GpsJobFlags gpsJob;
PointList gpsDownloadPoints;
LiveState liveState;

namespace {

std::mutex gpsViewHookMutex;
GpsViewHook gpsViewHookInstalled;

// Returns a copy, so the hook's functions run after the mutex is released and may themselves
// install another hook.
GpsViewHook currentGpsViewHook()
{
    std::lock_guard<std::mutex> lock(gpsViewHookMutex);
    return gpsViewHookInstalled;
}

} // namespace

void installGpsViewHook(const GpsViewHook& hook)
{
    std::lock_guard<std::mutex> lock(gpsViewHookMutex);
    gpsViewHookInstalled = hook;
}

bool gpsAutoFollow()
{
    GpsViewHook hook = currentGpsViewHook();
    return hook.autoFollow && hook.autoFollow();
}

void centreMapOn(const TrackPoint& point)
{
    GpsViewHook hook = currentGpsViewHook();
    if (hook.centreMap)
        hook.centreMap(point.easting, point.northing, point.zone);
}

} // namespace terrakit
