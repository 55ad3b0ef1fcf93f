#include "terrakit/view/map_edits.h"

#include <algorithm>
#include <optional>

#include "platform/port/safe_file.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/model/damaged_file_backup.h"
#include "terrakit/model/file_results.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/track_append.h"
#include "terrakit/view/file_change_undo.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/tile_elevation.h"
#include "terrakit/view/track_profile.h"

namespace terrakit {

EditState edits;

namespace {

constexpr int16_t kMergeMenu = 0;

Track* pieceTrack(const PickedPiece& piece)
{
    Layer* layer = layerWithId(piece.layerId);
    if (!layer || piece.track < 0 || piece.track >= layer->numTracks())
        return nullptr;
    return &layer->tracks[static_cast<size_t>(piece.track)];
}

template <typename T>
bool arrayHolds(const std::vector<T>& records, const T* pointer)
{
    return !records.empty() && pointer >= records.data() && pointer < records.data() + records.size();
}

// Halfway between two points; the fields without a meaning for a made-up point read as none.
TrackPoint insertedMidpoint(const TrackPoint& a, const TrackPoint& b, uint8_t zone)
{
    TrackPoint mid{};
    mid.easting = (a.easting + b.easting) / 2;
    mid.northing = (a.northing + b.northing) / 2;
    mid.lat = (a.lat + b.lat) / 2;
    mid.lon = (a.lon + b.lon) / 2;
    mid.ele = (a.ele + b.ele) / 2;
    mid.time = a.time + (b.time - a.time) / 2;
    mid.zone = zone;
    mid.hr = kNoHeartRateAlt;
    mid.cad = kNoCadence;
    mid.temp = kNoTemperature;
    mid.power = kNoPower;
    return mid;
}

void reshowMergedTrack()
{
    joinPickedTracks();
    raise(EventId::requestPopup, kMergeMenu, std::string(), std::string(), int32_t{-1}, int32_t{-1});
    sendTrackProfile(workTrack.list, "Merged Track");
    Paint(0);
}

bool restoreFlaggedDeleted(TrackPoint& p)
{
    if (!p.isDeleted())
        return false;
    p.easting = -p.easting;
    p.northing = -p.northing;
    return true;
}

bool undoDeletions()
{
    if (!selection.undoAvailable)
        return false;
    bool any = false;
    for (Layer& layer : layers) {
        bool restored = false;
        for (Track& track : layer.tracks)
            for (TrackPoint& p : track.list.points)
                restored |= restoreFlaggedDeleted(p);
        for (Waypoint& waypoint : layer.waypoints)
            restored |= restoreFlaggedDeleted(waypoint.position);
        if (restored) {
            layer.modified = 1;
            refreshLayer(layer);
            any = true;
        }
    }
    return any;
}

// A moved position is put back only where it still holds what the move left there: an insert
// or a purge since then shifts indices, and another point must not be moved instead.
bool undoMove()
{
    bool restored = false;
    const size_t count = std::min({edits.movedAddresses.size(), edits.movedFrom.size(), edits.movedTo.size()});
    for (size_t i = 0; i < count; ++i) {
        TrackPoint* p = pointAt(edits.movedAddresses[i]);
        if (!p)
            continue;
        const TrackPoint& movedTo = edits.movedTo[i];
        if (p->easting != movedTo.easting || p->northing != movedTo.northing)
            continue;
        *p = edits.movedFrom[i];
        restored = true;
        // The layers' selected flags are no record of the move: the Ctrl key that comes with the
        // undo's Ctrl+Z clears them on its way into the pan mode.
        if (Layer* layer = layerWithId(edits.movedAddresses[i].layerId))
            layer->selected = 1;
    }
    return restored;
}

bool undoSplit()
{
    EngineGuard lock(sceneLock);
    Layer* layer = layerWithId(edits.splitLayerId);
    if (!layer || layer->tracks.size() != edits.splitSavedTracks.size() + 1)
        return false;
    layer->tracks = std::move(edits.splitSavedTracks);
    edits.splitSavedTracks.clear();
    layer->selected = 1;
    selection.numSelected = 0;
    computeLayerBounds(*layer);
    return true;
}

// Both saves answer the writer's result when the file could not be written, where every other
// merge operation answers 0: the host must be able to tell the user that the drawn or recorded
// track is not on disk, or the user would close the program believing it saved.
int saveWorkTrack(const std::string& filename)
{
    if (findLayerByPath(filename.c_str()) >= 0) {
        removeLayer(filename);
        updateShadeScale();
    }
    {
        EngineGuard lock(sceneLock);
        Layer layer;
        initLayer(layer);
        Track track = std::move(workTrack);
        workTrack = Track{};
        initTrack(workTrack);
        for (TrackPoint& p : track.list.points)
            if (p.ele == kElevationVoid || p.ele == kElevationDownloading)
                p.ele = kNoElevation;
        track.list.selected = 0;
        layer.tracks.push_back(std::move(track));
        layer.path = filename;
        computeLayerBounds(layer);
        layers.push_back(std::move(layer));
        workingTracks.numPickedTracks = 0;
        edits.workTrackCapacity = 1;
        edits.workTrackPos = 0;
        selection.numSelected = 0;
    }
    const int16_t written = writeLayerFile(filename, "");
    const int index = findLayerByPath(filename.c_str());
    if (index >= 0) {
        Layer& saved = layers[static_cast<size_t>(index)];
        // Not on disk: listed as unsaved, so that the drawing is asked about before the program
        // ends.
        if (written < 0)
            saved.modified = 1;
        refreshLayer(saved);
    }
    Paint(0);
    return written < 0 ? written : 0;
}

// The file written holds every altitude the fixes brought: the loaded track has elevations
// exactly when that file, read again, would have them.
void markSavedElevations(PointList& list)
{
    list.hasEle =
        std::any_of(list.points.begin(), list.points.end(), [](const TrackPoint& p) { return p.ele != kNoElevation; })
        ? 1
        : 0;
}

// A live track that could not be written stays listed as unsaved, so that the user is asked about
// it before the program ends, as a drawing or a merged file is.
void keepUnwrittenLiveTrack(const std::string& filename)
{
    EngineGuard lock(sceneLock);
    const int index = findLayerByPath(filename.c_str());
    if (index >= 0)
        layers[static_cast<size_t>(index)].modified = 1;
}

// Points recorded since the live track last began: none before the first fix, and none after a
// clear until the next fix (the cleared points stay in the array until then).
bool liveTrackRecorded() { return liveState.liveTrackRecording && !liveTrack.list.points.empty(); }

// A file this run has not written (the live track of an earlier run) is kept in the backup folder
// before the save replaces it. False, with the reason noted for the host, when no copy could be
// made: the file is then left as it is.
bool keptBeforeReplacing(const std::string& filename)
{
    std::string reason;
    if (backUpUnlessWrittenThisRun(filename, &reason))
        return true;
    port::noteSaveFailure("no copy of the file could be kept in \"" + damagedFileBackupFolder(filename) + "\"" +
        (reason.empty() ? std::string() : ": " + reason));
    return false;
}

// The points recorded so far, taken under the live track's lock, which the receiver's thread
// needs for every fix; nothing when none was recorded.
std::optional<Track> recordedLiveTrack()
{
    EngineGuard liveLock(liveTrackLock);
    if (!liveTrackRecorded())
        return std::nullopt;
    return liveTrack;
}

// The save works on a copy of the live track, so that fixes keep coming while a question about
// the file is open or the file is written.
int saveLiveTrack(const std::string& filename)
{
    std::optional<Track> recorded = recordedLiveTrack();
    if (!recorded)
        return kNothingRecorded;
    if (!keptBeforeReplacing(filename))
        return kFailed;
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(filename.c_str());
        if (index < 0) {
            Layer layer;
            initLayer(layer);
            layer.path = filename;
            layers.push_back(std::move(layer));
            index = static_cast<int>(layers.size()) - 1;
        }
        Layer& layer = layers[static_cast<size_t>(index)];
        if (layer.tracks.empty() || layer.tracks.front().list.points.empty()) {
            recorded->list.selected = 0;
            if (layer.tracks.empty())
                layer.tracks.push_back(std::move(*recorded));
            else
                layer.tracks.front() = std::move(*recorded);
        } else {
            layer.tracks.front().list.points = std::move(recorded->list.points);
            layer.tracks.front().list.hasTime = recorded->list.hasTime;
        }
        markSavedElevations(layer.tracks.front().list);
        computeLayerBounds(layer);
    }
    const int16_t written = writeLayerFile(filename, "");
    if (written < 0)
        keepUnwrittenLiveTrack(filename);
    if (const int index = findLayerByPath(filename.c_str()); index >= 0)
        refreshLayer(layers[static_cast<size_t>(index)]);
    Paint(0);
    return written < 0 ? written : 0;
}

} // namespace

