#pragma once
// What a loaded layer goes through after a reader filled it: track lengths, statistics and bounds.
#include "terrakit/model/layer_stats.h"

inline void exerciseLoadedLayer(terrakit::Layer& layer)
{
    for (terrakit::Track& track : layer.tracks)
        terrakit::computeTrackLength(track.list);
    terrakit::computeLayerStats(layer);
    terrakit::computeLayerBounds(layer);
}
