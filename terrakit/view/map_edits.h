#pragma once
// The edits made on the map: the points saved while a selection moves, the work track that
// drawing and the merge tool build, deleting and inserting points, and the one-level undo.
//
// UI thread only. Whatever replaces a point array (insert, join, split, undo of a split, the
// merge tool's saves) does so under sceneLock, which Paint holds while it draws.
//
// The undo record and the merge pieces name layers by id and tracks and points by index, never
// by pointer: a layer closed or a list purged since makes them miss instead of touching freed
// or moved data.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// What the last undoable edit was; undoLastEdit reverses it once.
enum UndoKind : int32_t {
    kNoUndo = -1,
    kUndoDelete = 1,
    kUndoClearPieces = 3,
    kUndoDrawnPoint = 4,
    kUndoPieceRemoved = 5,
    kUndoMove = 6,
    kUndoSplit = 7,
    kUndoFileChange = 8,
};

// Selection kinds beside those of selection.h: a photo waypoint, a user map's calibration point
// and a whole user map (its three calibration points).
inline constexpr int16_t kPhotoSelection = 3;
inline constexpr int16_t kCalibrationPointSelection = 4;
inline constexpr int16_t kUserMapSelection = 5;

// Where a point lives: a track point (track >= 0) or a waypoint's position (track -1).
struct PointAddress {
    int32_t layerId = 0;
    int32_t track = -1;
    int32_t point = -1;
};

struct PickedPiece {
    int32_t layerId = 0;
    int32_t track = -1;
};

// Kind 8 (file_change_undo.h): a file whose every track a tool changed at once.
struct FileChangeRecord {
    int32_t layerId = 0;
    // Its tracks' point lists before the change, and a fingerprint of each list the change left.
    std::vector<PointList> before;
    std::vector<size_t> leftBehind;
    // The file's time and date before the change.
    int64_t time = 0;
    std::string date;
};

struct EditState {
    // The selected positions as they were when the press started a move.
    std::vector<TrackPoint> savedPoints;
    int32_t numSavedPoints = 0;

    // The work track (records.h workTrack): drawn points up to workTrackPos, then the rubber-band
    // point that follows the mouse; or the merge pieces end to end.
    int32_t workTrackCapacity = 0;
    int32_t workTrackPos = 0;
    bool skipRubberBand = false;
    std::vector<PickedPiece> pickedTracks;
    std::vector<uint8_t> pickedReversed;

    int32_t undoKind = kNoUndo;
    int32_t savedPickedCount = 0;
    TrackPoint undoPoint{};
    // Kind 6: where each moved position lives and where it was.
    std::vector<PointAddress> movedAddresses;
    std::vector<TrackPoint> movedFrom, movedTo;
    // Kind 7: the split layer and its tracks before the split.
    int32_t splitLayerId = 0;
    std::vector<Track> splitSavedTracks;
    FileChangeRecord fileChange;
};

extern EditState edits;

// Every field at its start value; the work track emptied.
void resetEdits();

// The address of a position inside layers, if it is one.
std::optional<PointAddress> locatePoint(const TrackPoint* point);
TrackPoint* pointAt(const PointAddress& address);

// Flags the selected positions deleted (undo restores them); answers the repaint's result.
int deleteSelectedPoints();
// With exactly one track point selected, puts a point halfway to each live neighbour beside it
// (one at an end of the track); answers the repaint's result.
int insertPointsAtSelection();
// Rebuilds the work track from the picked pieces in pick order, reversed ones backwards.
void joinPickedTracks();
// Reverses the last undoable edit once: 0, or -1 when there is none.
int undoLastEdit();
// An edit outside the map (a simplification, a point deleted by the host) flagged positions
// deleted: the next undo turns them back.
void offerUndoOfDeletions();
// The merge and draw menus' operations (0 reverse, 1 remove, 2 clear, 3 save the work track,
// 4 save the live track, 5 stop recording): 0, or a negative write result of 3 or 4.
int applyMergeFunction(int16_t typ, const std::string& filename);

// The work track's point count becomes workTrackPos + 1 (the rubber-band point last), or
// workTrackPos without the rubber band; the capacity doubles when few places are left.
void growWorkTrack(bool withRubberBand);
// The track the profile and the merge picks show, under the name the host lists it by.
void sendTrackProfile(const PointList& list, const std::string& name);

} // namespace terrakit
