#pragma once
// Moving the view: wheel and key zoom, fitting the view to a box, points or a layer, centring
// on a point. Each ends with a frame painted and the host told of the new zoom or tile set.
#include <algorithm>
#include <cstdint>
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

inline constexpr double kMaxZoom = 25000.0;
// A millimetre per pixel: finer than any imagery, and coarse enough that the view grid's pixel
// offsets within the largest tiles stay integers.
inline constexpr double kMinZoom = 0.001;
// A zoom from outside the view's own steps (a host's call, a view file, the 3-D camera's distance,
// a step from a zoom already at an end) held to what the view can show; a zoom that is no number
// is for the caller to refuse.
inline double zoomTheViewShows(double zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }
inline constexpr int kWheelNotch = 120;

// Moves the view by a window offset: positive dx east, positive dy south. Answers the repaint's
// result (0 for an offset that is not a number).
int panByPixels(double dx, double dy);
// Sets the zoom (metres per pixel), held back at zoomLimit's magnification of map tiles; a zoom
// that is not a positive number is ignored.
int setViewZoom(double zoom);
// A signed wheel delta (120 per notch); answers 0, or the view mode when not in the 2-D map.
int zoomBySteps(int delta);
// Fits the view to the box; the caller tells the host the new scale (reportViewScale).
void zoomToBounds(bool animate, double west, double east, double south, double north);
// Fits the view to the points and tells the host the new scale.
void zoomToPoints(int count, const TrackPoint* points);
// The host told the view's scale and tile set, as after every change of the zoom.
void reportViewScale();
// The point number that selects a whole track and fits the view to it.
inline constexpr int kWholeTrack = -255;
// Centres on a point of a track, or with track < 0 on a waypoint, and selects it; 0, or -1 when
// the layer, track or point is not there.
int centreOnPoint(const std::string& layerPath, int track, int point);
// Makes entry index of the control's cursor table current and shows it; an index outside the
// table is ignored.
void setMouseCursor(int index);

// Puts the control's current cursor back (painting does so on every 2-D frame); returns 1.
int resetCursor();

} // namespace terrakit
