#pragma once
// Where a track's points fall in the window, and a long track's walk kept from one frame of a
// drag to the next.
//
// A point's window pixel is the nearest whole pixel to its offset from the view's top-left corner
// over the scale, the rule every position drawn on the map follows (nearestPixelOf), so that a
// waypoint on a track point lies on that point's pixel.
//
// A long track's walk (where the merging of segments too short to show stopped, the segments'
// colours, where arrows fall due) is kept with its placed points. The next frame of the same drag
// draws a kept segment that starts inside the view again without walking its points: a drag moves
// the view's corner by whole pixels, which shift every placed point alike, so the merging from
// there, which depends only on differences of placed points, is what a whole draw would find.
// Segments that start outside the view are walked point by point, as the whole draw walks them;
// a move by a part of a pixel keeps no segment and places every point again.
//
// Kept only while a drag goes on: a frame that is not the drag's own, a new press, or a change of
// the track's points or their count, the scale, the zone or the grid, the track's look, the
// colours, the shading or the arrows, and the next frame walks the whole track and keeps it anew.
// Guarded by sceneLock, as all drawing is.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "terrakit/model/layer_stats.h"
#include "terrakit/model/records.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/track_drawing.h"

namespace terrakit {

struct TrackPixel {
    int x, y;
};

// The edges of the view's latitude and longitude bounds a point lies beyond, as bits: a segment
// whose two ends share one lies wholly outside the view.
inline constexpr uint32_t kSouthOfView = 1, kWestOfView = 2, kNorthOfView = 4, kEastOfView = 8;
inline uint32_t outsideCode(const TrackPoint& p)
{
    const ViewBounds& v = viewBounds;
    const double lon = longitudeNear(p.lon, v.referenceLon);
    return (p.lat < v.viewSouthLat ? kSouthOfView : 0u) | (lon < v.viewWestLon ? kWestOfView : 0u) |
        (p.lat > v.viewNorthLat ? kNorthOfView : 0u) | (lon > v.viewEastLon ? kEastOfView : 0u);
}

// Deleted points carry negated coordinates.
inline bool deletedTrackPoint(const TrackPoint& p)
{
    constexpr double kDeletedEasting = -2;
    return p.easting < kDeletedEasting;
}

// The view's scale and grid, and its top-left corner.
struct WorldGrid {
    bool degrees = false;
    int zone = 0;
    double zoom = 1;          // metres per pixel of the view, which decides how other zones are carried in
    double perPixel = 1;      // metres (UTM) or degrees (the degree grid) per pixel
    double left = 0, top = 0; // the corner's easting and northing, or longitude and latitude
    double referenceLon = 0;  // longitudes are taken near it (viewLongitudeReference)

    static WorldGrid ofView();
    // The position of p in the view's zone (easting, northing) or on the degree grid (longitude,
    // latitude); false when p lies too many zones away.
    bool place(const TrackPoint& p, double& x, double& y) const;
    // Pixels from the view's corner to a placed position (not rounded).
    double offsetX(double x) const { return (x - left) / perPixel; }
    double offsetY(double y) const { return (top - y) / perPixel; }
    TrackPixel window(double x, double y) const { return {nearestPixelOf(offsetX(x)), nearestPixelOf(offsetY(y))}; }
};

// A kept segment is drawn again only where its start lies this near the window: farther out the
// window pixels are held at kFarthestPixel, and merging there is not a matter of differences.
inline constexpr int kKeptSegmentReach = static_cast<int>(kFarthestPixel / 2);

// A walked segment of a long track: from point start to point end.
struct KeptSegment {
    enum Kind : uint8_t {
        Drawn,
        // Every point on one pixel: nothing drawn, the walk went on from each to the next (the
        // walk's steps from one point to the next on the same pixel, kept as one).
        SamePixel,
        Unplaced, // an end too many zones away: nothing drawn, a pending arrow dropped
    };
    int32_t start = 0, end = 0;
    uint32_t colour = 0;
    Kind kind = Drawn;
    bool arrowDue = false; // an arrow fell due on one of its points
    bool colourKnown = false;
};

class TrackPlan {
public:
    // Places the points and marks where arrows fall due (interval 0: none).
    void place(const PointList& list, const WorldGrid& grid, int arrowInterval);
    // The view's bounds and origin for this frame's walk.
    void startFrame(const WorldGrid& grid);

