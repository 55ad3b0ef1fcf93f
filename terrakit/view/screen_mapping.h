#pragma once
// Map positions to window pixels in the current view, and the view's extent in latitude and
// longitude that the overlays cull with.
#include <algorithm>
#include <cmath>

#include "terrakit/model/records.h"

namespace terrakit {

// Degrees on WGS-84, filled by computeViewLatLonBounds once per overlay pass; guarded by
// sceneLock.
// The longitudes run from west to east without a break: past 180 (or below -180) where the view
// spans the 180th meridian; referenceLon is viewLongitudeReference() of the same frame.
struct ViewBounds {
    double viewNorthLat = 0, viewSouthLat = 0, viewWestLon = 0, viewEastLon = 0;
    double referenceLon = 0;
};
extern ViewBounds viewBounds;

// A longitude, or its copy a whole turn away, whichever lies nearer `reference`: positions on
// both sides of the 180th meridian then lie side by side.
inline double longitudeNear(double lon, double reference) { return reference + std::remainder(lon - reference, 360.0); }
// The longitude the view's positions are taken near: the quarter of the world the view's middle
// lies in, so that a position changes copy only far outside the window, and a track placed for
// one frame stays placed for the next while the view pans.
double viewLongitudeReference();
// Whether longitudes from west to east meet the view's, on either side of the 180th meridian.
bool longitudesMeetView(double west, double east);

// A window coordinate truncated toward zero; positions far beyond any window are held this far
// out, so that they stay integers whose differences do not overflow.
inline constexpr double kFarthestPixel = 1e8;
inline int pixelOf(double v)
{
    return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -kFarthestPixel, kFarthestPixel));
}

// A map position's window pixel: the nearest whole pixel to its offset from the view's top-left
// corner over the scale (a half toward the right and the bottom). Tracks, waypoints, labels and markers all
// take it, so that whatever stands on one place lands on one pixel.
inline int nearestPixelOf(double offset) { return pixelOf(std::floor(offset + 0.5)); }

// The window pixel of p.
void worldToScreen(int& x, int& y, TrackPoint p);
void computeViewLatLonBounds();

// The window's size in pixels (the export's while an export runs).
int windowWidth();
int windowHeight();

} // namespace terrakit
