/*
 * Turns the tracks of the enabled layers into a graph of trails, with nodes at crossings and track
 * ends and edges holding the points between them. The tracks are first copied into one long point
 * list with separators at gaps and track ends, then the list's segments are tested against each
 * other for crossings. A walk along the list joins each stop to the next by an edge, and the
 * reduction and a final tidying of the edges follow. Positions along the list are numbers such as
 * 3.5, halfway from point 3 to point 4. Sharing goes through graphState, guarded by networkLock,
 * and jobFlags, which carry progress and cancelling; sceneLock is taken before networkLock.
 */
#include "terrakit/analysis/network_build.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "terrakit/analysis/network_reduce.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"

namespace terrakit {
namespace {

constexpr int kBuildHighlightSlot = 4;
constexpr int kBuildNodeColourSlot = 3;
constexpr const char* kTryLess = "Try less files or a computer with more RAM!";
constexpr uint8_t kSeparatorZone = 255;

// Grid coordinates of -1 make two separators in a row compare equal under sameGrid, and zone 255
// lies outside the UTM zones 1 to 60. A separator is not a place, so its latitude and longitude
// must stay out of boxes and crossing tests.
TrackPoint separatorPoint()
{
    TrackPoint p{};
    p.easting = -1;
    p.northing = -1;
    p.zone = kSeparatorZone;
    return p;
}

// An exact comparison with no tolerance: points a fraction of a unit apart count as different
// places. Zone is not compared.
bool sameGrid(const TrackPoint& a, const TrackPoint& b) { return a.easting == b.easting && a.northing == b.northing; }

// Text beyond 255 characters is cut off by snprintf, and the values must match the format's
// conversions.
std::string formatText(const char* format, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

void sendOutOfMemory(const char* text)
{
    sendNetworkMessage(text);
    sendNetworkMessage(kTryLess);
}

// Starts inside out, so the first point sets all four sides. The box of a track without points
// stays that way and overlaps nothing, because its north of minus infinity is below any south.
struct LatLonBox {
    double south = std::numeric_limits<double>::infinity();
    double north = -std::numeric_limits<double>::infinity();
    double west = std::numeric_limits<double>::infinity();
    double east = -std::numeric_limits<double>::infinity();
};

LatLonBox boxOfPoints(const std::vector<TrackPoint>& points)
{
    LatLonBox b;
    for (const TrackPoint& p : points) {
        b.south = std::min(b.south, p.lat);
        b.north = std::max(b.north, p.lat);
        b.west = std::min(b.west, p.lon);
        b.east = std::max(b.east, p.lon);
    }
    return b;
}

// Boxes that merely touch along an edge or a corner count as overlapping, so a crossing right on
// the border is still looked for.
bool boxesOverlap(const LatLonBox& t, const LatLonBox& u)
{
    return u.north >= t.south && u.south <= t.north && u.east >= t.west && u.west <= t.east;
}

// Segments of the combined track binned by their latitude/longitude boxes, so the crossing
// search tests only segments that share a cell. A segment that could cross another always shares
// a cell with it, so the crossings found (and their order) are those of testing every pair.
class SegmentGrid {
public:
    // Sizes the cells from the segments' extents, then fills them in two passes: the first counts
    // the entries of each cell, the second stores them. Both passes must visit the same segments
    // and cells, or the entries would run past their cell's room.
    explicit SegmentGrid(const CombinedTracks& c) : c_(c)
    {
        LatLonBox all;
        double extentSum = 0;
        size_t segments = 0;
        for (size_t j = 0; j + 1 < static_cast<size_t>(c.count); ++j) {
            // Segments that touch a separator are left out here and in forEachCell; a separator's
            // coordinates would otherwise stretch the area and spoil the cell size.
            if (!testable(j))
                continue;
            const TrackPoint& a = c.points[j];
            const TrackPoint& b = c.points[j + 1];
            all.south = std::min({all.south, a.lat, b.lat});
            all.north = std::max({all.north, a.lat, b.lat});
            all.west = std::min({all.west, a.lon, b.lon});
            all.east = std::max({all.east, a.lon, b.lon});
            extentSum += std::max(std::fabs(a.lat - b.lat), std::fabs(a.lon - b.lon));
            ++segments;
        }
        // Leaves cell_ at 0, which candidates takes as an empty grid.
        if (segments == 0)
            return;
        south_ = all.south;
        west_ = all.west;
        // The floor of 1e-9 keeps the cell size above zero when the points all coincide, since
        // clampIndex divides by it.
        const double span = std::max({all.north - all.south, all.east - all.west, 1e-9});
        // Cells a few segments wide, and not many more cells than segments.
        double cell = std::max(4 * extentSum / static_cast<double>(segments), span / 2048);
        // Bounds the cells per side to about twice the square root of the segment count. With
        // 10,000 segments a cell is at least span / 200, so the grid has at most 201 rows and 201
        // columns.
        cell = std::max(cell, span / std::sqrt(4.0 * static_cast<double>(segments)));
        cell_ = cell;
        rows_ = static_cast<size_t>((all.north - all.south) / cell) + 1;
        cols_ = static_cast<size_t>((all.east - all.west) / cell) + 1;
        // The extra element lets counts be stored one place further on, so that the running sum
        // turns them into start offsets. Counts of 2, 0 and 3 become 0, 2, 2, 5, and the third
        // cell owns entries 2 to 4.
        start_.assign(rows_ * cols_ + 1, 0);
        forEachCell(0, [&](size_t j, size_t cellIndex) {
            (void)j;
            ++start_[cellIndex + 1];
        });
        for (size_t k = 1; k < start_.size(); ++k)
            start_[k] += start_[k - 1];
        entries_.resize(start_.back());
        // A moving copy of the offsets, each advancing as its cell fills, while start_ itself
        // stays intact for the lookups.
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        forEachCell(0, [&](size_t j, size_t cellIndex) { entries_[fill[cellIndex]++] = static_cast<uint32_t>(j); });
    }

    bool testable(size_t j) const { return !c_.isSeparator(j) && !c_.isSeparator(j + 1); }

    // Segments from `from` on that share a cell with segment i, ascending, each once.
    void candidates(size_t i, size_t from, std::vector<uint32_t>& out) const
    {
        out.clear();
        if (cell_ <= 0)
            return;
        const auto [r0, r1, c0, c1] = cellRange(i);
        for (size_t r = r0; r <= r1; ++r)
            for (size_t col = c0; col <= c1; ++col) {
                const size_t cellIndex = r * cols_ + col;
                for (size_t k = start_[cellIndex]; k < start_[cellIndex + 1]; ++k)
                    if (entries_[k] >= from)
                        out.push_back(entries_[k]);
            }
        // A segment spanning several cells is gathered once from each of them. Sorting brings the
        // repeats together for unique and restores the list's order, on which the order of the
        // crossings depends.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    // First and last row and column, both inclusive.
    struct Range {
        size_t r0, r1, c0, c1;
    };
    // Rounding can put a value a hair outside the grid, so the index is held to 0 to n - 1; n must
    // be at least 1.
    size_t clampIndex(double v, size_t n) const
    {
        const double k = std::floor(v / cell_);
        if (k < 0)
            return 0;
        return std::min(static_cast<size_t>(k), n - 1);
    }
    // Covers the segment's whole bounding box rather than just the cells its line passes through.
    // Two segments that cross therefore share at least the cell of the crossing.
    Range cellRange(size_t j) const
    {
        const TrackPoint& a = c_.points[j];
        const TrackPoint& b = c_.points[j + 1];
        return {clampIndex(std::min(a.lat, b.lat) - south_, rows_), clampIndex(std::max(a.lat, b.lat) - south_, rows_),
            clampIndex(std::min(a.lon, b.lon) - west_, cols_), clampIndex(std::max(a.lon, b.lon) - west_, cols_)};
    }
    template <typename F>
    void forEachCell(size_t from, F visit) const
    {
        for (size_t j = from; j + 1 < static_cast<size_t>(c_.count); ++j) {
            if (!testable(j))
                continue;
            const Range range = cellRange(j);
            for (size_t r = range.r0; r <= range.r1; ++r)
                for (size_t col = range.c0; col <= range.c1; ++col)
                    visit(j, r * cols_ + col);
        }
    }

    // A reference, so the combined track must outlive the grid and keep its points unchanged.
    const CombinedTracks& c_;
    double south_ = 0, west_ = 0, cell_ = 0;
    size_t rows_ = 0, cols_ = 0;
    // Entries of cell k run from start_[k] up to, but not including, start_[k + 1]; cells are
    // numbered row by row.
    std::vector<uint32_t> start_;
    std::vector<uint32_t> entries_;
};

// Holds networkLock only for the write, so that the caller can ask for a repaint between two
// colour changes without holding it.
void setNodeColour(GraphNode& node, int colour)
{
    EngineGuard guard(networkLock);
    node.color = colour;
}

// The walk's stops: every along value of every record, in order, the first record winning ties.
struct WalkStop {
    // Point index plus the fraction of the way to the next point.
    double along;
    size_t record;
};

} // namespace

// The table is stored row by row: with 3 tracks, the pair (1, 2) is at 1 * 3 + 2 = 5. An index out
// of range, such as -1, gives false.
bool CombinedTracks::overlap(int32_t t, int32_t u) const
{
    if (t < 0 || u < 0 || t >= trackCount || u >= trackCount)
        return false;
    return trackOverlap[static_cast<size_t>(t) * static_cast<size_t>(trackCount) + static_cast<size_t>(u)] != 0;
}

void sendNetworkMessage(const std::string& text) { raise(EventId::returnMakeNetworkMessage, text, 0.0); }

// Works out both boxes anew on each call; combineTracks computes each box once and keeps the
// answers in a table instead.
bool tracksOverlap(const Track& t, const Track& u)
{
    return boxesOverlap(boxOfPoints(t.list.points), boxOfPoints(u.list.points));
}

// Reads the layers and keeps pointers to their tracks while it runs, so the caller must hold
// sceneLock. The result holds copies of the points and can be used after the lock is released.
CombinedTracks combineTracks()
{
    CombinedTracks c;
    std::vector<const Track*> tracks;
    for (const Layer& layer : layers)
        if (layer.enabled)
            for (const Track& track : layer.tracks)
                tracks.push_back(&track);
    const size_t t = tracks.size();
    c.trackCount = static_cast<int32_t>(t);
    std::vector<LatLonBox> boxes;
    boxes.reserve(t);
    for (const Track* track : tracks)
        boxes.push_back(boxOfPoints(track->list.points));
    c.trackOverlap.assign(t * t, 0);
    int overlapping = 0;
    for (size_t a = 0; a < t; ++a)
        for (size_t b = 0; b < t; ++b)
            if (boxesOverlap(boxes[a], boxes[b])) {
                c.trackOverlap[a * t + b] = 1;
                ++overlapping;
            }
    sendNetworkMessage(formatText("%d tracks intersect, %d total tracks", overlapping, static_cast<int>(t)));

    // An upper bound: each step between two points puts at most one entry, and the last point and
    // the closing separator add two, which makes size() + 1 for a track.
    size_t room = 0;
    for (const Track* track : tracks)
        if (track->list.points.size() >= 2)
            room += track->list.points.size() + 1;
    c.points.reserve(room);
    c.separatorTrack.reserve(room);
    // Keeps the two lists the same length. The second value is -1 for an ordinary point; for a
    // separator it is the index of the track that the piece after it belongs to.
    auto put = [&](const TrackPoint& p, int32_t separator) {
        c.points.push_back(p);
        c.separatorTrack.push_back(separator);
    };
    c.firstTrack = -1;
    for (size_t n = 0; n < t; ++n) {
        const auto& p = tracks[n]->list.points;
        if (p.size() < 2)
            continue;
        if (c.firstTrack < 0)
            c.firstTrack = static_cast<int32_t>(n);
        // True while the previous step was also a gap, so a run of distant points yields one
        // separator rather than several.
        bool gapOpen = false;
        for (size_t k = 0; k + 1 < p.size(); ++k) {
            if (pointDistance(p[k], p[k + 1]) > kTrackGapMetres) {
                // A separator first in the list would part nothing from nothing.
                if (!gapOpen && !c.points.empty())
                    put(separatorPoint(), static_cast<int32_t>(n));
                gapOpen = true;
            } else {
                gapOpen = false;
                // A point on the same grid position as its successor is dropped, so standing still
                // does not produce segments without length.
                if (!sameGrid(p[k], p[k + 1]))
                    put(p[k], -1);
            }
        }
        put(p.back(), -1);
        // The closing separator names the next track that has two points or more, since shorter
        // ones are passed over above. After the last such track it names 0.
        int32_t next = -1;
        for (size_t m = n + 1; m < t; ++m)
            if (tracks[m]->list.points.size() >= 2) {
                next = static_cast<int32_t>(m);
                break;
            }
        put(separatorPoint(), std::max<int32_t>(next, 0));
    }
    c.firstTrack = std::max<int32_t>(c.firstTrack, 0);
    // Leaves out the closing separator, so points[count - 1] is the last real point and
    // points[count] can still be read.
    c.count = c.points.empty() ? 0 : static_cast<int32_t>(c.points.size()) - 1;
    return c;
}

int segmentIntersection(const TrackPoint& a, const TrackPoint& b, const TrackPoint& c, const TrackPoint& d,
    TrackPoint& out, double& ua, double& ub)
{
    const double den = (b.lat - a.lat) * (d.lon - c.lon) - (b.lon - a.lon) * (d.lat - c.lat);
    if (den == 0)
        return 0;
    ua = ((a.lon - c.lon) * (d.lat - c.lat) - (a.lat - c.lat) * (d.lon - c.lon)) / den;
    ub = ((a.lon - c.lon) * (b.lat - a.lat) - (a.lat - c.lat) * (b.lon - a.lon)) / den;
    if (ua < 0 || ua > 1 || ub < 0 || ub > 1)
        return 0;
    out = TrackPoint{};
    // At either end the point's own coordinates are copied, as interpolating could be off in the
    // last digits.
    if (ua == 0) {
        out.lat = a.lat;
        out.lon = a.lon;
    } else if (ua == 1) {
        out.lat = b.lat;
        out.lon = b.lon;
    } else {
        out.lat = a.lat + ua * (b.lat - a.lat);
        out.lon = a.lon + ua * (b.lon - a.lon);
    }
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, out.lat, out.lon, out.northing, out.easting, zone);
    out.zone = static_cast<uint8_t>(zone);
    // Elevation comes from the first segment if both its ends have one, otherwise from the second
    // on the same terms; a single known end is not enough.
    if (a.ele != kNoElevation && b.ele != kNoElevation)
        out.ele = a.ele + ua * (b.ele - a.ele);
    else if (c.ele != kNoElevation && d.ele != kNoElevation)
        out.ele = c.ele + ub * (d.ele - c.ele);
    else
        out.ele = kNoElevation;
    out.time = a.time;
    out.newSegment = 0;
    return 1;
}

// Records carry a kind, a position and two places along the list. Kind 0 is a crossing: halfway
// along segment 3 and a quarter along segment 10 gives 3.5 and 10.25. Other kinds mark piece ends,
// with both places equal. Returns -1 only when memory runs out; a cancelled search returns 0 with
// a partial list, so the caller must check graphCancel.
int findIntersections(const CombinedTracks& c, std::vector<IntersectionRecord>& out)
{
    out.clear();
    if (c.count < 1)
        return 0;
    try {
        const auto count = static_cast<size_t>(c.count);
        out.reserve(count);
        out.push_back({1, c.points[0], 0, 0});
        // The separator that opens the piece each point lies in; kNone before the first.
        constexpr size_t kNone = std::numeric_limits<size_t>::max();
        std::vector<size_t> pieceSeparator(count + 1, kNone);
        for (size_t k = 0, last = kNone; k <= count; ++k) {
            if (c.isSeparator(k))
                last = k;
            pieceSeparator[k] = last;
        }
        SegmentGrid grid(c);
        std::vector<uint32_t> candidates;
        int32_t cur = c.firstTrack;
        for (size_t i = 0; i + 1 < count; ++i) {
            jobFlags.graphProgress = static_cast<int16_t>(static_cast<double>(i) / static_cast<double>(count) * 25);
            if (jobFlags.graphCancel)
                return 0;
            const TrackPoint& a = c.points[i];
            const TrackPoint& b = c.points[i + 1];
            // Also passes over the first of two separators in a row, leaving the second to open
            // the piece.
            if (sameGrid(a, b))
                continue;
            // Records the last point before the separator and the first one after it, then
            // switches to the track of the new piece. The walk in buildGraph relies on both being
            // stops, so that no edge spans the gap.
            if (c.isSeparator(i)) {
                if (i > 0 && !c.isSeparator(i - 1))
                    out.push_back({1, c.points[i - 1], double(i - 1), double(i - 1)});
                out.push_back({2, b, double(i + 1), double(i + 1)});
                cur = c.separatorTrack[i];
                continue;
            }
            if (c.isSeparator(i + 1))
                continue;
            // Starting at i + 2 leaves out the next segment, which always meets this one at their
            // shared point, and finds each pair just once.
            grid.candidates(i, i + 2, candidates);
            for (uint32_t j : candidates) {
                // Pieces of tracks whose boxes miss the current track's are passed over whole.
                const size_t s = pieceSeparator[j];
                // A separator before i means that j lies in the same piece as i. Such pairs are
                // always tested, so a track's crossings with itself are found.
                if (s != kNone && s > i && !c.overlap(cur, c.separatorTrack[s]))
                    continue;
                TrackPoint hit;
                double ua = 0, ub = 0;
                // A hit on the position recorded just before is dropped. The list is never empty
                // here, because the first point was recorded ahead of the loop.
                if (segmentIntersection(a, b, c.points[j], c.points[j + 1], hit, ua, ub) &&
                    !sameGrid(hit, out.back().position))
                    out.push_back({0, hit, double(i) + ua, double(j) + ub});
            }
        }
        out.push_back({2, c.points[count - 1], double(count - 1), double(count - 1)});
    } catch (const std::bad_alloc&) {
        logPrintf("Network: Failed to allocate memory for intersections\n");
        out.clear();
        return -1;
    }
    return 0;
}

// Gives each record a node, then walks the list from stop to stop and connects the nodes it
// passes. Returns -1 for empty input or lack of memory, and 0 also when cancelled, with the graph
// half built.
int buildGraph(TrailGraph& graph, bool show, const CombinedTracks& c, const std::vector<IntersectionRecord>& records)
{
    const size_t n = records.size();
    if (n == 0 || c.count < 1)
        return -1;
    try {
        NodeTable table = makeNodeTable(2 * n);
        for (size_t i = 0; i < n; ++i) {
            table[i]->position = records[i].position;
            table[i]->trackEnd = records[i].kind != 0 ? 1 : 0;
        }
        // Coinciding records share the node of the last of them.
        std::vector<size_t> canonical(n);
        {
            std::vector<size_t> order(n);
            for (size_t i = 0; i < n; ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
                const TrackPoint& a = records[x].position;
                const TrackPoint& b = records[y].position;
                if (a.easting != b.easting)
                    return a.easting < b.easting;
                if (a.northing != b.northing)
                    return a.northing < b.northing;
                return x < y;
            });
            for (size_t first = 0; first < n;) {
                size_t last = first;
                while (last + 1 < n && sameGrid(records[order[last + 1]].position, records[order[first]].position))
                    ++last;
                for (size_t k = first; k <= last; ++k)
                    canonical[order[k]] = order[last];
                first = last + 1;
            }
        }
        std::vector<WalkStop> stops;
        stops.reserve(2 * n);
        // A crossing is passed twice, once on each of its segments, so it gives two stops; a piece
        // end gives one.
        for (size_t i = 0; i < n; ++i) {
            stops.push_back({records[i].along1, i});
            if (records[i].along2 != records[i].along1)
                stops.push_back({records[i].along2, i});
        }
        std::stable_sort(stops.begin(), stops.end(), [](const WalkStop& x, const WalkStop& y) {
            return x.along < y.along || (x.along == y.along && x.record < y.record);
        });
        {
            // Replaces the graph in one step under the lock, so another thread that takes
            // networkLock never meets a half-moved table.
            EngineGuard guard(networkLock);
            graph = TrailGraph{};
            graph.nodes = std::move(table);
            graph.nodeCount = static_cast<int32_t>(n);
        }
        jobFlags.graphBuilding = true;
        // Relies on findIntersections having added the list's last point as its final record.
        const double last = records.back().along2;
        double d = 0;
        size_t e = 0;
        size_t next = 0;
        const int highlight = defaultColors[kBuildHighlightSlot].load();
        const int plain = defaultColors[kBuildNodeColourSlot].load();
        while (d < last) {
            jobFlags.graphProgress = static_cast<int16_t>(d / last * 25 + 25);
            if (jobFlags.graphCancel)
                return 0;
            // Rounds (e + 1) / 50 up, so repaints thin out as node numbers grow: each of nodes 0
            // to 49 qualifies, but from 50 to 99 only the even ones.
            const size_t every = (e + 1 + 49) / 50;
            if (show && e % every == 0) {
                // The repaint takes sceneLock, which comes before networkLock.
                setNodeColour(*graph.nodes[e], highlight);
                requestRepaint(0);
                setNodeColour(*graph.nodes[e], plain);
            }
            // Taken anew for each step and only after the repaint, so drawing can get at the graph
            // between steps.
            EngineGuard guard(networkLock);
            // Skips every stop at or before the current place, so each pass moves forward and the
            // walk ends.
            while (next < stops.size() && stops[next].along <= d)
                ++next;
            if (next >= stops.size())
                break;
            const double m = stops[next].along;
            size_t o = stops[next].record;
            e = canonical[e];
            o = canonical[o];
            const auto j = static_cast<size_t>(std::floor(d));
            const auto end = static_cast<size_t>(std::floor(m));
            // With a separator at 5, the stops are 4 and 6; from 4 the next point is the
            // separator, so no edge is made. Two stops at one position within a single segment
            // make none either, while a longer way back to the same position is kept as a loop.
            if (!c.isSeparator(j + 1) && (j != end || !sameGrid(records[e].position, records[o].position))) {
                std::vector<TrackPoint> points;
                points.reserve(end - j + 2);
                points.push_back(records[e].position);
                // Going from 2.5 to 5.25 adds points 3, 4 and 5 between the two node positions.
                for (size_t k = j + 1; k <= end; ++k)
                    points.push_back(c.points[k]);
                points.push_back(records[o].position);
                connectNodes(*graph.nodes[e], *graph.nodes[o], makeEdge(std::move(points)), true);
            }
            d = m;
            e = o;
        }
        graph.slotCount = static_cast<int32_t>(2 * n);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

// Clears what belongs to a single ride rather than to the trail, and fills in missing elevations.
// The caller holds networkLock.
void finishNetworkEdges(TrailGraph& graph)
{
    for (auto& node : graph.nodes)
        for (size_t s = 0; s < static_cast<size_t>(node->degree); ++s) {
            // Skips slots whose edge this node does not own, so the work is done from the owning
            // side.
            if (!node->owned[s])
                continue;
            PointList& edge = *node->edges[s];
            edge.hasEle = 1;
            auto& p = edge.points;
            for (TrackPoint& q : p) {
                q.newSegment = 0;
                q.time = kNoTime;
                q.hr = kNoHeartRateAlt;
                q.cad = kNoCadence;
                q.power = kNoPower;
                q.temp = kNoTemperature;
            }
            for (size_t k = 0; k < p.size(); ++k) {
                if (p[k].ele != kNoElevation)
                    continue;
                // From the third point on, a known elevation just before is copied; otherwise the
                // next known one further on is used. Elevations of none, none, 120, none become
                // 120 throughout, and an edge without any stays as it is.
                if (k >= 2 && p[k - 1].ele != kNoElevation) {
                    p[k].ele = p[k - 1].ele;
                    continue;
                }
                for (size_t later = k + 1; later < p.size(); ++later)
                    if (p[later].ele != kNoElevation) {
                        p[k].ele = p[later].ele;
                        break;
                    }
            }
        }
}

// Runs the stages in order and hands over the finished nodes. Returns 0 on success and -1 on an
// error, an empty selection or a cancel, in which case result is left untouched.
int buildTrailNetwork(const NetworkBuildParams& params, NodeTable& result)
{
    const auto started = std::chrono::steady_clock::now();
    {
        EngineGuard guard(networkLock);
        graphState = TrailGraph{};
    }
    purgeDeleted();
    CombinedTracks combined;
    try {
        // Held only while the tracks are copied, so the long search that follows does not block
        // users of the layers.
        EngineGuard scene(sceneLock);
        combined = combineTracks();
    } catch (const std::bad_alloc&) {
        logPrintf("Network: couldn't allocate points for global track\n");
        sendOutOfMemory("Network: Error combining tracks -- out of memory error. ");
        return -1;
    }
    if (combined.count < 1) {
        // Nothing to walk: no enabled layer holds a track of two points or more.
        logPrintf("Network: no tracks to build from\n");
        sendNetworkMessage("Network: no enabled track to build from.");
        return -1;
    }
    sendNetworkMessage(formatText("Combined Tracks (%d GPS points).  Finding intersections...", combined.count));
    std::vector<IntersectionRecord> records;
    if (findIntersections(combined, records) < 0) {
        sendOutOfMemory("Network: Error finding intersections -- out of memory error. ");
        return -1;
    }
    // The search returns 0 when cancelled, so the flag has to be checked before its partial
    // records are used.
    if (jobFlags.graphCancel)
        return -1;
    sendNetworkMessage(formatText("Found %d intersections.  Building graph...", static_cast<int>(records.size())));
    const int built = buildGraph(graphState, params.showConstruction, combined, records);
    // Frees the point copies and records before the reduction, which no longer needs them.
    combined = CombinedTracks{};
    records = {};
    if (built < 0) {
        sendOutOfMemory("Network: Error building graph -- out of memory error. ");
        return -1;
    }
    if (jobFlags.graphCancel)
        return -1;
    sendNetworkMessage("Built Graph.  Reducing...");
    reduceGraph(
        graphState, params.parallelThreshold, params.contractionThreshold, params.faceThreshold, params.showReduction);
    jobFlags.graphBuilding = false;
    if (jobFlags.graphCancel)
        return -1;
    const double seconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() / 1000;
    const std::string done = formatText("Graph Reduction Complete.  Took %.1f seconds.", seconds);
    logPrintf("%s\n", done.c_str());
    sendNetworkMessage(done);
    EngineGuard guard(networkLock);
    finishNetworkEdges(graphState);
    // Moves the nodes out under the lock and leaves graphState with an empty table, so the caller
    // becomes their only owner.
    result = std::move(graphState.nodes);
    graphState.nodes.clear();
    return 0;
}

} // namespace terrakit
