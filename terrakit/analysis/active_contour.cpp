/*
 * Shifts the inner points of a track, one after another, to the best-scoring position in a small
 * window. fitActiveContour works from a cleaned copy; for each point bestContourCandidate weighs
 * closeness to a predicted position, the count from imageTerm and the cell's brightness, both read
 * through the global contourImage. Only the carried move passes from one point to the next, so the
 * points must be taken in track order.
 */
#include "terrakit/analysis/active_contour.h"

#include <algorithm>
#include <cmath>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/model/angles.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"

namespace terrakit {

ContourImage contourImage;

namespace {

constexpr double kHalfTurnRadians = 3.1415926535;
// A bend sharper than this ends the straight stretch whose move the next point continues.
constexpr double kStraightStretchAngle = 2.356194490125; // 135 degrees
constexpr int kImageReach = 80;
// A cell this much brighter than the start cell leaves the band.
constexpr int kBandBrightness = 4;

struct ImageStep {
    int easting, northing;
};

// imageTerm walks a step both ways, so opposite directions share one and the upper half turn is
// folded onto the lower. The limits are odd multiples of pi/8: 3.5 folds to 0.358, below 0.3927,
// and gives {0, -1}.
ImageStep imageStepFor(double direction)
{
    if (direction > kHalfTurnRadians)
        direction -= kHalfTurnRadians;
    if (direction <= 0.3926990816875 || direction > 2.7488935718125)
        return {0, -1};
    if (direction <= 1.1780972450625)
        return {1, 1};
    if (direction <= 1.9634954084375)
        return {1, 0};
    return {-1, 1};
}

struct ContourCandidate {
    TrackPoint position;
    int count, pixel;
    double distance;
};

// The winner of the candidate window around point, or the point itself when none scores above 0.
TrackPoint bestContourCandidate(const TrackPoint& point, const TrackPoint& predicted, double direction, int delta,
    double beta, double zeta, double omega)
{
    std::vector<ContourCandidate> window;
    window.reserve(static_cast<size_t>((2 * delta + 1) * (2 * delta + 1)));
    int largestCount = 0, largestPixel = 0, smallestPixel = 255;
    double largestDistance = 0;
    for (int r = 0; r <= 2 * delta; ++r) {
        for (int c = 0; c <= 2 * delta; ++c) {
            ContourCandidate x{point, 0, 0, 0};
            x.position.easting = point.easting + delta - r;
            x.position.northing = point.northing + delta - c;
            x.count = imageTerm(x.position.easting, x.position.northing, direction);
            x.pixel = contourImage.cell(x.position.easting, x.position.northing);
            x.distance = pointDistance(x.position, predicted);
            largestCount = std::max(largestCount, x.count);
            largestPixel = std::max(largestPixel, x.pixel);
            smallestPixel = std::min(smallestPixel, x.pixel);
            largestDistance = std::max(largestDistance, x.distance);
            window.push_back(x);
        }
    }
    // A maximum of 0 becomes 1 to keep the divisions below defined.
    largestCount = largestCount == 0 ? 1 : largestCount;
    largestPixel = largestPixel == 0 ? 1 : largestPixel;
    largestDistance = largestDistance == 0 ? 1 : largestDistance;
    TrackPoint best = point;
    double bestScore = 0;
    for (const ContourCandidate& x : window) {
        // With the farthest candidate 5 metres from predicted, one at 2 metres earns 0.6 beta.
        // While every cell reads 0 the other two terms are equal for all candidates, so distance
        // alone ranks them.
        const double score = (1 - x.distance / largestDistance) * beta + x.count * zeta / largestCount +
            (x.pixel - smallestPixel) * omega / largestPixel;
        // On a tie the earlier candidate stays; the scan starts at the largest easting and
        // northing.
        if (score > bestScore) {
            bestScore = score;
            best = x.position;
        }
    }
    return best;
}

// The first track's points without repeats, rounded down to whole metres; the last one as it is.
std::vector<TrackPoint> contourStartPoints(const std::vector<TrackPoint>& points)
{
    std::vector<TrackPoint> copy;
    if (points.empty())
        return copy;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // Compared with its successor before rounding: a run of repeats keeps its last point,
        // while distinct points within one metre can still end up equal.
        if (points[i].easting == points[i + 1].easting && points[i].northing == points[i + 1].northing)
            continue;
        TrackPoint p = points[i];
        p.easting = std::floor(p.easting);
        p.northing = std::floor(p.northing);
        copy.push_back(p);
    }
    copy.push_back(points.back());
    return copy;
}

} // namespace

int ContourImage::cell(double easting, double northing) const
{
    // With origin (1000, 5000), position (1002.5, 4999.2) gives row 2 and column 1, index 1201.
    // The range test comes before the casts, which need values that are not negative.
    const double row = std::floor(easting) - originEasting, column = originNorthing - std::floor(northing);
    if (row < 0 || row >= kSide || column < 0 || column >= kSide)
        return 0;
    return cells[static_cast<size_t>(row) * kSide + static_cast<size_t>(column)];
}

int imageTerm(double easting, double northing, double direction)
{
    const ImageStep step = imageStepFor(direction);
    const int start = contourImage.cell(easting, northing);
    int count = 0;
    // Both sides are tested at each distance, and the walk ends after the first distance where
    // either fails: two passes at k = 1 and one at k = 2 give 3. Darker cells always pass.
    for (int k = 1; k <= kImageReach; ++k) {
        bool failed = false;
        for (int side : {1, -1}) {
            const int value = contourImage.cell(easting + side * k * step.easting, northing + side * k * step.northing);
            if (value - start < kBandBrightness)
                ++count;
            else
                failed = true;
        }
        if (failed)
            break;
    }
    return count;
}

int fitActiveContour(const std::string& layerPath, int16_t delta, double beta, double zeta, double omega)
{
    if (delta < 0 || delta > kLargestContourDelta) {
        logPrintf("doSnakes: a window of %d metres is outside 0 to %d\n", delta, kLargestContourDelta);
        return -1;
    }
    purgeDeleted();
    EngineGuard lock(sceneLock);
    const int index = findLayerByPath(layerPath.c_str());
    if (index < 0)
        return -1;
    const Layer& layer = layers[static_cast<size_t>(index)];
    if (layer.tracks.empty())
        return 0;
    const std::vector<TrackPoint> copy = contourStartPoints(layer.tracks.front().list.points);
    std::vector<TrackPoint>& out = workTrack.list.points;
    out = copy;
    double carriedEasting = 0, carriedNorthing = 0;
    // The first and last points are never moved.
    for (size_t i = 1; i + 1 < copy.size(); ++i) {
        const TrackPoint& previous = copy[i - 1];
        const TrackPoint& next = copy[i + 1];
        if (vertexAngle(previous, copy[i], next) <= kStraightStretchAngle)
            carriedEasting = carriedNorthing = 0;
        TrackPoint predicted = copy[i];
        predicted.easting += carriedEasting;
        predicted.northing += carriedNorthing;
        TrackPoint east = next;
        east.easting += 1;
        const double direction = vertexAngle(previous, next, east);
        // The window is centred on the uncorrected point, not on predicted, so a point moves at
        // most delta metres along each axis however large the carried move.
        const TrackPoint corrected = bestContourCandidate(copy[i], predicted, direction, delta, beta, zeta, omega);
        carriedEasting = corrected.easting - copy[i].easting;
        carriedNorthing = corrected.northing - copy[i].northing;
        out[i] = corrected;
    }
    return 0;
}

} // namespace terrakit
