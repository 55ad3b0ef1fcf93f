#include "terrakit/formats/gpx_waypoints.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/port/huge_pages.h"

#include "terrakit/formats/gpx_piece_blocks.h"
#include "terrakit/formats/read_failure.h"

namespace terrakit {
namespace {

#ifdef MW_TEST_HOOKS
std::atomic<size_t> waypointRunsReadInPieces{0};
#endif

// Walks the tags after the current one up to the closing tag, handing each other tag to visit; a
// self-closing start tag has nothing to walk. kFailed as soon as visit fails.
template <typename Visit>
int walkWaypointTags(XmlScanner& x, std::string_view closing, Visit&& visit)
{
    if (x.isSelfClosing())
        return kOk;
    while (x.nextTag()) {
        if (x.is(closing))
            return kOk;
        if (visit() < 0)
            return kFailed;
    }
    return kOk;
}

// The element's text, valid until the scanner moves on.
std::string_view waypointText(XmlScanner& x) { return x.isSelfClosing() ? std::string_view() : x.readElementText(); }

// GPX 1.1's link: the address in its href, the text of its text element.
int readWaypointLink(XmlScanner& x, Waypoint& w)
{
    if (x.parseAttributes() < 0)
        return kFailed;
    w.url = x.getAttributeHref();
    return walkWaypointTags(x, "/link", [&] {
        if (x.is("text"))
            w.urlname = waypointText(x);
        return kOk;
    });
}

} // namespace

int readGpxWaypointFields(XmlScanner& x, Waypoint& w, size_t index)
{
    w.position.lat = x.getAttributeNumber("lat");
    w.position.lon = x.getAttributeNumber("lon");
    setUtmFromLatLon(w.position);
    w.name = std::to_string(index);
    return walkWaypointTags(x, "/wpt", [&] {
        if (x.is("name"))
            w.name = waypointText(x);
        else if (x.is("desc"))
            w.desc = waypointText(x);
        else if (x.is("cmt"))
            w.cmt = waypointText(x);
        else if (x.is("url"))
            w.url = waypointText(x);
        else if (x.is("urlname"))
            w.urlname = waypointText(x);
        else if (x.is("link"))
            return readWaypointLink(x, w);
        else if (x.is("type"))
            w.type = waypointText(x);
        else if (x.is("sym"))
            w.symbol = waypointText(x);
        else if (x.is("ele")) {
            double ele = 0;
            if (!x.isSelfClosing() && x.readDouble(ele))
                w.position.ele = static_cast<float>(ele);
        } else if (x.is("time"))
            w.position.time = x.readIsoTime(w.position.fraction);
        return kOk;
    });
}

// One stretch of the run, [start, end) of the document, read on a thread of its own into the
// slots counted for it. The last piece runs to the first tag after the waypoints.
struct GpxWaypointRun::Piece {
    size_t start = 0;
    size_t end = 0;
    bool last = false;
    Waypoint* slots = nullptr;
    size_t count = 0;
    size_t firstIndex = 0; // the place of its first waypoint in the layer
    int32_t firstId = 0;
    // What reading it found: read is false when the piece cannot be settled apart from the text
    // around it (the one-thread walk then reads every waypoint).
    bool read = false;
    size_t filled = 0;
    size_t after = 0; // the cursor after its last waypoint

