#pragma once
// The point selection of the map (selected track points or waypoints) and the list of track
// crossings found by the turn-and-crossing analysis. Both hold pointers into layers, so they are
// emptied whenever layers go away or points move.
#include <cstdint>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// What selectedPoints point at, told by selectionKind.
inline constexpr int16_t kTrackPointSelection = 1;
inline constexpr int16_t kWaypointSelection = 2;

struct SelectionState {
    std::vector<TrackPoint*> selectedPoints;
    int32_t numSelected = 0;
    int16_t selectionKind = 0;
    // Where purgeDeleted moved the first selected point to, for the point-editing code; and what
    // a pick chose: indices into layers and that layer's lists.
    int32_t selectedPointIndex = -1;
    int32_t selectedLayerIndex = -1, selectedTrackIndex = -1;
    // The photo waypoint under the mouse and the pool slot of its thumbnail (-1 none).
    Waypoint* hoverWaypoint = nullptr;
    int32_t hoverPhotoSlot = -1;
    // Set when a point or waypoint is flagged deleted, so the host can offer undo.
    bool undoAvailable = false;
    // The time the next inserted waypoint takes (seconds since 1970, -1 none).
    int64_t pendingWaypointTime = -1;
    std::vector<TrackPoint*> crossings;
    // The mark of each listed crossing point (1 a sharp turn, 2 a self-crossing), kept beside the
    // points so that no recorded value of theirs is overwritten.
    std::vector<uint8_t> crossingMarks;
    int32_t numCrossings = 0;
};

// Guarded by sceneLock.
extern SelectionState selection;

void clearPointSelection();
// The count of selected points, read under sceneLock: for the UI thread's decisions made outside
// it, since the workers that add and remove layers clear the selection under it.
int32_t selectedPointCount();
void clearCrossings();
// Points the selection and the crossings list hold among the count points at from now point at
// the same places in to: a layer's points moved to a copy of their own.
void followMovedPoints(const TrackPoint* from, size_t count, TrackPoint* to);

} // namespace terrakit
