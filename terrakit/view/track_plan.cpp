/*
 * Works out, for each frame, where a long track's points fall in the window, and keeps that work
 * between frames of one drag. trackPlanFor takes the view's grid and a key of what the walk
 * depends on, then finds, makes or borrows a plan. Unless the kept plan still matches, place fills
 * its pixels, flags, extents and arrow marks; startFrame then runs in either case and relates them
 * to the current corner and bounds. A plan therefore needs place before startFrame, and startFrame
 * before its pixels are asked for. The kept plans, the counts and the drag state are shared by all
 * tracks.
 */
#include "terrakit/view/track_plan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/gfx/bands.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

// Above this zoom (metres per pixel) the easting of another zone is shifted by whole zone widths.
constexpr double kZoneWidthZoom = 40;
// Points of zones further away than this are not placed.
constexpr int kFarthestZones = 15;
// Points a helper thread places at a time (a whole number of extents).
constexpr int kPlacingPiece = 16384;
// Points of kept walks in all; a track past it is placed anew at every frame.
constexpr int64_t kKeptPointBudget = int64_t{8} << 20;

// Whether the view's corner moved by whole pixels (a drag moves it so), within what the
// arithmetic of the corner leaves over, and near enough to count in pixels.
bool isWholePixelShift(double shift)
{
    // A shift that is not a number or infinite fails these comparisons and so counts as not whole.
    // 3.0000001 passes as 3, while 3.5 does not.
    constexpr double kFarthestShift = 1e15;
    constexpr double kLeftOver = 1e-6;
    return std::abs(shift) < kFarthestShift && std::abs(shift - std::nearbyint(shift)) < kLeftOver;
}

// Zone difference into -30..30: zones 60 and 1 are neighbours.
int wrappedZoneDifference(int zone, int viewZone)
{
    if (zone == viewZone)
        return 0;
    // Zone 1 seen from zone 60 gives -59, which becomes 1; zone 60 seen from zone 1 gives 59,
    // which becomes -1. Exactly 30 or -30 is left as it is.
    int difference = (zone - viewZone) % 60;
    if (difference > 30)
        difference -= 60;
    if (difference < -30)
        difference += 60;
    return difference;
}

// What a kept walk was walked for.
struct PlanKey {
    const PointList* list = nullptr;
    const TrackPoint* points = nullptr;
    int count = 0;
    uint64_t changes = 0;
    bool degrees = false;
    int zone = 0;
    double zoom = 0, perPixel = 0, referenceLon = 0;
    uint32_t colour = 0;
    uint8_t alpha = 0, pattern = 0;
    bool shade = false, force = false, breakTrackSegs = false, engineReady = false;
    int shadeType = 0, arrowInterval = 0;
    std::array<uint8_t, 6> quantities{};
    std::array<double, 14> shadeRange{};
    std::array<int32_t, 26> colours{};

    // The view's corner is deliberately no part of the key: startFrame handles its moves by
    // shifting. A member that is not a number equals nothing, so such a key places the track anew.
    bool operator==(const PlanKey&) const = default;
    // Finds the entry to reuse, not whether its walk still holds. A track drawn at a new scale
    // matches its old entry here and is placed again into the same buffers.
    bool sameTrackAndLook(const PlanKey& o) const
    {
        return list == o.list && colour == o.colour && alpha == o.alpha && pattern == o.pattern && shade == o.shade &&
            force == o.force;
    }
};

PlanKey keyOf(const TrackLook& look, bool force, const PointList& list, const WorldGrid& grid)
{
    PlanKey key;
    key.list = &list;
    key.points = list.points.data();
    key.count = list.count();
    // Address and count alone would miss a point edited in place.
    key.changes = list.points.changes();
    key.degrees = grid.degrees;
    key.zone = grid.zone;
    key.zoom = grid.zoom;
    key.perPixel = grid.perPixel;
    key.referenceLon = grid.referenceLon;
    key.colour = look.colour;
    key.alpha = look.alpha;
    key.pattern = look.pattern;
    key.shade = look.shade;
    key.force = force;
    key.breakTrackSegs = overlaySettings.breakTrackSegs;
    key.engineReady = paintState.engineReady;
    key.shadeType = displaySettings.shadeType;
    // A forced track has no arrows, so its key also stays equal when the arrow setting changes.
    key.arrowInterval = force ? 0 : overlaySettings.ArrowInterval;
    key.quantities = {list.hasEle, list.hasTime, list.hasHr, list.hasCad, list.hasPower, list.hasTemp};
    const ShadeRange& r = shadeRange;
    key.shadeRange = {r.rangeMinElevation, r.rangeMaxElevation, r.rangeMinSpeed, r.rangeMaxSpeed, r.rangeMinGrade,
        r.rangeMaxGrade, r.rangeMinHeartRate, r.rangeMaxHeartRate, r.rangeMinCadence, r.rangeMaxCadence,
        r.rangeMinPower, r.rangeMaxPower, r.rangeMinTemperature, r.rangeMaxTemperature};
    for (size_t i = 0; i < key.colours.size(); ++i)
        key.colours[i] = defaultColors[i].load();
    return key;
}

