#pragma once
// Firing functions for the view's events whose values come from the view state. Each fires at
// once on the UI thread and posts from any other.

namespace terrakit {

// The current UTMzoom.
void FireUpdateZoom();
// The blended map's type, opacity, brightness, contrast and sharpness as they stand, and the
// extra value given.
void FireUpdateImageProps(double extraVal);

} // namespace terrakit
