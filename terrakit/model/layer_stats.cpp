#include "terrakit/model/layer_stats.h"

#include "platform/port/paths.h"
#include "terrakit/events.h"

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

void updateShadeScale()
{
    raise(EventId::updateScale, 0.0, 0.0, int32_t(0));
}

} // namespace terrakit