struct KeptPlan {
    PlanKey key;
    int32_t drawnAt = 0; // framesPresented before the frame that last drew it
    uint64_t drag = 0;   // the press it was drawn in
    std::unique_ptr<TrackPlan> plan;
};

// Set on the UI thread, read by whichever thread paints.
struct DragState {
    std::atomic<uint64_t> drag{0};
    std::atomic<int> framesHeld{0};
} dragState;

// The plans sit behind pointers, so a reference handed out by trackPlanFor survives the vector
// growing or moving its entries; it ends when its own entry is erased.
std::vector<KeptPlan> keptPlans;
TrackPlanCounts counts;

// One plan shared by the tracks that exceed the budget: the next such track overwrites it, so its
// reference is good only until then.
TrackPlan& unkeptPlan()
{
    static TrackPlan plan;
    return plan;
}

} // namespace

WorldGrid WorldGrid::ofView()
{
    WorldGrid g;
    g.degrees = view.geographicTiles != 0;
    g.zone = view.UTMzone;
    g.zoom = view.UTMzoom;
    g.referenceLon = viewLongitudeReference();
    if (g.degrees) {
        g.perPixel = viewGrid.viewDegPerPixel;
        g.left = viewGrid.viewLeftLon;
        g.top = viewGrid.viewTopLat;
    } else {
        g.perPixel = viewGrid.viewMetersPerPixel;
        g.left = viewGrid.viewLeftX;
        g.top = viewGrid.viewTopY;
    }
    return g;
}

// Leaves x and y untouched when it returns false, so callers must set their own fallback.
bool WorldGrid::place(const TrackPoint& p, double& x, double& y) const
{
    if (degrees) {
        x = longitudeNear(p.lon, referenceLon);
        y = p.lat;
        return true;
    }
    double easting = p.easting;
    if (p.zone != zone) {
        const int difference = wrappedZoneDifference(p.zone, zone);
        // With the view in zone 31, a point of zone 46 is still placed and one of zone 47 is not.
        if (std::abs(difference) > kFarthestZones)
            return false;
        if (difference != 0)
            easting = zoom > kZoneWidthZoom ? p.easting + difference * utmZoneWidth(p.northing)
                                            : eastingInZone(p.lat, p.lon, p.zone, zone);
    }
    x = easting;
    y = p.northing;
    return true;
}

// Pieces are placed in parallel, and arrows are marked only afterwards, in one pass, because each
// gap builds on the one before and needs the finished steps and deleted flags.
void TrackPlan::place(const PointList& list, const WorldGrid& grid, int arrowInterval)
{
    points_ = &list.points;
    grid_ = grid;
    const int count = list.count();
    placedPixels_.resize(static_cast<size_t>(count));
    placedLeft_ = grid.left;
    placedTop_ = grid.top;
    shiftable_ = true;
    flags_.resize(static_cast<size_t>(count));
    // Rounded up so a last, partly filled run has its extent too: 130 points give (130 + 63) >> 6
    // = 3.
    extents_.resize(static_cast<size_t>((count + (1 << kExtentShift) - 1) >> kExtentShift));
    std::vector<double>& steps = steps_;
    steps.resize(arrowInterval > 0 ? static_cast<size_t>(count) : 0);
    const int pieces = (count + kPlacingPiece - 1) / kPlacingPiece;
    // A piece is 256 runs of 64 points, so no two pieces write the same extent, and each writes
    // only its own points' pixels, flags and steps.
    gfx::raster::forEachIndex(pieces, [&](int piece) {
        const int first = piece * kPlacingPiece;
        placeRun(first, std::min(count, first + kPlacingPiece), arrowInterval > 0 ? &steps : nullptr);
    });
    if (arrowInterval > 0)
        markArrows(steps, arrowInterval);
    kept.clear();
}

