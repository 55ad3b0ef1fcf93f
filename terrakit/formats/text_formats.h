#pragma once
// The plain-text formats: ".txt" (UTM point lists in sections, or latitude and longitude lines;
// a ".txt" of NMEA sentences goes to the log reader), ".txf" (one point a line, tracks told
// apart by a quoted name) and ".mxf" (waypoints, one a line).
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

inline constexpr int kEmptyTextFile = -2;
inline constexpr int kNothingInTextFile = -3;

// ".txt": the log reader when a GGA sentence comes before any "BEGIN" line, else readTrack_TXT.
int readTextFile(const std::string& path, Layer& layer);
int readTextDocument(std::string_view text, const std::string& path, Layer& layer);
// kOk; kFailed (no file); kEmptyTextFile; kNothingInTextFile when the result is a single track
// without points.
int readTrack_TXT(const std::string& path, Layer& layer);
int readTxtDocument(std::string_view text, const std::string& path, Layer& layer);
int writeTrack_TXT(const std::string& path, const Layer& layer);

// kOk; kFailed; kNothingInTextFile when no point was read.
int readTrack_TXF(const std::string& path, Layer& layer);
int readTxfDocument(std::string_view text, const std::string& path, Layer& layer);
int writeTrack_TXF(const std::string& path, const Layer& layer);

// kOk; kFailed; kNothingInTextFile when no waypoint was read.
int readWaypoints_MXF(const std::string& path, Layer& layer);
int readMxfDocument(std::string_view text, const std::string& path, Layer& layer);
int writeWaypoints_MXF(const std::string& path, const Layer& layer);

} // namespace terrakit
