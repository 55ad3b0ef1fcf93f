#pragma once
// The track points of a TCX activity or course, read tag by tag from a scanner's cursor: by the
// reader as it walks the whole document, or on a thread of its own for one piece of a long
// activity, which must not walk past the piece's end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/records.h"

namespace terrakit {

class CrsTrackWalk {
public:
    static constexpr size_t kNoLimit = SIZE_MAX;
    static constexpr size_t kNone = SIZE_MAX;

    // limit: the offset no tag of a point may reach. countAllocations: whether each point
    // appended counts as one of the reader's allocations (a piece's points are counted when
    // they join the track, on the reading thread).
    CrsTrackWalk(XmlScanner& scanner, size_t limit = kNoLimit, bool countAllocations = true)
        : x_(scanner), limit_(limit), countAllocations_(countAllocations)
    {
    }

    // Reads the point whose start tag is current into list: a point without a position (a
    // pause marker) or whose position lacks a coordinate is dropped.
    void readTrackPoint(PointList& list, bool& segmentPending);

    // The same into p, a point without samples, which becomes the point at index of the points
    // kept: true when it is kept; flags notes the samples met.
    bool readTrackPointInto(TrackPoint& p, size_t index, PointList& flags, bool& segmentPending);

    // Walks the tags after the current one up to closing, handing each to visit; a self-closing
    // start tag has nothing to walk. Stops, marking the walk overrun, at a tag on the limit.
    template <size_t N, typename Visit>
    void walkUntil(const char (&closing)[N], Visit&& visit)
    {
        if (x_.isSelfClosing())
            return;
        while (!overran_ && x_.nextTag() && !x_.is(closing)) {
            if (x_.tagOffset() >= limit_) {
                overran_ = true;
                return;
            }
            visit();
        }
    }

    bool overran() const { return overran_; }

    // The last coordinates read: a course point without its own takes them.
    double lat = 0;
    double lon = 0;
    // Where in the list this walk first read a latitude (longitude), in a point kept there or
    // dropped before it: from there on lat (lon) is the walk's own. kNone when no tag gave one.
    size_t latReadFrom = kNone;
    size_t lonReadFrom = kNone;

private:
    void readPointValue(PointList& list, TrackPoint& p, bool& positionSeen);
    // True when the position gave both coordinates.
    bool readPosition();
    long long integer();

    XmlScanner& x_;
    size_t limit_;
    bool countAllocations_;
    bool overran_ = false;
    bool latRead_ = false;
    bool lonRead_ = false;
};

} // namespace terrakit
