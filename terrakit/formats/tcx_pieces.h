#pragma once
// A long TCX activity or course read in pieces side by side. A point without a coordinate of its
// own takes the last one read before it, and a segment starts where a track closed after points:
// each piece reads its points as if nothing came before it, and a pass in document order then
// hands each piece the coordinates and the open segment the pieces before it left.
#include <string_view>

#include "terrakit/formats/tcx_reader.h"
#include "terrakit/formats/tcx_track_walk.h"
#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/records.h"

namespace terrakit {

// Reads the points of the activity or course whose start tag is current, up to its closing tag
// (closing: "/Activity"), into list, when its text is long enough to share and every piece reads
// exactly as the one walk over it would; walk's coordinates are then the last ones read and the
// scanner's cursor is after the closing tag. False, with list and the cursor as they were, when
// it is read on one thread instead.
bool readCrsTrackInPieces(
    XmlScanner& x, std::string_view closing, PointList& list, CrsTrackWalk& walk, const TcxPieces& pieces);

} // namespace terrakit
