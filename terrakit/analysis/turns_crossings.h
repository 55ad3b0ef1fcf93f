#pragma once
// Sharp turns and self-crossings of a track: the points where a track spikes out and back, and
// the points of segments that cross a nearby segment of the same track. The overlay draws them
// while the display is on and searches again before each frame, so the marks follow edits.
//
// The marks never touch the points: a point's recorded values (its temperature above all) may be
// saved with the file later, so the marks live beside the points.
#include <cstdint>
#include <string>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

inline constexpr uint8_t kNoTurnMark = 0;
inline constexpr uint8_t kSharpTurnMark = 1;
inline constexpr uint8_t kSelfCrossingMark = 2;

// One mark per point of the list (kNoTurnMark, kSharpTurnMark or kSelfCrossingMark); all none
// when no point is usable.
std::vector<uint8_t> markTurnsAndCrossings(const std::vector<TrackPoint>& points);

// Marks every track of the loaded file with this path and lists the marked points of all its
// tracks in selection.crossings, their marks in selection.crossingMarks. 0, or -1 (the list left
// as it was) when no loaded file has the path. Takes sceneLock.
int flagTurnsAndCrossings(const std::string& layerPath);

} // namespace terrakit
