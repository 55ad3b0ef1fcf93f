#pragma once
// The waypoints of a GPX file: each read where the walk over the file meets it, and a long run of
// them read in pieces side by side, each piece exactly as the one-thread walk reads it, into room
// counted ahead for all of them.
#include <cstddef>
#include <optional>
#include <vector>

#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/reader_kit.h"
#include "terrakit/model/records.h"

namespace terrakit {

// Reads the waypoint whose start tag, with its attributes parsed, is the scanner's current tag,
// up to its closing tag; index is its place in the layer, which names a waypoint without a name.
// kFailed when a tag inside cannot be parsed.
int readGpxWaypointFields(XmlScanner& x, Waypoint& w, size_t index);

class GpxWaypointRun {
public:
    GpxWaypointRun(XmlScanner& x, std::vector<Waypoint>& waypoints, const GpxPieces& pieces)
        : x_(x), waypoints_(waypoints), pieces_(pieces)
    {
    }

    // At the file's first waypoint (the current tag, its attributes parsed): room for every
    // waypoint from here to the end, so that a file of a million is allocated once and never
    // copied into an array twice its size. True when the run of waypoints from here was read in
    // pieces, the cursor then after its last one; false, the cursor still on this waypoint's tag,
    // when the walk is to read them one by one.
    bool readAhead();

private:
    struct Piece;

    std::vector<Piece> piecesOf(const std::vector<XmlScanner::TagMark>& marks, size_t total) const;
    bool readInPieces(const std::vector<XmlScanner::TagMark>& marks, size_t total);
    void readPiece(Piece& piece, const Waypoint& blank) const;

    XmlScanner& x_;
    std::vector<Waypoint>& waypoints_;
    const GpxPieces& pieces_;
    std::optional<PointPagesAhead> pagesAhead_; // while the waypoints are read
};

} // namespace terrakit
