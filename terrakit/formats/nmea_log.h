#pragma once
// Track logs of NMEA sentences and Magellan's track and waypoint files: ".log" and ".upt" read by
// one reader; ".upt" written with the layer's waypoints, ".log" with its first track.
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// At most one track (from GGA, RMC and PMGNTRK sentences of any talker) and any number of
// waypoints (PMGNWPL). kOk when a track point or a waypoint was read, kFailed otherwise.
int readTrack_LOG(const std::string& path, Layer& layer);
// The same for text in memory; path becomes the layer's path.
int readLogDocument(std::string_view text, const std::string& path, Layer& layer);

// kOk, or kFailed when the file cannot be created or written.
int writeWaypoints_UPT(const Layer& layer, const std::string& path);
// kNoTrackToWrite when the layer has no track, kFailed on a file error, kOk otherwise.
inline constexpr int kNoTrackToWrite = -2;
int writeTrack_LOG(const Layer& layer, const std::string& path);

// A point of a track as a Magellan track sentence, without its checksum: position, elevation,
// time of day to the hundredth, the track's name (else the layer's) and the date; time and date
// empty for a point without a time. The ".log" file and the upload to a unit both send these.
std::string magellanTrackSentence(const Layer& layer, const Track& track, const TrackPoint& p);

} // namespace terrakit
