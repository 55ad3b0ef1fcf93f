#include "terrakit/model/selection.h"

#include <cstdint>
#include <mutex>

#include "terrakit/core/engine_locks.h"

namespace terrakit {

SelectionState selection;

void clearPointSelection()
{
    selection.selectedPoints.clear();
    selection.numSelected = 0;
}

int32_t selectedPointCount()
{
    EngineGuard lock(sceneLock);
    return selection.numSelected;
}

void clearCrossings()
{
    selection.crossings.clear();
    selection.crossingMarks.clear();
    selection.numCrossings = 0;
}

namespace {

void followInto(std::vector<TrackPoint*>& pointers, const TrackPoint* from, size_t count, TrackPoint* to)
{
    const auto start = reinterpret_cast<uintptr_t>(from);
    const uintptr_t end = start + count * sizeof(TrackPoint);
    for (TrackPoint*& p : pointers) {
        const auto at = reinterpret_cast<uintptr_t>(p);
        if (at >= start && at < end)
            p = to + (at - start) / sizeof(TrackPoint);
    }
}

} // namespace

void followMovedPoints(const TrackPoint* from, size_t count, TrackPoint* to)
{
    // The selection points only into the scene's layers, which change under sceneLock: a thread
    // that cannot take it is changing points of its own.
    if (count == 0 || !sceneLock.try_lock())
        return;
    const std::lock_guard<EngineLock> held(sceneLock, std::adopt_lock);
    followInto(selection.selectedPoints, from, count, to);
    followInto(selection.crossings, from, count, to);
}

} // namespace terrakit