void resetEdits()
{
    edits = EditState{};
    workTrack = Track{};
    initTrack(workTrack);
    workingTracks.numPickedTracks = 0;
}

std::optional<PointAddress> locatePoint(const TrackPoint* point)
{
    if (!point)
        return std::nullopt;
    for (const Layer& layer : layers) {
        for (size_t t = 0; t < layer.tracks.size(); ++t) {
            const std::vector<TrackPoint>& points = layer.tracks[t].list.points;
            if (arrayHolds(points, point))
                return PointAddress{layer.id, static_cast<int32_t>(t), static_cast<int32_t>(point - points.data())};
        }
        for (size_t w = 0; w < layer.waypoints.size(); ++w)
            if (&layer.waypoints[w].position == point)
                return PointAddress{layer.id, -1, static_cast<int32_t>(w)};
    }
    return std::nullopt;
}

TrackPoint* pointAt(const PointAddress& address)
{
    Layer* layer = layerWithId(address.layerId);
    if (!layer || address.point < 0)
        return nullptr;
    if (address.track < 0)
        return address.point < layer->numWaypoints() ? &layer->waypoints[static_cast<size_t>(address.point)].position
                                                     : nullptr;
    if (address.track >= layer->numTracks())
        return nullptr;
    std::vector<TrackPoint>& points = layer->tracks[static_cast<size_t>(address.track)].list.points;
    return address.point < static_cast<int32_t>(points.size()) ? &points[static_cast<size_t>(address.point)] : nullptr;
}

