#pragma once
// Layer statistics, bounds, lengths and the shading range.
#include "terrakit/model/records.h"

namespace terrakit {

// Recomputes the statistics block, fileName, date and each track's length and climb.
void computeLayerStats(Layer& layer);
// Recomputes the layer's two extents and each track's extent and elevation range.
void computeLayerBounds(Layer& layer);
// Sums the list's length, stores it in length and returns it.
double computeTrackLength(PointList& list);
// Recomputes the shading range from layers.
void computeShadeRange();
// Fires updateScale with the shading range and a pixel size of 0.
void updateShadeScale();

} // namespace terrakit
