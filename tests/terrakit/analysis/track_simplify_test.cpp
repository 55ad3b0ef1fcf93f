// The removal cost of the simplification and the shape of the spline preview.
#include "terrakit/analysis/track_simplify.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

#include "terrakit/core/host_services.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"

using namespace terrakit;

namespace {

// Points at metre offsets east and north of a place in zone 10, with positions in degrees and
// times that grow with the distance along the track (one second per metre).
std::vector<TrackPoint> simplifyTestPoints(const std::vector<std::pair<double, double>>& offsets)
{
    // Time and elevation both follow the distance covered, so a test can work out either from
    // metres. After a step of (10, 5) the distance is 11.18 m, which gives 11 whole seconds and an
    // elevation of 101.118.
    std::vector<TrackPoint> points;
    double along = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
        TrackPoint p{};
        p.easting = 500000 + offsets[i].first;
        p.northing = 4000000 + offsets[i].second;
        p.zone = 10;
        if (i > 0)
            along += std::hypot(offsets[i].first - offsets[i - 1].first, offsets[i].second - offsets[i - 1].second);
        p.time = 1700000000 + static_cast<int64_t>(along);
        p.ele = 100 + along / 10;
        utmToWgs84LatLon(p.northing, p.easting, p.zone, p.lat, p.lon);
        points.push_back(p);
    }
    return points;
}

TEST(SimplifyRemovalCost, TheDistanceToTheChordOfTheLiveNeighbours)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> offsets;
        std::vector<size_t> deleted;
        int index;
        double metres;
    };
    // In the third row the point lies 10 m past the chord's end, so the cost is hypot(10, 4),
    // about 10.77, and not the 4 m to the extended line. In the fourth, point 1 is deleted and the
    // chord runs from point 0 to point 3, 3 m from point 2. In the last the chord has no length,
    // and the distance to its single position is 5.
    const Case cases[] = {
        {"on the chord", {{0, 0}, {10, 0}, {20, 0}}, {}, 1, 0},
        {"beside the chord", {{0, 0}, {10, 5}, {20, 0}}, {}, 1, 5},
        {"beyond the chord's end: to the nearer end", {{0, 0}, {30, 4}, {20, 0}}, {}, 1, std::hypot(10, 4)},
        {"deleted neighbours are passed over", {{0, 0}, {10, 7}, {10, 3}, {20, 0}}, {1}, 2, 3},
        {"the chord of one position", {{0, 0}, {3, 4}, {0, 0}}, {}, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TrackPoint> points = simplifyTestPoints(c.offsets);
        // A deleted point keeps its place in the list and is marked by negated coordinates, so the
        // index of the point under test does not shift.
        for (size_t d : c.deleted) {
            points[d].easting = -points[d].easting;
            points[d].northing = -points[d].northing;
        }
        EXPECT_NEAR(removalCost(points, c.index), c.metres, 1e-6);
    }
}

TEST(SplinePreview, AStraightEvenTrackStaysOnItsLine)
{
    struct Case {
        const char* name;
        std::vector<double> eastings;
        bool nonuniform;
    };
    const Case cases[] = {
        {"uniform over even steps", {0, 10, 20, 30, 40, 50}, false},
        {"nonuniform over uneven steps", {0, 10, 40, 50, 55, 80}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<double, double>> offsets;
        for (double e : c.eastings)
            offsets.push_back({e, 0});
        PointList track;
        track.points = simplifyTestPoints(offsets);
        const PointList spline = splineTrack(track, 3, 1.0, c.nonuniform);
        // Six points have three inner segments, 1-2, 2-3 and 3-4, and each gets 3 new points: 15
        // in all. The first and last segments get none.
        ASSERT_EQ(spline.count(), 6 + 3 * 3);
        // Segment 1-2: its start, then the points at a quarter, 7/12 and 11/12 of its length.
        const double from = c.eastings[1], to = c.eastings[2];
        // The first new point lies at a quarter of the segment and the others follow in steps of a
        // third.
        const double fractions[] = {0.25, 7.0 / 12, 11.0 / 12};
        EXPECT_EQ(spline.points[1].easting, track.points[1].easting);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const TrackPoint& p = spline.points[static_cast<size_t>(k) + 2];
            // On the uneven track the segment runs from 10 to 40 m, so the new points belong at
            // 17.5, 27.5 and 37.5 m.
            const double metres = from + fractions[k] * (to - from);
            EXPECT_NEAR(p.easting, 500000 + metres, 0.01);
            EXPECT_NEAR(p.northing, 4000000, 0.01);
            EXPECT_NEAR(p.ele, 100 + metres / 10, 1e-6);
            // Times are cut to whole seconds: 17.5 m gives second 17.
            EXPECT_EQ(p.time, 1700000000 + static_cast<int64_t>(metres + 1e-6));
            EXPECT_EQ(p.zone, 10);
        }
        // The last segment stays empty, so the final two points are the track's own points 4 and
        // 5.
        EXPECT_EQ(spline.points[spline.points.size() - 2].easting, track.points[4].easting);
        EXPECT_EQ(spline.points.back().easting, track.points[5].easting);
    }
}