int deleteSelectedPoints()
{
    selection.undoAvailable = false;
    const int32_t count =
        std::min<int32_t>(selection.numSelected, static_cast<int32_t>(selection.selectedPoints.size()));
    // A user map's calibration points place the map image: a deletion flag would move it.
    const bool calibration =
        selection.selectionKind == kCalibrationPointSelection || selection.selectionKind == kUserMapSelection;
    for (int32_t i = 0; i < count && !calibration; ++i) {
        TrackPoint* p = selection.selectedPoints[static_cast<size_t>(i)];
        if (!p)
            continue;
        p->easting = -p->easting;
        p->northing = -p->northing;
        selection.undoAvailable = true;
    }
    if (selection.numSelected > 0) {
        selection.numSelected = 0;
        refreshEditedLayers();
    }
    if (paintInputs.mouseMode == kBoxSelectMode)
        setMouseCursor(kBoxSelectCursor);
    edits.undoKind = kUndoDelete;
    return Paint(0);
}

int insertPointsAtSelection()
{
    if (selection.numSelected != 1 || selection.selectionKind != kTrackPointSelection)
        return Paint(0);
    const int layerIndex = selection.selectedLayerIndex, trackIndex = selection.selectedTrackIndex;
    if (layerIndex < 0 || layerIndex >= static_cast<int>(layers.size()) || trackIndex < 0 ||
        trackIndex >= layers[static_cast<size_t>(layerIndex)].numTracks())
        return Paint(0);
    {
        EngineGuard lock(sceneLock);
        std::vector<TrackPoint>& points =
            layers[static_cast<size_t>(layerIndex)].tracks[static_cast<size_t>(trackIndex)].list.points;
        const int n = static_cast<int>(points.size());
        const int s = selection.selectedPointIndex;
        if (s < 0 || s >= n)
            return Paint(0);
        std::vector<TrackPoint> out;
        out.reserve(static_cast<size_t>(n) + 2);
        int c = -1;
        for (int i = 0; i < s; ++i) {
            out.push_back(points[static_cast<size_t>(i)]);
            if (points[static_cast<size_t>(i)].isWalked())
                c = i;
        }
        const TrackPoint& selected = points[static_cast<size_t>(s)];
        if (c >= 0)
            out.push_back(
                insertedMidpoint(points[static_cast<size_t>(c)], selected, points[static_cast<size_t>(c)].zone));
        out.push_back(selected);
        int k = s + 1;
        while (k < n && !points[static_cast<size_t>(k)].isWalked())
            ++k;
        if (k < n) {
            out.push_back(
                insertedMidpoint(selected, points[static_cast<size_t>(k)], points[static_cast<size_t>(k)].zone));
            out.insert(out.end(), points.begin() + k, points.end());
        }
        points = std::move(out);
        selection.numSelected = 0;
    }
    refreshEditedLayers();
    return Paint(0);
}

void joinPickedTracks()
{
    EngineGuard lock(sceneLock);
    const size_t picked =
        std::min(static_cast<size_t>(std::max(workingTracks.numPickedTracks, 0)), edits.pickedTracks.size());
    size_t total = 0;
    for (size_t i = 0; i < picked; ++i)
        if (const Track* track = pieceTrack(edits.pickedTracks[i]))
            total += track->list.points.size();
    PointList& list = workTrack.list;
    list = PointList{};
    list.color = defaultColors[0];
    list.width = 3;
    list.alpha = 200;
    workTrack.isRoute = 0;
    list.points.reserve(total);
    for (size_t i = 0; i < picked; ++i) {
        const Track* track = pieceTrack(edits.pickedTracks[i]);
        if (!track)
            continue;
        const bool reversed = i < edits.pickedReversed.size() && edits.pickedReversed[i];
        appendTrackPoints(list, track->list, reversed ? AppendedPoints::Reversed : AppendedPoints::Continue);
    }
    edits.workTrackCapacity = static_cast<int32_t>(total);
    edits.workTrackPos = 0;
    list.selected = 1;
}

