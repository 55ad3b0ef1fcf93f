#include "terrakit/formats/tcx_pieces.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "terrakit/formats/gpx_piece_blocks.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/model/reader_kit.h"
#include "terrakit/model/track_append.h"

namespace terrakit {
namespace {

constexpr std::string_view kCrsPointStart = "<Trackpoint";
// The closing tag is looked for in rounds, each as long as all before it and shared among the
// threads, so that a short activity costs little more than its own text.
constexpr size_t kCrsFirstSearch = 64u << 10;
constexpr size_t kCrsLeastSearchPart = 1u << 20;

#ifdef MW_TEST_HOOKS
std::atomic<size_t> crsTracksInPieces{0};
#endif

// One piece of the activity's text, [start, end), read on a thread of its own straight into the
// room of the track counted for it; what it leaves to the pieces after it is gathered for the
// pass in document order.
struct CrsPiece {
    size_t start = 0;
    size_t end = 0;
    bool last = false;
    size_t room = 0;             // its start tags of points: no more points than these are kept
    TrackPoint* slots = nullptr; // where its room in the track starts
    size_t kept = 0;             // the points kept, from slots on
    PointList list;              // the samples its points hold
    bool read = false;           // the walk reached exactly end, as the one walk would
    size_t after = 0;            // the cursor after the closing tag (last piece)
    double lat = 0;              // the last coordinates read in the piece
    double lon = 0;
    size_t latReadFrom = CrsTrackWalk::kNone;
    size_t lonReadFrom = CrsTrackWalk::kNone;
    bool closedBeforeFirst = false; // a track closed before the piece's first point
    bool closedAfterLast = false;   // after its last point
    // Handed on by the pieces before it.
    double lastLat = 0;
    double lastLon = 0;
    size_t slot = 0; // where its points go in the track once the gaps are closed
};

bool endsCrsName(char c) { return c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first tag named by needle ("<Trackpoint", "</Activity") starting in [from, to).
size_t findCrsTag(std::string_view document, size_t from, size_t to, std::string_view needle)
{
    to = std::min(to, document.size());
    while (from < to) {
        const size_t reach = std::min(document.size(), to + needle.size());
        const void* hit = ::memmem(document.data() + from, reach - from, needle.data(), needle.size());
        if (!hit)
            return std::string_view::npos;
        const auto at = static_cast<size_t>(static_cast<const char*>(hit) - document.data());
        if (at >= to)
            return std::string_view::npos;
        if (at + needle.size() < document.size() && endsCrsName(document[at + needle.size()]))
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

// Where the text of the activity from `from` on seems to close: its closing tag found by text
// alone (one in a comment is found too; the pieces' walks then disagree and the activity is read
// on one thread). npos when there is none or it lies before minBytes.
size_t findCrsClosing(std::string_view document, size_t from, std::string_view needle, size_t minBytes, size_t threads)
{
    size_t searched = from;
    for (size_t round = std::max(minBytes, kCrsFirstSearch); searched < document.size(); round = searched - from) {
        const size_t to = std::min(document.size(), searched + round);
        const size_t parts = std::max<size_t>(1, std::min(threads, (to - searched) / kCrsLeastSearchPart));
        const size_t part = (to - searched + parts - 1) / parts;
        std::vector<size_t> found(parts, std::string_view::npos);
        const std::vector<char> done = runReadParts(parts, threads, [&](size_t k) {
            const size_t a = searched + k * part;
            found[k] = findCrsTag(document, a, std::min(to, a + part), needle);
        });
        for (size_t k = 0; k < parts; ++k) {
            if (!done[k])
                return std::string_view::npos;
            if (found[k] != std::string_view::npos)
                return found[k] - from >= minBytes ? found[k] : std::string_view::npos;
        }
        searched = to;
    }
    return std::string_view::npos;
}

// Pieces of about spacing bytes from start to the closing tag at closingAt, each but the first
// starting at a point's start tag.
std::vector<CrsPiece> cutCrsPieces(std::string_view document, size_t start, size_t closingAt, size_t spacing)
{
    std::vector<CrsPiece> pieces(1);
    pieces.back().start = start;
    for (size_t at = start + spacing; at < closingAt;) {
        const size_t point = findCrsTag(document, at, closingAt, kCrsPointStart);
        if (point == std::string_view::npos)
            break;
        pieces.back().end = point;
        pieces.emplace_back().start = point;
        at = point + spacing;
    }
    pieces.back().end = closingAt;
    pieces.back().last = true;
    return pieces;
}

// The start tags of points in the piece, found by text alone: no fewer than the points its walk
// keeps (a point without a position is dropped, one in a comment is counted too).
void countCrsPieceRoom(std::string_view document, CrsPiece& piece)
{
    const char* const end = document.data() + piece.end;
    size_t room = 0;
    for (const char* at = document.data() + piece.start;;) {
        const void* hit = ::memmem(at, static_cast<size_t>(end - at), kCrsPointStart.data(), kCrsPointStart.size());
        if (!hit)
            break;
        ++room;
        at = static_cast<const char*>(hit) + kCrsPointStart.size();
    }
    piece.room = room;
}

// Reads a piece's points as the one walk over the activity would from the piece's start, with
// nothing known from before it, into its room; a point past the room leaves the piece unread.
void readCrsPiece(const XmlScanner& document, std::string_view closing, CrsPiece& piece)
{
    XmlScanner x;
    x.borrowDocument(document, piece.start);
    CrsTrackWalk walk(x, piece.end, false);
    bool segmentPending = false;
    while (x.nextTag()) {
        const size_t at = x.tagOffset();
        if (at >= piece.end) {
            piece.read = at == piece.end && (!piece.last || x.is(closing));
            piece.after = x.cursor();
            break;
        }
        if (x.is(closing))
            break;
        if (x.is("/Track")) {
            if (piece.kept == 0)
                piece.closedBeforeFirst = true;
            else
                segmentPending = true;
        } else if (x.is("Trackpoint")) {
            if (piece.kept == piece.room)
                return;
            TrackPoint& slot = piece.slots[piece.kept];
            slot = noSamplePoint();
            if (walk.readTrackPointInto(slot, piece.kept, piece.list, segmentPending))
                ++piece.kept;
            if (walk.overran())
                break;
        }
    }
    piece.closedAfterLast = segmentPending;
    piece.lat = walk.lat;
    piece.lon = walk.lon;
    piece.latReadFrom = walk.latReadFrom;
    piece.lonReadFrom = walk.lonReadFrom;
    // The points from which both coordinates were read here are settled already.
    const size_t settled = std::min(piece.kept, std::max(piece.latReadFrom, piece.lonReadFrom));
    setUtmPositions(piece.slots + settled, piece.kept - settled);
}

// Hands each piece, in document order, the coordinates and the open segment the pieces before it
// left, and the place of its points in the track: the total.
size_t chainCrsPieces(std::vector<CrsPiece>& pieces, double lat, double lon)
{
    bool segmentPending = false;
    size_t total = 0;
    for (CrsPiece& piece : pieces) {
        piece.lastLat = lat;
        piece.lastLon = lon;
        if (piece.latReadFrom != CrsTrackWalk::kNone)
            lat = piece.lat;
        if (piece.lonReadFrom != CrsTrackWalk::kNone)
            lon = piece.lon;
        const bool pointsBefore = total > 0;
        piece.slot = total;
        if (piece.kept == 0) {
            segmentPending = segmentPending || (piece.closedBeforeFirst && pointsBefore);
            continue;
        }
        piece.slots[0].newSegment = segmentPending || (piece.closedBeforeFirst && pointsBefore);
        segmentPending = piece.closedAfterLast;
        total += piece.kept;
    }
    return total;
}

// The piece's first points take the coordinates handed on.
void settleCrsPiece(CrsPiece& piece)
{
    TrackPoint* points = piece.slots;
    const size_t latFrom = std::min(piece.kept, piece.latReadFrom);
    const size_t lonFrom = std::min(piece.kept, piece.lonReadFrom);
    for (size_t i = 0; i < latFrom; ++i)
        points[i].lat = piece.lastLat;
    for (size_t i = 0; i < lonFrom; ++i)
        points[i].lon = piece.lastLon;
    setUtmPositions(points, std::max(latFrom, lonFrom));
}

// Moves the pieces' points down over the room left by points dropped before them, in document
// order, so that no piece's points are overwritten before they have moved.
void closeCrsGaps(const std::vector<CrsPiece>& pieces, TrackPoint* track)
{
    for (const CrsPiece& piece : pieces)
        if (piece.slots != track + piece.slot)
            std::copy(piece.slots, piece.slots + piece.kept, track + piece.slot);
}

// Gives each piece its room in the track, one after the other.
void placeCrsRooms(std::vector<CrsPiece>& pieces, TrackPoint* track)
{
    for (CrsPiece& piece : pieces) {
        piece.slots = track;
        track += piece.room;
    }
}

} // namespace

bool readCrsTrackInPieces(
    XmlScanner& x, std::string_view closing, PointList& list, CrsTrackWalk& walk, const TcxPieces& pieces)
{
    const size_t threads = readerThreads(pieces.threads);
    if (pieces.pieceBytes == 0 || threads < 2 || x.isSelfClosing() || !list.points.empty())
        return false;
    const std::string_view document = x.document();
    const std::string needle = "<" + std::string(closing);
    const size_t start = x.cursor();
    const size_t closingAt = findCrsClosing(document, start, needle, pieces.minTrackBytes, threads);
    if (closingAt == std::string_view::npos)
        return false;
    std::vector<CrsPiece> cut = cutCrsPieces(document, start, closingAt, pieces.pieceBytes);
    if (cut.size() < 2)
        return false;
    const std::vector<char> counted =
        runReadParts(cut.size(), threads, [&](size_t i) { countCrsPieceRoom(document, cut[i]); });
    if (std::find(counted.begin(), counted.end(), 0) != counted.end())
        return false;
    size_t room = 0;
    for (const CrsPiece& piece : cut)
        room += piece.room;
    reservePoints(list, room);
    std::vector<TrackPoint>& points = list.points.edit();
    points.resize(room);
    placeCrsRooms(cut, points.data());
    GpxPieceBlocks blocks(cut);
    const std::vector<char> done = runReadParts(cut.size(), threads, [&](size_t i) {
        readCrsPiece(x, closing, cut[i]);
        blocks.pieceDone(x, i);
    });
    for (size_t i = 0; i < cut.size(); ++i)
        if (!done[i] || !cut[i].read) {
            points.clear();
            return false;
        }

    const size_t total = chainCrsPieces(cut, walk.lat, walk.lon);
    for (size_t i = 0; i < total; ++i)
        noteReaderAllocation();
    const std::vector<char> settled = runReadParts(cut.size(), threads, [&](size_t i) { settleCrsPiece(cut[i]); });
    for (size_t i = 0; i < cut.size(); ++i)
        if (!settled[i])
            settleCrsPiece(cut[i]);
    closeCrsGaps(cut, points.data());
    points.resize(total);
    for (const CrsPiece& piece : cut)
        takeSampleKinds(list, piece.list);
    const CrsPiece& last = cut.back();
    walk.lat = last.latReadFrom != CrsTrackWalk::kNone ? last.lat : last.lastLat;
    walk.lon = last.lonReadFrom != CrsTrackWalk::kNone ? last.lon : last.lastLon;
    x.setCursor(last.after);
#ifdef MW_TEST_HOOKS
    ++crsTracksInPieces;
#endif
    return true;
}

#ifdef MW_TEST_HOOKS
size_t test_hooks::crsTracksReadInPieces() { return crsTracksInPieces.load(); }
#endif

} // namespace terrakit
