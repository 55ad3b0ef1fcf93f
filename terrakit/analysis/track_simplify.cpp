/*
 * Thins, splines or splits one track of a layer, as simplifyTracks dispatches the commands.
 * Simplify and spline work on a copy in simplifyState, and the apply commands move that copy into
 * the track, while split changes the layer directly. A long removal lets the host run messages
 * between its steps, so another command can arrive in the middle of it. For that reason sceneLock
 * is held only for short stretches, and the preview carries a generation number that goes up
 * whenever its points are replaced or discarded.
 */
#include "terrakit/analysis/track_simplify.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdio>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/event_firing.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/track_append.h"

namespace terrakit {

// Shared by all commands, including one that the host delivers while a removal is still under way.
SimplifyState simplifyState;

namespace {

// The host lets its pending window messages run (its Cancel button among them) while it handles a
// status line that starts with "---", so a long simplification reports this often.
constexpr int kRemovalsPerStatusLine = 500;
// Fills the cost table for the end points and for points already removed.
constexpr double kNotRemovable = DBL_MAX;

// Call this with sceneLock held and use the pointers within the same hold, since they point into
// the layer's own vectors. An unknown path or an index out of range gives null.
Track* findSimplifyTrack(const std::string& layerPath, int32_t trackIndex, Layer** layerOut = nullptr)
{
    const int index = findLayerByPath(layerPath.c_str());
    if (index < 0)
        return nullptr;
    Layer& layer = layers[static_cast<size_t>(index)];
    if (trackIndex < 0 || trackIndex >= layer.numTracks())
        return nullptr;
    if (layerOut)
        *layerOut = &layer;
    return &layer.tracks[static_cast<size_t>(trackIndex)];
}

// The preview's points are kept, but applySimplifyPreview ignores them while the flag is off.
void hideSimplifyPreview()
{
    EngineGuard lock(sceneLock);
    simplifyState.showSimplifyPreview = false;
}

// The point of chord a-b nearest to p, on eastings and northings; an end when p projects outside.
TrackPoint nearestOnChord(const TrackPoint& a, const TrackPoint& b, const TrackPoint& p)
{
    const double de = b.easting - a.easting, dn = b.northing - a.northing;
    const double length2 = dn * dn + de * de;
    // t is the share of the chord at which p projects: for a (0,0), b (10,0) and p (4,3) it is 40
    // / 100 = 0.4, which gives the point (4,0). A chord of no length gets -1 and so falls through
    // to the nearer end.
    const double t = length2 != 0 ? (de * (p.easting - a.easting) + dn * (p.northing - a.northing)) / length2 : -1;
    if (t >= 0 && t <= 1) {
        TrackPoint q = a;
        q.easting = a.easting + t * de;
        q.northing = a.northing + t * dn;
        q.lat = a.lat + t * (b.lat - a.lat);
        q.lon = a.lon + t * (b.lon - a.lon);
        q.ele = a.ele != kNoElevation && b.ele != kNoElevation ? a.ele + t * (b.ele - a.ele) : kNoElevation;
        q.newSegment = 0;
        return q;
    }
    TrackPoint q = pointDistance(p, a) < pointDistance(p, b) ? a : b;
    q.newSegment = 0;
    return q;
}

// Index may lie one outside the list: -1 with step 1 finds the first live point, and size() with
// step -1 the last. The result is -1 when no live point remains that way.
int liveSimplifyNeighbour(const std::vector<TrackPoint>& points, int index, int step)
{
    for (int k = index + step; k >= 0 && k < static_cast<int>(points.size()); k += step)
        if (!points[static_cast<size_t>(k)].isDeleted())
            return k;
    return -1;
}

void fireRemovalProgress(int removed, int total)
{
    char line[80];
    std::snprintf(line, sizeof line, "---Simplify: %d of %d removed.", removed, total);
    FireUpdateStatusBar(line);
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
}

// The greedy removal: the point that lies closest to the chord of its neighbours goes first, one
// at a time, until the wanted count remains, in the current preview. False when a cancel stopped
// it; true too when a newer preview replaced this one while the host ran its messages (the
// points worked on are gone then and are not touched again).
bool removeCheapestPoints(int toRemove)
{
    const unsigned generation = simplifyState.previewGeneration;
    std::vector<TrackPoint>& points = simplifyState.simplifyPreview.points;
    // The first and last live points stay outside every removal loop. Asked to cut 5 points to 1,
    // the run removes the 3 inner ones, finds no candidate and stops at 2.
    const int first = liveSimplifyNeighbour(points, -1, 1);
    const int last = liveSimplifyNeighbour(points, static_cast<int>(points.size()), -1);
    if (first < 0 || last <= first)
        return true;
    std::vector<double> cost(points.size(), kNotRemovable);
    for (int i = first + 1; i < last; ++i)
        if (!points[static_cast<size_t>(i)].isDeleted())
            cost[static_cast<size_t>(i)] = removalCost(points, i);

    for (int r = 0; r < toRemove; ++r) {
        // This holds for r = 0 too, so a cancel can take effect before the first removal. It runs
        // without sceneLock, because commands handled meanwhile need the lock.
        if (r % kRemovalsPerStatusLine == 0) {
            fireRemovalProgress(r, toRemove);
            // This test has to come before the generation test: a cancel also raises the
            // generation, and would otherwise be taken for a replaced preview and reported as
            // true.
            if (simplifyState.simplifyDone)
                return false;
            // The host ran its pending messages: a newer command may have replaced the preview.
            if (simplifyState.previewGeneration != generation)
                return true;
        }
        // The lock is taken anew for each removal, so other threads can get in between two of
        // them.
        EngineGuard lock(sceneLock);
        int cheapest = -1;
        // A full scan for each removal; of equal costs the lowest index wins.
        for (int i = first + 1; i < last; ++i)
            if (!points[static_cast<size_t>(i)].isDeleted() &&
                (cheapest < 0 || cost[static_cast<size_t>(i)] < cost[static_cast<size_t>(cheapest)]))
                cheapest = i;
        if (cheapest < 0)
            break;
        TrackPoint& gone = points[static_cast<size_t>(cheapest)];
        // The sign change marks the point as deleted without erasing it, so indexes into points
        // and cost keep matching.
        gone.easting = -gone.easting;
        gone.northing = -gone.northing;
        cost[static_cast<size_t>(cheapest)] = kNotRemovable;
        // Only the two live neighbours have a new chord now, so the other costs still hold. The
        // fixed end points keep kNotRemovable.
        const int after = liveSimplifyNeighbour(points, cheapest, 1);
        if (after >= 0 && after != last)
            cost[static_cast<size_t>(after)] = removalCost(points, after);
        const int before = liveSimplifyNeighbour(points, cheapest, -1);
        if (before >= 0 && before != first)
            cost[static_cast<size_t>(before)] = removalCost(points, before);
    }
    return true;
}

int16_t simplifyPreviewTo(int32_t trackIndex, int32_t numPoints, const std::string& layerPath)
{
    if (numPoints < 0)
        return -1;
    // Clears an earlier cancel, which would otherwise stop the removal at its first check. A call
    // with 0 points does just this and leaves the preview alone.
    simplifyState.simplifyDone = false;
    if (numPoints == 0)
        return 0;
    // Points already deleted must go first, so that the count below and the removals reckon with
    // the same points.
    purgeDeleted();
    int toRemove = 0;
    {
        EngineGuard lock(sceneLock);
        // Purging drops emptied tracks, so the track is looked up again.
        Track* track = findSimplifyTrack(layerPath, trackIndex);
        if (!track)
            return 0;
        track->list.selected = 0;
        simplifyState.showSimplifyPreview = true;
        simplifyState.simplifyPreview = track->list;
        // Tells a removal that is waiting in the host that its points have been replaced.
        ++simplifyState.previewGeneration;
        // With 80 points and 100 wanted, the preview stays a full copy of the track, and no
        // repaint is requested here.
        if (numPoints >= track->list.count())
            return 0;
        toRemove = track->list.count() - numPoints;
    }
    // Runs after the block above has released sceneLock, since it calls the host.
    if (!removeCheapestPoints(toRemove)) {
        discardSimplifyPreview();
        // The progress line counted removals from a preview that is gone: none of them stays.
        FireUpdateStatusBar("");
        requestRepaint(0);
        return 0;
    }
    FireUpdateStatusBar("Simplification complete.");
    {
        EngineGuard lock(sceneLock);
        selection.undoAvailable = true;
    }
    requestRepaint(0);
    return 0;
}

// The arguments must name the track the preview was made from, because its whole point list is
// replaced.
void applySimplifyPreview(int32_t trackIndex, const std::string& layerPath, bool refresh)
{
    EngineGuard lock(sceneLock);
    Layer* layer = nullptr;
    Track* track = findSimplifyTrack(layerPath, trackIndex, &layer);
    // Without a shown preview there is nothing to apply: an empty list would wipe the track.
    if (!track || !simplifyState.showSimplifyPreview)
        return;
    track->list = std::move(simplifyState.simplifyPreview);
    // A moved-from list has no dependable content, so it is reset to an empty one.
    simplifyState.simplifyPreview = PointList{};
    ++simplifyState.previewGeneration;
    simplifyState.showSimplifyPreview = false;
    layer->modified = 1;
    if (refresh)
        refreshLayer(*layer);
}

int16_t splitTrackIntoPieces(int32_t trackIndex, int32_t numPoints, const std::string& layerPath)
{
    if (numPoints < 1)
        return -1;
    purgeDeleted();
    {
        EngineGuard lock(sceneLock);
        Layer* layer = nullptr;
        Track* track = findSimplifyTrack(layerPath, trackIndex, &layer);
        if (!track || track->list.count() == 0)
            return 0;
        const std::vector<TrackPoint>& points = track->list.points;
        const size_t size = static_cast<size_t>(numPoints);
        std::vector<Track> tracks;
        // The piece count is rounded up: 1050 points in pieces of 500 make 500, 500 and 50.
        tracks.reserve(layer->tracks.size() + (points.size() + size - 1) / size);
        // The other tracks move over in order and the pieces follow them. The track being split is
        // not moved, because points still refers to its list until the assignment below.
        for (int32_t k = 0; k < layer->numTracks(); ++k)
            if (k != trackIndex)
                tracks.push_back(std::move(layer->tracks[static_cast<size_t>(k)]));
        for (size_t start = 0; start < points.size(); start += size) {
            Track& piece = tracks.emplace_back();
            initTrack(piece);
            takeSampleKinds(piece.list, track->list);
            const size_t end = std::min(points.size(), start + size);
            piece.list.points.assign(
                points.begin() + static_cast<std::ptrdiff_t>(start), points.begin() + static_cast<std::ptrdiff_t>(end));
        }
        layer->tracks = std::move(tracks);
        // Track indexes have changed, so a preview made for an old index must not be applied.
        simplifyState.showSimplifyPreview = false;
        layer->modified = 1;
        refreshLayer(*layer);
    }
    requestRepaint(0);
    return 0;
}

int16_t showSplinePreview(int32_t trackIndex, int32_t numPoints, double mult, bool nonuniform, const std::string& path)
{
    if (numPoints < 1 || numPoints > kMostSplinePointsPerSegment) {
        logPrintf("doSpline: %d points per segment cannot be inserted\n", numPoints);
        return -1;
    }
    // Written as a negation so that a strength that is no number is refused as well.
    if (!(mult >= 0 && mult <= kMostSplineStrength)) {
        logPrintf("doSpline: a strength of %g cannot be used\n", mult);
        return -1;
    }
    {
        EngineGuard lock(sceneLock);
        Track* track = findSimplifyTrack(path, trackIndex);
        if (!track)
            return 0;
        track->list.selected = 0;
        // The spline uses the same preview slot as simplification, so it replaces whatever was
        // there and the same apply commands accept it.
        simplifyState.simplifyPreview = splineTrack(track->list, numPoints, mult, nonuniform);
        ++simplifyState.previewGeneration;
        simplifyState.showSimplifyPreview = true;
    }
    requestRepaint(0);
    return 0;
}

} // namespace

double removalCost(const std::vector<TrackPoint>& points, int index)
{
    const int before = liveSimplifyNeighbour(points, index, -1), after = liveSimplifyNeighbour(points, index, 1);
    // A point without a live neighbour on both sides has no chord to be measured against.
    if (before < 0 || after < 0)
        return kNotRemovable;
    const TrackPoint& p = points[static_cast<size_t>(index)];
    return pointDistance(p, nearestOnChord(points[static_cast<size_t>(before)], points[static_cast<size_t>(after)], p));
}

// Raising the generation as well makes a removal under way stop before it indexes the emptied
// list.
void discardSimplifyPreview()
{
    EngineGuard lock(sceneLock);
    simplifyState.showSimplifyPreview = false;
    simplifyState.simplifyPreview = PointList{};
    ++simplifyState.previewGeneration;
}

int16_t simplifyTracks(
    int32_t trackIndex, int16_t command, int32_t numPoints, double mult, const std::string& layerPath)
{
    switch (static_cast<SimplifyCommand>(command)) {
    case SimplifyCommand::cancel:
        // The flag is set for a removal that may be waiting in the host further up the call stack;
        // it reads the flag as soon as the host returns.
        simplifyState.simplifyDone = true;
        discardSimplifyPreview();
        requestRepaint(0);
        return 0;
    case SimplifyCommand::uniformSpline: return showSplinePreview(trackIndex, numPoints, mult, false, layerPath);
    case SimplifyCommand::nonuniformSpline: return showSplinePreview(trackIndex, numPoints, mult, true, layerPath);
    case SimplifyCommand::apply:
        // After a cancel this does nothing until a simplify command clears the flag. The quiet
        // form does not test it and relies on the cancel having hidden the preview.
        if (!simplifyState.simplifyDone)
            applySimplifyPreview(trackIndex, layerPath, true);
        return 0;
    case SimplifyCommand::applyQuietly: applySimplifyPreview(trackIndex, layerPath, false); return 0;
    case SimplifyCommand::simplify: return simplifyPreviewTo(trackIndex, numPoints, layerPath);
    case SimplifyCommand::split: return splitTrackIntoPieces(trackIndex, numPoints, layerPath);
    case SimplifyCommand::hidePreview:
        hideSimplifyPreview();
        requestRepaint(0);
        return 0;
    }
    // Command values outside the enumeration end up here and change nothing.
    return 0;
}

} // namespace terrakit
