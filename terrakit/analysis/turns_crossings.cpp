#include "terrakit/analysis/turns_crossings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/angles.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"

namespace terrakit {
namespace {

// Two turns sharper than this in a row make a spike.
constexpr double kSharpTurnAngle = 1.04719755; // 60 degrees
constexpr double kNoTurnYet = 6.2831853;
// A segment is compared with the segments starting this many points before and after it, so one
// search costs about 40 segment tests per point and can run before every frame.
constexpr int kCrossingReachBefore = 20, kCrossingReachAfter = 19;
// Segments that share a point, or start within this many points of each other, always touch.
constexpr int kCrossingNeighbours = 2;

// The next point the walk takes after index i, or -1.
int nextUsableAfter(const std::vector<TrackPoint>& points, int i)
{
    for (int k = i + 1; k < static_cast<int>(points.size()); ++k)
        if (points[static_cast<size_t>(k)].isWalked())
            return k;
    return -1;
}

// Whether segment a-b meets segment c-d, ends included, on latitude and longitude.
bool latLonSegmentsCross(const TrackPoint& a, const TrackPoint& b, const TrackPoint& c, const TrackPoint& d)
{
    const double den = (b.lat - a.lat) * (d.lon - c.lon) - (b.lon - a.lon) * (d.lat - c.lat);
    if (den == 0)
        return false;
    const double ua = ((a.lon - c.lon) * (d.lat - c.lat) - (a.lat - c.lat) * (d.lon - c.lon)) / den;
    const double ub = ((a.lon - c.lon) * (b.lat - a.lat) - (a.lat - c.lat) * (b.lon - a.lon)) / den;
    return ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1;
}

void markSharpTurns(const std::vector<TrackPoint>& points, int first, std::vector<uint8_t>& marks)
{
    const int n = static_cast<int>(points.size());
    double previousAngle = kNoTurnYet;
    int previous = first;
    for (int i = first + 1; i <= n - 2; ++i) {
        if (!points[static_cast<size_t>(i)].isWalked())
            continue;
        const int k = nextUsableAfter(points, i);
        if (k < 0)
            return;
        const TrackPoint& vertex = points[static_cast<size_t>(i)];
        const double angle =
            std::fabs(vertexAngle(points[static_cast<size_t>(previous)], vertex, points[static_cast<size_t>(k)]));
        if (angle < kSharpTurnAngle && previousAngle < kSharpTurnAngle && angle > 0 && previousAngle > 0 &&
            vertex.zone == points[static_cast<size_t>(previous)].zone) {
            marks[static_cast<size_t>(previous)] = kSharpTurnMark;
            marks[static_cast<size_t>(i)] = kSharpTurnMark;
        }
        previousAngle = angle;
        previous = i;
    }
}

void markSelfCrossings(const std::vector<TrackPoint>& points, std::vector<uint8_t>& marks)
{
    const int n = static_cast<int>(points.size());
    auto at = [&points](int index) -> const TrackPoint& { return points[static_cast<size_t>(index)]; };
    for (int i = 1; i <= n - 2; ++i) {
        if (!at(i).isWalked())
            continue;
        const int k = nextUsableAfter(points, i);
        if (k < 0)
            return;
        for (int j = std::max(0, i - kCrossingReachBefore); j <= i + kCrossingReachAfter && j < n; ++j) {
            if (!at(j).isWalked())
                continue;
            const int m = nextUsableAfter(points, j);
            if (m < 0)
                break;
            if (std::abs(i - j) <= kCrossingNeighbours || k == j || k == m || i == m)
                continue;
            if (marks[static_cast<size_t>(i)] > kNoTurnMark)
                continue;
            if (latLonSegmentsCross(at(i), at(k), at(j), at(m))) {
                for (int index : {i, k, j, m})
                    marks[static_cast<size_t>(index)] = kSelfCrossingMark;
            }
        }
    }
}

} // namespace

std::vector<uint8_t> markTurnsAndCrossings(const std::vector<TrackPoint>& points)
{
    std::vector<uint8_t> marks(points.size(), kNoTurnMark);
    const int first = nextUsableAfter(points, -1);
    if (first < 0)
        return marks;
    markSharpTurns(points, first, marks);
    markSelfCrossings(points, marks);
    return marks;
}

int flagTurnsAndCrossings(const std::string& layerPath)
{
    EngineGuard lock(sceneLock);
    const int index = findLayerByPath(layerPath.c_str());
    if (index < 0)
        return -1;
    // Every track's marks are listed, not only the last one's: the map shows the whole file.
    selection.crossings.clear();
    selection.crossingMarks.clear();
    for (Track& track : layers[static_cast<size_t>(index)].tracks) {
        std::vector<TrackPoint>& points = track.list.points;
        const std::vector<uint8_t> marks = markTurnsAndCrossings(points);
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            if (marks[i] == kNoTurnMark)
                continue;
            selection.crossings.push_back(&points[i]);
            selection.crossingMarks.push_back(marks[i]);
        }
    }
    selection.numCrossings = static_cast<int32_t>(selection.crossings.size());
    return 0;
}

} // namespace terrakit