TEST(SplinePreview, RepeatedPositionsAreDroppedAndShortTracksKept)
{
    PointList track;
    // The repeats at 10 m and at 30 m would make segments of no length, so they have to go before
    // the spline is computed.
    track.points = simplifyTestPoints({{0, 0}, {10, 0}, {10, 0}, {20, 3}, {30, 0}, {30, 0}, {40, 2}, {50, 0}});
    const PointList spline = splineTrack(track, 2, 1.0, false);
    // Six distinct positions: the three inner segments get 2 points each.
    EXPECT_EQ(spline.count(), 1 + 3 * 3 + 2);
    for (size_t i = 1; i + 2 < spline.points.size(); ++i)
        EXPECT_FALSE(spline.points[i].easting == spline.points[i - 1].easting &&
            spline.points[i].northing == spline.points[i - 1].northing)
            << i;

    PointList two;
    two.points = simplifyTestPoints({{0, 0}, {10, 0}});
    // Two points have no inner segment, so nothing is added.
    EXPECT_EQ(splineTrack(two, 3, 1.0, true).count(), 2);
}

// A count no track could hold leaves the track as it is instead of asking for the memory.
TEST(SplinePreview, CountsBeyondAnyTrackLeaveItAsItIs)
{
    PointList track;
    track.points = simplifyTestPoints({{0, 0}, {10, 0}, {20, 3}, {30, 0}, {40, 2}});
    // Five points have two inner segments, so a count of 20 million would ask for 40 million new
    // points. Zero and negative counts are turned away in the same manner.
    for (int32_t count : {0, -5, 20'000'000, std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(splineTrack(track, count, 1.0, false).count(), 5) << count;
    // A count of 1000 is still carried out, which shows that the limit does not catch large
    // previews a user may want.
    EXPECT_GT(splineTrack(track, 1000, 1.0, false).count(), 1000) << "large but sane";
}

} // namespace

namespace simplify_nesting {

// A host that, the first time the simplification lets it run its messages, starts a newer
// simplification of the same track, as a second click in the host's dialog does.
class NestingHost : public HostServices {
public:
    int messageBox(const std::string&, const std::string&, unsigned) override { return IDOK; }
    bool openUrl(const std::string&) override { return false; }
    void setCursor(int) override
    {
        if (nested_)
            return;
        // The flag is set before the nested call, since that run may call setCursor as well and
        // would otherwise start another one inside itself.
        nested_ = true;
        simplifyTracks(0, static_cast<int16_t>(SimplifyCommand::simplify), kInnerCount, 0, kPath);
    }

    // This differs from the 1000 points asked for by the outer run, so the number of live points
    // tells whose preview was left.
    static constexpr int kInnerCount = 300;
    static constexpr const char* kPath = "/tracks/long.gpx";

private:
    bool nested_ = false;
};

TEST(SimplifyPreview, ANewerPreviewStartedWhileOneRunsReplacesIt)
{
    constexpr int kPoints = 2000;
    std::vector<std::pair<double, double>> offsets;
    // The wave makes the points differ in removal cost, which a straight line would not.
    for (int i = 0; i < kPoints; ++i)
        offsets.emplace_back(i * 10.0, 50.0 * std::sin(i / 20.0));
    Layer layer;
    initLayer(layer);
    layer.path = NestingHost::kPath;
    Track& track = layer.tracks.emplace_back();
    initTrack(track);
    track.list.points = simplifyTestPoints(offsets);
    // The layer is moved into the global store, where simplifyTracks finds it by index and path.
    // The reference track must not be used after this.
    layers.push_back(std::move(layer));
    NestingHost host;
    // The services keep a pointer to this local host, so it has to be unset before the test
    // returns.
    setHostServices(&host);

    EXPECT_EQ(simplifyTracks(0, static_cast<int16_t>(SimplifyCommand::simplify), 1000, 0, NestingHost::kPath), 0);
    setHostServices(nullptr);
    const auto& points = simplifyState.simplifyPreview.points;
    // Removed points stay in the preview, marked as deleted, so the size of the list would not
    // give the simplified count.
    const auto live = std::count_if(points.begin(), points.end(), [](const TrackPoint& p) { return !p.isDeleted(); });
    EXPECT_EQ(live, NestingHost::kInnerCount) << "the newer preview stands, untouched by the older run";
    // The preview and the layer are both global and would otherwise carry over into later tests.
    discardSimplifyPreview();
    layers.clear();
}

} // namespace simplify_nesting