    // Reads the waypoints as the one-thread walk would from the first: true when the walk reaches
    // exactly the piece's end with as many waypoints as counted or, in the last piece, a tag
    // other than a waypoint's after no more than were counted.
    bool readTags(XmlScanner& x, const Waypoint& blank)
    {
        while (x.nextTag()) {
            const size_t at = x.tagOffset();
            if (at >= end)
                return at == end && filled == count;
            if (x.elementName().starts_with('!')) // a comment, which the walk passes over too
                continue;
            if (!x.is("wpt"))
                return last && filled > 0;
            if (filled == count || x.parseAttributes() < 0)
                return false;
            Waypoint& w = slots[filled];
            w = blank;
            w.id = firstId + static_cast<int32_t>(filled);
            if (readGpxWaypointFields(x, w, firstIndex + filled) < 0)
                return false;
            ++filled;
            after = x.cursor();
        }
        return false;
    }
};

bool GpxWaypointRun::readAhead()
{
    const size_t start = x_.tagOffset();
    const size_t length = x_.document().size();
    std::vector<XmlScanner::TagMark> marks;
    size_t total = 0;
    if (pieces_.pieceBytes == 0) {
        total = 1 + x_.countTagsUntil("wpt", "/gpx");
    } else {
        bool closed = false;
        total = x_.countTagsBetween(start, length, "wpt", "/gpx", {}, pieces_.pieceBytes, marks, closed);
        x_.handBack(start, length);
    }
    port::reserveInHugePages(waypoints_, waypoints_.size() + std::max<size_t>(total, 1));
    const size_t used = waypoints_.size() * sizeof(Waypoint);
    pagesAhead_.emplace(
        reinterpret_cast<const char*>(waypoints_.data()) + used, waypoints_.capacity() * sizeof(Waypoint) - used);
    return marks.size() >= 2 && readInPieces(marks, total);
}

std::vector<GpxWaypointRun::Piece> GpxWaypointRun::piecesOf(
    const std::vector<XmlScanner::TagMark>& marks, size_t total) const
{
    std::vector<Piece> pieces(marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        Piece& piece = pieces[i];
        piece.last = i + 1 == marks.size();
        piece.start = marks[i].offset;
        piece.end = piece.last ? x_.document().size() : marks[i + 1].offset;
        piece.count = (piece.last ? total : marks[i + 1].before) - marks[i].before;
        piece.firstIndex = waypoints_.size() + marks[i].before;
    }
    return pieces;
}

bool GpxWaypointRun::readInPieces(const std::vector<XmlScanner::TagMark>& marks, size_t total)
{
    std::vector<Piece> pieces = piecesOf(marks, total);
    const size_t first = waypoints_.size();
    for (size_t i = 0; i < total; ++i)
        noteReaderAllocation();
    waypoints_.resize(first + total);
    const int32_t firstId = nextWaypointId.fetch_add(static_cast<int32_t>(total));
    for (Piece& piece : pieces) {
        piece.slots = waypoints_.data() + (piece.firstIndex - first);
        piece.firstId = firstId + static_cast<int32_t>(piece.firstIndex - first);
    }
    Waypoint blank;
    initWaypoint(blank);
    GpxPieceBlocks blocks(pieces);
    const std::vector<char> done = runReadParts(pieces.size(), readerThreads(pieces_.threads), [&](size_t i) {
        readPiece(pieces[i], blank);
        blocks.pieceDone(x_, i);
    });
    for (size_t i = 0; i < pieces.size(); ++i)
        pieces[i].read = pieces[i].read && done[i];
    if (!std::all_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.read; })) {
        // Back on the first waypoint's tag, for the one-thread walk.
        waypoints_.resize(first);
        x_.setCursor(pieces.front().start);
        x_.nextTag();
        x_.parseAttributes();
        return false;
    }
    const Piece& last = pieces.back();
    waypoints_.resize(first + total - (last.count - last.filled));
    x_.setCursor(last.after);
#ifdef MW_TEST_HOOKS
    ++waypointRunsReadInPieces;
#endif
    return true;
}

void GpxWaypointRun::readPiece(Piece& piece, const Waypoint& blank) const
{
    XmlScanner x;
    x.borrowDocument(x_, piece.start);
    piece.read = piece.readTags(x, blank);
}

#ifdef MW_TEST_HOOKS
size_t test_hooks::gpxWaypointRunsReadInPieces() { return waypointRunsReadInPieces.load(); }
#endif

} // namespace terrakit
