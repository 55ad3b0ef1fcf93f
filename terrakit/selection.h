#pragma once
// The point selection of the map (selected track points or waypoints) and the list of track
// crossings found by the turn-and-crossing analysis. Both hold pointers into layers, so they are
// emptied whenever layers go away or points move.
#include <cstdint>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

struct SelectionState {
    std::vector<TrackPoint*> selectedPoints;
    int32_t numSelected = 0;
    int16_t selectionKind = 0;
    std::vector<TrackPoint*> crossings;
    int32_t numCrossings = 0;
};

// Guarded by sceneLock.
extern SelectionState selection;

void clearPointSelection();
void clearCrossings();

} // namespace terrakit
