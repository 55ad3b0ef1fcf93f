#include "terrakit/view/file_change_undo.h"

#include <optional>
#include <string_view>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/model/selection.h"
#include "terrakit/view/map_edits.h"

namespace terrakit {
namespace {

// What a list's points hold, byte for byte (a point has no padding): equal fingerprints mean the
// points are still those a change left.
size_t fingerprintOf(const PointList& list)
{
    const std::vector<TrackPoint>& points = list.points.view();
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(points.data()), points.size() * sizeof(TrackPoint)));
}

std::vector<size_t> fingerprintsOf(const Layer& layer)
{
    std::vector<size_t> prints;
    prints.reserve(layer.tracks.size());
    for (const Track& track : layer.tracks)
        prints.push_back(fingerprintOf(track.list));
    return prints;
}

// The file as it stands, before a change: its tracks' point lists (shared, not copied: a change
// gives the file arrays of its own) and its time and date.
FileChangeRecord recordOf(const Layer& layer)
{
    FileChangeRecord record;
    record.layerId = layer.id;
    record.time = layer.time;
    record.date = layer.date;
    record.before.reserve(layer.tracks.size());
    for (const Track& track : layer.tracks)
        record.before.push_back(track.list);
    return record;
}

bool changedSince(const Layer& layer, const FileChangeRecord& record)
{
    if (layer.tracks.size() != record.before.size() || layer.time != record.time || layer.date != record.date)
        return true;
    for (size_t t = 0; t < layer.tracks.size(); ++t)
        if (fingerprintOf(layer.tracks[t].list) != fingerprintOf(record.before[t]))
            return true;
    return false;
}

// The points and what is worked out from them come back; the track's looks (colour, width, its
// selection) stay as they are now.
void restorePoints(PointList& list, const PointList& before)
{
    list.points = before.points;
    list.length = before.length;
    list.minEle = before.minEle;
    list.maxEle = before.maxEle;
    list.climb = before.climb;
    list.hasEle = before.hasEle;
    list.hasTime = before.hasTime;
    list.hasHr = before.hasHr;
    list.hasCad = before.hasCad;
    list.hasPower = before.hasPower;
    list.hasTemp = before.hasTemp;
}

} // namespace

void changeFileUndoably(const std::string& path, const std::function<void()>& change)
{
    purgeDeleted();
    std::optional<FileChangeRecord> record;
    {
        EngineGuard lock(sceneLock);
        if (const Layer* layer = layerWithPath(path))
            record = recordOf(*layer);
    }
    change();
    if (!record)
        return;
    purgeDeleted();
    EngineGuard lock(sceneLock);
    const Layer* layer = layerWithId(record->layerId);
    if (!layer || !changedSince(*layer, *record))
        return;
    record->leftBehind = fingerprintsOf(*layer);
    edits.fileChange = std::move(*record);
    edits.undoKind = kUndoFileChange;
}

bool undoFileChange()
{
    FileChangeRecord record = std::move(edits.fileChange);
    edits.fileChange = FileChangeRecord{};
    EngineGuard lock(sceneLock);
    Layer* layer = layerWithId(record.layerId);
    if (!layer || layer->tracks.size() != record.before.size() || fingerprintsOf(*layer) != record.leftBehind)
        return false;
    for (size_t t = 0; t < layer->tracks.size(); ++t)
        restorePoints(layer->tracks[t].list, record.before[t]);
    layer->time = record.time;
    layer->date = record.date;
    // The selection points into the arrays just replaced.
    selection.numSelected = 0;
    layer->modified = 1;
    refreshLayer(*layer);
    return true;
}

} // namespace terrakit
