#include "terrakit/model/layer_stats.h"

#include "platform/port/paths.h"

namespace terrakit {

void computeLayerStats(Layer& layer)
{
    layer.fileName = std::string(port::fileNameOf(layer.path));
}

void computeLayerBounds(Layer& /*layer*/) {}

double computeTrackLength(PointList& list)
{
    return list.length;
}

void computeShadeRange() {}

void updateShadeScale() {}

} // namespace terrakit