// first must be a multiple of the run length, since the loop starts at the beginning of first's
// run and stores one extent for it.
void TrackPlan::placeRun(int first, int last, std::vector<double>* steps)
{
    // Raw pointers: the flags' bytes could otherwise be taken to change the arrays' own fields.
    const TrackPoint* const from = points_->data();
    TrackPixel* const pixels = placedPixels_.data();
    uint8_t* const flags = flags_.data();
    double* const distances = steps ? steps->data() : nullptr;
    const WorldGrid grid = grid_;
    const double zoom = grid.zoom;
    for (int run = first >> kExtentShift; run << kExtentShift < last; ++run) {
        // Starts inverted so the first point sets every edge. A run of deleted points only stays
        // this way.
        Extent e{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, true};
        const int end = std::min(last, (run + 1) << kExtentShift);
        for (int k = run << kExtentShift; k < end; ++k) {
            const TrackPoint& p = from[k];
            double x = 0, y = 0;
            bool placed = true;
            if (!grid.degrees && p.zone == grid.zone) {
                // WorldGrid::place for the view's own zone.
                x = p.easting;
                y = p.northing;
            } else {
                placed = grid.place(p, x, y);
                if (!placed)
                    x = y = 0;
            }
            pixels[k] = grid.window(x, y);
            const bool gone = deletedTrackPoint(p);
            // A position that is not a number fails both comparisons and so becomes unsteady.
            const bool steady =
                std::abs(grid.offsetX(x)) < kKeptSegmentReach && std::abs(grid.offsetY(y)) < kKeptSegmentReach;
            // Assigned rather than merged, which also clears arrow marks left from an earlier
            // placing.
            flags[k] =
                static_cast<uint8_t>((placed ? kPlacedPoint : 0) | (gone ? kDeleted : 0) | (steady ? 0 : kUnsteady));
            if (distances && k > 0) {
                // The arrows' distance as pointDistance works it out, with the same operations in
                // the same order.
                const TrackPoint& q = from[k - 1];
                double distance;
                if (p.zone == q.zone) {
                    const double de = p.easting - q.easting;
                    const double dn = p.northing - q.northing;
                    distance = std::sqrt(de * de + dn * dn);
                } else {
                    distance = pointDistance(p, q);
                }
                // The first point's step is never written; markArrows starts after it and does not
                // read it.
                distances[k] = distance / zoom;
            }
            // Skips only the extent: the pixel, flags and step above are stored for deleted points
            // as well.
            if (gone)
                continue;
            // std::min and std::max would pass over such a coordinate here, leaving an extent that
            // looks complete, so the run is marked instead.
            if (std::isnan(p.lat) || std::isnan(p.lon))
                e.known = false;
            e.south = std::min(e.south, p.lat);
            e.north = std::max(e.north, p.lat);
            const double lon = longitudeNear(p.lon, grid.referenceLon);
            e.west = std::min(e.west, lon);
            e.east = std::max(e.east, lon);
        }
        extents_[static_cast<size_t>(run)] = e;
    }
}

// Where the walk's arrows fall due does not depend on where the view lies: every point after the
// first is visited once, in order, adding its distance from the one visited before.
void TrackPlan::markArrows(const std::vector<double>& steps, int interval)
{
    const PointArray& points = *points_;
    const int count = static_cast<int>(points.size());
    int first = 0;
    while (first < count - 1 && deleted(first))
        ++first;
    // Starting at half an interval brings the first arrow early. With interval 100 and steps of 30
    // the gap runs 50, 80, 110, so the second point after the first gets an arrow; from 0 it then
    // takes four more steps to reach 120.
    double gap = interval / 2;
    int before = first;
    for (int j = first + 1; j < count; ++j) {
        if (deleted(j))
            continue;
        // The stored step fits only direct neighbours. Across deleted points the distance is
        // measured from the last point visited.
        gap += before == j - 1
            ? steps[static_cast<size_t>(j)]
            : pointDistance(points[static_cast<size_t>(j)], points[static_cast<size_t>(before)]) / grid_.zoom;
        before = j;
        if (gap > interval) {
            flags_[static_cast<size_t>(j)] |= kArrowDue;
            gap = 0;
        }
    }
}