    bool deleted(int k) const { return (flags_[static_cast<size_t>(k)] & kDeleted) != 0; }
    bool placed(int k) const { return (flags_[static_cast<size_t>(k)] & kPlacedPoint) != 0; }
    bool arrowDue(int k) const { return (flags_[static_cast<size_t>(k)] & kArrowDue) != 0; }
    bool steady(int k) const { return (flags_[static_cast<size_t>(k)] & kUnsteady) == 0; }
    TrackPixel pixel(int k) const
    {
        if (!steady(k) || !shiftable_)
            return placedAgain(k);
        const TrackPixel p = placedPixels_[static_cast<size_t>(k)];
        return {shifted(p.x, shiftX_), shifted(p.y, shiftY_)};
    }
    // Whether a kept segment starting at point k may be drawn again: k lies inside the view's
    // latitude and longitude bounds (so no segment from k is dropped as outside them), near
    // enough the window that the merging from k depends only on differences of placed points.
    // pixel: k's window pixel.
    bool startsKeptSegment(int k, TrackPixel& pixel) const
    {
        const size_t run = static_cast<size_t>(k) >> kExtentShift;
        if (!shiftable_ || !steady(k) || (!runInside_[run] && (runBeyond_[run] || code(k) != 0)))
            return false;
        pixel = this->pixel(k);
        return withinReach(pixel);
    }
    // Whether the kept segment may be drawn again as it stands: its start may start one
    // (startsKeptSegment), and for steps on one pixel every point they pass lies inside the view's
    // bounds, so that none of them is dropped as outside them. start: its start's window pixel.
    bool replayable(const KeptSegment& kept, TrackPixel& start) const
    {
        if (!startsKeptSegment(kept.start, start))
            return false;
        if (kept.kind != KeptSegment::SamePixel)
            return true;
        for (size_t run = static_cast<size_t>(kept.start) >> kExtentShift;
             run <= static_cast<size_t>(kept.end) >> kExtentShift; ++run)
            if (!runInside_[run])
                return false;
        return true;
    }
    // Keeps a step from start to end on one pixel, as one with the steps just before it.
    void keepSamePixel(int start, int end, bool arrowDue)
    {
        if (!walked.empty() && walked.back().kind == KeptSegment::SamePixel && walked.back().end == start) {
            walked.back().end = end;
            walked.back().arrowDue = walked.back().arrowDue || arrowDue;
            return;
        }
        walked.push_back({start, end, 0, KeptSegment::SamePixel, arrowDue, false});
    }
    // Near enough the window for a segment starting there to be kept.
    static bool withinReach(TrackPixel p)
    {
        return std::abs(p.x) < kKeptSegmentReach && std::abs(p.y) < kKeptSegmentReach;
    }
    // Whether the segment from a to b lies wholly beyond one edge of those bounds; aCode caches
    // a's outside code between calls (-1: not yet known).
    bool outside(int a, int64_t& aCode, int b) const
    {
        const size_t ra = static_cast<size_t>(a) >> kExtentShift, rb = static_cast<size_t>(b) >> kExtentShift;
        if (runBeyond_[ra] & runBeyond_[rb])
            return true;
        if (runInside_[ra] || runInside_[rb])
            return false;
        if (aCode < 0)
            aCode = code(a);
        return (static_cast<uint32_t>(aCode) & code(b)) != 0;
    }

    // The last frame's walk, and this frame's as it is walked.
    std::vector<KeptSegment> kept, walked;

private:
    // kUnsteady: a position that is not a number, infinite, or so far from the placing frame's
    // corner that its window pixel was held there; such a point is placed again in each frame,
    // and no kept segment passes it.
    enum Flag : uint8_t { kPlacedPoint = 1, kDeleted = 2, kArrowDue = 4, kUnsteady = 8 };
    // The latitude and longitude extent of a run of points, deleted ones left out.
    struct Extent {
        double south, north, west, east;
        bool known; // false when a coordinate is not a number
    };
    static constexpr int kExtentShift = 6; // runs of 64 points
    uint32_t code(int k) const;
    TrackPixel placedAgain(int k) const;
    // A window pixel of the placing frame in this frame's window, held as far out as any.
    static int shifted(int pixel, int64_t shift)
    {
        const auto limit = static_cast<int64_t>(kFarthestPixel);
        return static_cast<int>(std::clamp(pixel + shift, -limit, limit));
    }
    void placeRun(int first, int last, std::vector<double>* steps);
    void markArrows(const std::vector<double>& steps, int interval);

    const PointArray* points_ = nullptr;
    WorldGrid grid_;
    // The window pixels of the frame that placed the points, which this frame's corner shifts by
    // whole pixels.
    std::vector<TrackPixel> placedPixels_;
    double placedLeft_ = 0, placedTop_ = 0;
    int64_t shiftX_ = 0, shiftY_ = 0;
    // False when this frame's corner lies a part of a pixel away from the placing frame's, or too
    // far to count in pixels: every point is placed again.
    bool shiftable_ = true;
    std::vector<uint8_t> flags_;
    std::vector<double> steps_; // pixels from each point to the one before, while arrows are marked
    std::vector<Extent> extents_;
    // Per run of points, this frame: inside the view's bounds, and the edges every point lies beyond.
    std::vector<uint8_t> runInside_, runBeyond_;
};

// The plan this frame walks a long track with: its walk kept from the frame before when this is
// the same drag's frame and only the view moved, else placed anew with no walk kept.
TrackPlan& trackPlanFor(const TrackLook& look, bool force, const PointList& list);

// A press that may start a drag of the map.
void beginMapDrag();
// Held while a drag paints its frame: the frames whose tracks may be drawn from kept walks.
class DragFrame {
public:
    DragFrame();
    ~DragFrame();
    DragFrame(const DragFrame&) = delete;
    DragFrame& operator=(const DragFrame&) = delete;
};
// Lets every kept walk go.
void forgetTrackPlans();

// What the drawing of long tracks cost: tracks drawn from a kept walk, kept segments drawn again
// without walking, and points walked one by one.
struct TrackPlanCounts {
    int64_t walksFromKept = 0;
    int64_t segmentsReplayed = 0;
    int64_t pointsWalked = 0;
};
TrackPlanCounts& trackPlanCounts();

} // namespace terrakit
