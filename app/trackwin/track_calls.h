#pragma once
// The control's members on a loaded file's tracks that the room's windows send: the file's
// summary and track rows, a track's points, centring the map on a row, a track to edit or delete,
// and the spline, simplify and split commands. Each member is sent from here alone.
#include <cstdint>
#include <string>

namespace mapwright {

// What getLayerProps sends back: the file's summary (returnLayerProp) before its track rows
// (returnTracks), or the track rows alone.
enum class LayerRows : int16_t { SummaryAndTracks = 0, TracksOnly = 1 };
void RequestLayerRows(const std::string& path, LayerRows rows);

// The track number that stands for the file's waypoints.
inline constexpr int32_t kFileWaypoints = -1;
// Asks for the point rows of a track (counted from 0), or the waypoint rows (kFileWaypoints).
void RequestTrackRows(const std::string& path, int32_t track);

// The point number that stands for the whole track.
inline constexpr int32_t kWholeTrack = -255;
// Centres the map on a track's point (kWholeTrack: the whole track), or on a waypoint with the
// track kFileWaypoints.
void CentreMapOnPoint(const std::string& path, int32_t track, int32_t point);

// Asks for a track's properties (returnTrackProp).
void RequestTrackForEditing(const std::string& path, int32_t track);
// Deletes a track: the control takes it as an edit request under the bitwise complement of its
// number.
void DeleteTrack(const std::string& path, int32_t track);

// The doSpline commands.
enum class SplineCommand : int16_t {
    UniformPreview = 0,
    NonuniformPreview = 1,
    Commit = 2,
    // Throws the preview away and stops a simplification under way.
    Discard = 3,
    SimplifyPreview = 4,
    Split = 5,
    ClearPreview = 6,
};
// A command on one track with its point count (or piece size) and strength; the engine's answer.
double SendSplineCommand(const std::string& path, int32_t track, SplineCommand command, int32_t count, double strength);

} // namespace mapwright