void growWorkTrack(bool withRubberBand)
{
    if (edits.workTrackPos > edits.workTrackCapacity - 5) {
        edits.workTrackCapacity = std::max(edits.workTrackCapacity * 2, edits.workTrackPos + 5);
        EngineGuard lock(sceneLock);
        workTrack.list.points.reserve(static_cast<size_t>(edits.workTrackCapacity));
    }
    workTrack.list.points.resize(static_cast<size_t>(edits.workTrackPos) + (withRubberBand ? 1 : 0));
}

void sendTrackProfile(const PointList& list, const std::string& name) { sendProfile(list, name); }

void offerUndoOfDeletions() { edits.undoKind = kUndoDelete; }

namespace {

// The drawing has its rubber-band point after the fixed points; the right click that ends the
// drawing drops it.
bool hasRubberBand() { return workTrack.list.count() > edits.workTrackPos; }

// The last fixed point goes, kept for undo. A rubber band stays, holding the removed point until
// the next mouse move redraws it.
void removeLastDrawnPoint()
{
    const bool rubberBand = hasRubberBand();
    edits.undoPoint = workTrack.list.points[static_cast<size_t>(edits.workTrackPos - 1)];
    --edits.workTrackPos;
    growWorkTrack(rubberBand);
    edits.undoKind = kUndoDrawnPoint;
}

// The removed point comes back as the last fixed point. A rubber band keeps where it was (it
// follows the mouse); an ended drawing stays ended, without one.
void restoreDrawnPoint()
{
    const bool rubberBand = hasRubberBand();
    const TrackPoint band = rubberBand ? workTrack.list.points[static_cast<size_t>(edits.workTrackPos)] : TrackPoint{};
    growWorkTrack(true);
    workTrack.list.points[static_cast<size_t>(edits.workTrackPos)] = edits.undoPoint;
    ++edits.workTrackPos;
    growWorkTrack(rubberBand);
    if (rubberBand)
        workTrack.list.points[static_cast<size_t>(edits.workTrackPos)] = band;
}

} // namespace

int undoLastEdit()
{
    if (edits.undoKind == kNoUndo)
        return -1;
    bool refreshEdited = false;
    switch (edits.undoKind) {
    case kUndoDelete: undoDeletions(); break;
    case kUndoClearPieces:
        workingTracks.numPickedTracks =
            std::min(edits.savedPickedCount, static_cast<int32_t>(edits.pickedTracks.size()));
        break;
    case kUndoDrawnPoint: restoreDrawnPoint(); break;
    case kUndoPieceRemoved:
        if (workingTracks.numPickedTracks < static_cast<int32_t>(edits.pickedTracks.size())) {
            ++workingTracks.numPickedTracks;
            reshowMergedTrack();
        }
        break;
    case kUndoMove: refreshEdited = undoMove(); break;
    case kUndoSplit: refreshEdited = undoSplit(); break;
    case kUndoFileChange: undoFileChange(); break;
    default: break;
    }
    edits.undoKind = kNoUndo;
    // A file change's kept points are no use once the record is empty.
    edits.fileChange = FileChangeRecord{};
    if (refreshEdited)
        refreshEditedLayers();
    Paint(0);
    return 0;
}

int applyMergeFunction(int16_t typ, const std::string& filename)
{
    switch (typ) {
    case 0:
        if (paintInputs.mouseMode != kMergeMode || workingTracks.numPickedTracks <= 0 ||
            workingTracks.numPickedTracks > static_cast<int32_t>(edits.pickedReversed.size()))
            return 0;
        edits.pickedReversed[static_cast<size_t>(workingTracks.numPickedTracks - 1)] ^= 1;
        reshowMergedTrack();
        return 0;
    case 1:
        if (paintInputs.mouseMode == kMergeMode && workingTracks.numPickedTracks > 0) {
            --workingTracks.numPickedTracks;
            edits.undoKind = kUndoPieceRemoved;
            reshowMergedTrack();
        } else if (paintInputs.mouseMode == kDrawMode && edits.workTrackPos > 0) {
            removeLastDrawnPoint();
            Paint(0);
        }
        return 0;
    case 2:
        edits.savedPickedCount = workingTracks.numPickedTracks;
        edits.undoKind = kUndoClearPieces;
        workingTracks.numPickedTracks = 0;
        Paint(0);
        return 0;
    case 3: return saveWorkTrack(filename);
    case 4: return saveLiveTrack(filename);
    case 5:
        liveState.liveTrackRecording = 0;
        Paint(0);
        return 0;
    default: return 0;
    }
}

} // namespace terrakit
