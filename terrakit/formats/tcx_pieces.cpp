#include "terrakit/formats/tcx_pieces.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "terrakit/formats/gpx_piece_blocks.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr std::string_view kCrsPointStart = "<Trackpoint";
// The closing tag is looked for in rounds, each as long as all before it and shared among the
// threads, so that a short activity costs little more than its own text.
constexpr size_t kCrsFirstSearch = 64u << 10;
constexpr size_t kCrsLeastSearchPart = 1u << 20;
// Fewer bytes than the shortest point kept: a start tag, a position and a closing tag.
constexpr size_t kCrsLeastPointBytes = 32;

#ifdef MW_TEST_HOOKS
std::atomic<size_t> crsTracksInPieces{0};
#endif

// One piece of the activity's text, [start, end), read on a thread of its own into points of its
// own; what it leaves to the pieces after it is gathered for the pass in document order.
struct CrsPiece {
    size_t start = 0;
    size_t end = 0;
    bool last = false;
    PointList list;
    bool read = false;  // the walk reached exactly end, as the one walk would
    size_t after = 0;   // the cursor after the closing tag (last piece)
    double lat = 0;     // the last coordinates read in the piece
    double lon = 0;
    size_t latReadFrom = CrsTrackWalk::kNone;
    size_t lonReadFrom = CrsTrackWalk::kNone;
    bool closedBeforeFirst = false; // a track closed before the piece's first point
    bool closedAfterLast = false;   // after its last point
    // Handed on by the pieces before it.
    double lastLat = 0;
    double lastLon = 0;
    size_t slot = 0; // where its points go in the track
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
    for (size_t round = std::max(minBytes, kCrsFirstSearch); searched < document.size();
         round = searched - from) {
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

// Reads a piece's points as the one walk over the activity would from the piece's start, with
// nothing known from before it.
void readCrsPiece(const XmlScanner& document, std::string_view closing, CrsPiece& piece)
{
    XmlScanner x;
    x.borrowDocument(document, piece.start);
    // Room for more points than the piece can hold, so that its list never moves: only the
    // pages written are ever taken in.
    piece.list.points.edit().reserve((piece.end - piece.start) / kCrsLeastPointBytes + 1);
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
            if (piece.list.points.empty())
                piece.closedBeforeFirst = true;
            else
                segmentPending = true;
        } else if (x.is("Trackpoint")) {
            walk.readTrackPoint(piece.list, segmentPending);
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
    const std::vector<TrackPoint>& points = piece.list.points;
    const size_t settled = std::min(points.size(), std::max(piece.latReadFrom, piece.lonReadFrom));
    setUtmPositions(piece.list.points.edit().data() + settled, points.size() - settled);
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
        if (piece.list.points.empty()) {
            segmentPending = segmentPending || (piece.closedBeforeFirst && pointsBefore);
            continue;
        }
        piece.list.points.edit().front().newSegment = segmentPending || (piece.closedBeforeFirst && pointsBefore);
        segmentPending = piece.closedAfterLast;
        total += piece.list.points.size();
    }
    return total;
}

// The piece's first points take the coordinates handed on, and its points join the track.
void placeCrsPiece(CrsPiece& piece, TrackPoint* track)
{
    std::vector<TrackPoint>& points = piece.list.points.edit();
    const size_t latFrom = std::min(points.size(), piece.latReadFrom);
    const size_t lonFrom = std::min(points.size(), piece.lonReadFrom);
    for (size_t i = 0; i < latFrom; ++i)
        points[i].lat = piece.lastLat;
    for (size_t i = 0; i < lonFrom; ++i)
        points[i].lon = piece.lastLon;
    setUtmPositions(points.data(), std::max(latFrom, lonFrom));
    std::copy(points.begin(), points.end(), track + piece.slot);
    std::vector<TrackPoint>().swap(points);
}

void addCrsSamples(PointList& list, const PointList& piece)
{
    list.hasEle |= piece.hasEle;
    list.hasTime |= piece.hasTime;
    list.hasHr |= piece.hasHr;
    list.hasCad |= piece.hasCad;
    list.hasPower |= piece.hasPower;
    list.hasTemp |= piece.hasTemp;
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
    GpxPieceBlocks blocks(cut);
    const std::vector<char> done = runReadParts(cut.size(), threads, [&](size_t i) {
        readCrsPiece(x, closing, cut[i]);
        blocks.pieceDone(x, i);
    });
    for (size_t i = 0; i < cut.size(); ++i)
        if (!done[i] || !cut[i].read)
            return false;

    const size_t total = chainCrsPieces(cut, walk.lat, walk.lon);
    for (size_t i = 0; i < total; ++i)
        noteReaderAllocation();
    reservePoints(list, total);
    std::vector<TrackPoint>& points = list.points.edit();
    points.resize(total);
    const std::vector<char> placed =
        runReadParts(cut.size(), threads, [&](size_t i) { placeCrsPiece(cut[i], points.data()); });
    for (size_t i = 0; i < cut.size(); ++i)
        if (!placed[i])
            placeCrsPiece(cut[i], points.data());
    for (const CrsPiece& piece : cut)
        addCrsSamples(list, piece.list);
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