// Must test shiftable_ before setting it: until then it still tells how the previous frame lay,
// which decides whether that frame's kept segments can be used.
void TrackPlan::startFrame(const WorldGrid& grid)
{
    grid_ = grid;
    // A walk of a frame a part of a pixel away from the placing one merged other differences:
    // none of its segments is drawn again.
    if (!shiftable_)
        kept.clear();
    // A corner moved from 1000 to 990 at 2 units per pixel gives 5: the points move 5 pixels
    // right. The vertical order is reversed because window rows grow downwards.
    const double shiftX = (placedLeft_ - grid.left) / grid.perPixel, shiftY = (grid.top - placedTop_) / grid.perPixel;
    shiftable_ = isWholePixelShift(shiftX) && isWholePixelShift(shiftY);
    shiftX_ = shiftable_ ? std::llround(shiftX) : 0;
    shiftY_ = shiftable_ ? std::llround(shiftY) : 0;
    walked.clear();
    walked.reserve(kept.size());
    const ViewBounds& v = viewBounds;
    runInside_.resize(extents_.size());
    runBeyond_.resize(extents_.size());
    for (size_t r = 0; r < extents_.size(); ++r) {
        const Extent& e = extents_[r];
        runInside_[r] = e.known && e.south >= v.viewSouthLat && e.north <= v.viewNorthLat && e.west >= v.viewWestLon &&
            e.east <= v.viewEastLon;
        // A run with an unknown extent is neither inside nor beyond, which leaves the decision to
        // each point's own code.
        runBeyond_[r] = !e.known
            ? 0
            : static_cast<uint8_t>((e.north < v.viewSouthLat ? kSouthOfView : 0) |
                  (e.east < v.viewWestLon ? kWestOfView : 0) | (e.south > v.viewNorthLat ? kNorthOfView : 0) |
                  (e.west > v.viewEastLon ? kEastOfView : 0));
    }
}

// Uses the same fallback to the origin as placeRun, so an unplaceable point gets its pixel by one
// rule on both paths.
TrackPixel TrackPlan::placedAgain(int k) const
{
    double x = 0, y = 0;
    if (!grid_.place((*points_)[static_cast<size_t>(k)], x, y))
        x = y = 0;
    return grid_.window(x, y);
}

uint32_t TrackPlan::code(int k) const { return outsideCode((*points_)[static_cast<size_t>(k)]); }

TrackPlan& trackPlanFor(const TrackLook& look, bool force, const PointList& list)
{
    const WorldGrid grid = WorldGrid::ofView();
    const PlanKey key = keyOf(look, force, list, grid);
    const int32_t frame = paintState.framesPresented;
    // Entries of this frame and the one before stay, so several tracks can be drawn in one frame
    // without dropping each other's plans.
    std::erase_if(keptPlans, [&](const KeptPlan& p) { return p.drawnAt != frame && p.drawnAt != frame - 1; });
    auto found = std::find_if(
        keptPlans.begin(), keptPlans.end(), [&](const KeptPlan& p) { return p.key.sameTrackAndLook(key); });
    if (found == keptPlans.end()) {
        int64_t held = 0;
        for (const KeptPlan& p : keptPlans)
            held += p.key.count;
        // The budget is checked only when an entry is added; 8 << 20 allows 8388608 points over
        // all entries.
        if (held + key.count <= kKeptPointBudget) {
            keptPlans.push_back({});
            found = std::prev(keptPlans.end());
            found->plan = std::make_unique<TrackPlan>();
        }
    }
    TrackPlan& plan = found != keptPlans.end() ? *found->plan : unkeptPlan();
    // All must hold: an entry exists, a drag is painting, the entry was last drawn in this same
    // press, and nothing in the key changed.
    const bool fromKept =
        found != keptPlans.end() && dragState.framesHeld > 0 && found->drag == dragState.drag && found->key == key;
    if (fromKept) {
        ++counts.walksFromKept;
    } else {
        plan.place(list, grid, key.arrowInterval);
    }
    if (found != keptPlans.end()) {
        found->key = key;
        found->drawnAt = frame;
        found->drag = dragState.drag;
    }
    plan.startFrame(grid);
    return plan;
}

// A new number no longer matches the one stored in any entry, so the first frame after a press
// places its tracks anew.
void beginMapDrag() { ++dragState.drag; }

// Counted rather than set, so overlapping holders do not end each other's hold.
DragFrame::DragFrame() { ++dragState.framesHeld; }

DragFrame::~DragFrame() { --dragState.framesHeld; }

// Destroys the plans, so no reference from trackPlanFor to a kept one may be used afterwards.
void forgetTrackPlans() { keptPlans.clear(); }

TrackPlanCounts& trackPlanCounts() { return counts; }

} // namespace terrakit
