// The extents of a large layer, found in runs side by side, are bit for bit those of the walk in
// order, for every layer shape that takes the side-by-side way and for those that leave it.
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/track_points.h"

using namespace terrakit;

namespace {

// The cases place their odd points by this number, so they meet the edges of runs only while it
// equals the run length computeLayerBounds works with.
constexpr size_t kRun = size_t{1} << 16; // the points of one run

// Takes the points by value and moves them in, so large tracks are not copied again. Nothing here
// derives hasEle from the points; the caller states it.
Track trackOfPoints(std::vector<TrackPoint> points, bool hasEle)
{
    Track t;
    initTrack(t);
    t.list.points = std::move(points);
    t.list.hasEle = hasEle;
    return t;
}

#ifdef MW_TEST_HOOKS
// A wandering track of count points from (lat, lon); elevations repeat so that equal values,
// 0 and -0 among them, meet at the edges of runs.
std::vector<TrackPoint> wanderingPoints(size_t count, double lat, double lon)
{
    std::vector<TrackPoint> points;
    points.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Climbs from 0 to 0.04999 degree over 5000 points and starts again. Longitude goes east
        // in even stretches and west in odd ones, while the tiny term in i makes the latitude
        // drift steadily north.
        const double step = static_cast<double>(i % 5000) * 1e-5;
        // Of every seven points one is 0 and the next -0; the rest run through whole numbers from
        // -100 to 199, so the same lowest and highest values turn up in many runs.
        const double ele = (i % 7 == 0) ? 0.0 : (i % 7 == 1) ? -0.0 : static_cast<double>(i % 300) - 100;
        points.push_back(testing_support::wgs84Point(
            lat + step + static_cast<double>(i) * 1e-7, lon + ((i / 5000) % 2 ? step : -step), ele));
    }
    return points;
}

// Compares more strictly than ==, which takes 0 and -0 as equal, and also lets two NaNs of the
// same bits match.
uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

void expectSameBounds(const Layer& pieces, const Layer& walked)
{
    const double Layer::*layerFields[] = {&Layer::north, &Layer::south, &Layer::east, &Layer::west, &Layer::wrapNorth,
        &Layer::wrapSouth, &Layer::wrapEast, &Layer::wrapWest};
    for (const double Layer::*field : layerFields)
        EXPECT_EQ(bitsOf(pieces.*field), bitsOf(walked.*field)) << pieces.*field << " against " << walked.*field;
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(pieces.tracks.size(), walked.tracks.size());
    for (size_t t = 0; t < pieces.tracks.size(); ++t) {
        const Track& a = pieces.tracks[t];
        const Track& b = walked.tracks[t];
        SCOPED_TRACE("track " + std::to_string(t));
        EXPECT_EQ(bitsOf(a.north), bitsOf(b.north));
        EXPECT_EQ(bitsOf(a.south), bitsOf(b.south));
        EXPECT_EQ(bitsOf(a.east), bitsOf(b.east));
        EXPECT_EQ(bitsOf(a.west), bitsOf(b.west));
        EXPECT_EQ(bitsOf(a.list.minEle), bitsOf(b.list.minEle));
        EXPECT_EQ(bitsOf(a.list.maxEle), bitsOf(b.list.maxEle));
    }
}

// The build function receives a layer already initialised and only adds tracks and waypoints to
// it.
struct BoundsCase {
    const char* name;
    std::function<void(Layer&)> build;
};

TEST(LayerBoundsInPieces, SameAsTheWalkInOrder)
{
    const BoundsCase cases[] = {
        {"one long track, deleted points on the edges of runs, eastings of 0",
            [](Layer& layer) {
                // Three full runs and a rest of 17 points, so the last piece is a short one.
                std::vector<TrackPoint> points = wanderingPoints(3 * kRun + 17, 46.5, 7.5);
                // A negated easting marks a point as deleted. The indexes are the first point, the
                // last of run 0 (65535), the first of run 1 (65536), one inside run 2 (131075) and
                // the very last.
                for (size_t i : {size_t{0}, kRun - 1, kRun, 2 * kRun + 3, points.size() - 1})
                    points[i].easting = -points[i].easting;
                points[kRun + 1].easting = 0;
                points[kRun + 1].ele = 9999; // counts for the extent, not for the elevations
                layer.tracks.push_back(trackOfPoints(std::move(points), true));
            }},
        {"waypoints, short, empty and deleted tracks, a track without elevations",
            [](Layer& layer) {
                Waypoint& w = layer.waypoints.emplace_back();
                w.position = testing_support::wgs84Point(40.25, 3.5, 12);
                Waypoint& gone = layer.waypoints.emplace_back();
                // Far north and east of everything else in this layer, so counting this deleted
                // waypoint would visibly stretch the extent.
                gone.position = testing_support::wgs84Point(80, 60, 12);
                gone.position.easting = -1;
                layer.tracks.push_back(trackOfPoints(wanderingPoints(30, 41, 4), true));
                layer.tracks.push_back(trackOfPoints({}, true));
                layer.tracks.push_back(trackOfPoints(wanderingPoints(kRun + 5, 42, 5), false));
                // A track with no live point at all, also placed outside the others' area.
                std::vector<TrackPoint> deleted = wanderingPoints(kRun / 2, 60, 20);
                for (TrackPoint& p : deleted)
                    p.easting = -p.easting;
                layer.tracks.push_back(trackOfPoints(std::move(deleted), true));
                layer.tracks.push_back(trackOfPoints(wanderingPoints(kRun + kRun / 3, 39.5, 2), true));
            }},
        {"a layer across the 180th meridian keeps the walk in order",
            [](Layer& layer) {
                // Each track alone has more than one run of points, so the layer is not kept from
                // the side-by-side way by its size.
                layer.tracks.push_back(trackOfPoints(wanderingPoints(kRun + 1, -16.5, 179.9), true));
                layer.tracks.push_back(trackOfPoints(wanderingPoints(kRun + 1, -16.5, -179.9), true));
            }},
        {"a span of 165 degrees across the prime meridian",
            [](Layer& layer) {
                layer.tracks.push_back(trackOfPoints(wanderingPoints(kRun + 1, 10, -80), true));
                layer.tracks.push_back(trackOfPoints(wanderingPoints(kRun + 1, -10, 85), true));
            }},
        {"a span a waypoint widens past the side-by-side limit",
            [](Layer& layer) {
                layer.tracks.push_back(trackOfPoints(wanderingPoints(kRun + 1, 10, -80), true));
                layer.tracks.push_back(trackOfPoints(wanderingPoints(kRun + 1, 10, 85), true));
                // The tracks alone span about 165 degrees, as in the case before; this waypoint at
                // 100 east makes it 180. The span has to be judged with the waypoints included.
                Waypoint& w = layer.waypoints.emplace_back();
                w.position = testing_support::wgs84Point(10, 100, 0);
            }},
        {"an elevation that is not a number keeps the walk in order",
            [](Layer& layer) {
                std::vector<TrackPoint> points = wanderingPoints(2 * kRun + 9, 47, 8);
                // Every ordering comparison with NaN is false, so a minimum or maximum depends on
                // where in the order the NaN is met, and runs joined afterwards could answer
                // differently.
                points[kRun + 2].ele = std::numeric_limits<double>::quiet_NaN();
                points[0].ele = std::numeric_limits<double>::quiet_NaN();
                layer.tracks.push_back(trackOfPoints(std::move(points), true));
            }},
        {"a flat track: 0 in the first run, -0 in the next, the first found stays",
            [](Layer& layer) {
                std::vector<TrackPoint> points = wanderingPoints(2 * kRun, 47, 8);
                // Points 0 to 65535 get 0 and the next 65536 get -0. The two compare equal, so
                // only the order in which the runs are joined decides which one stays, and only
                // the bits show it.
                for (size_t i = 0; i < points.size(); ++i)
                    points[i].ele = (i / kRun) % 2 ? -0.0 : 0.0;
                layer.tracks.push_back(trackOfPoints(std::move(points), true));
            }},
        {"too few points for runs",
            [](Layer& layer) { layer.tracks.push_back(trackOfPoints(wanderingPoints(kRun, 47, 8), true)); }},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Layer pieces;
        initLayer(pieces);
        c.build(pieces);
        // Copied before either computation, so both start from the same points and neither sees
        // the other's results.
        Layer walked = pieces;
        computeLayerBounds(pieces);
        test_hooks::computeLayerBoundsInOrder(walked);
        expectSameBounds(pieces, walked);
    }
}

#endif

// The walk in order is not merely matched: a side-by-side layer's extents are the right ones.
TEST(LayerBoundsInPieces, ExtentsOfALargeLayer)
{
    Layer layer;
    initLayer(layer);
    std::vector<TrackPoint> points;
    // The remainders give latitudes 45 to 45.999, longitudes 6 to 7.999 and elevations 100 to 149.
    // With 196608 points each cycle is completed many times, so the extremes occur in every run.
    for (size_t i = 0; i < 3 * kRun; ++i)
        points.push_back(testing_support::wgs84Point(45 + static_cast<double>(i % 1000) * 1e-3,
            6 + static_cast<double>(i % 2000) * 1e-3, 100 + static_cast<double>(i % 50)));
    layer.tracks.push_back(trackOfPoints(std::move(points), true));
    computeLayerBounds(layer);
    EXPECT_NEAR(layer.south, 45, 1e-7);
    EXPECT_NEAR(layer.north, 45.999, 1e-7);
    EXPECT_NEAR(layer.west, 6, 1e-7);
    EXPECT_NEAR(layer.east, 7.999, 1e-7);
    // The layer stays clear of the 180th meridian, so its wrapped extents equal the plain ones.
    EXPECT_NEAR(layer.wrapWest, 6, 1e-7);
    EXPECT_NEAR(layer.wrapEast, 7.999, 1e-7);
    // Elevations are whole numbers that pass through no conversion to the grid, so they are
    // compared exactly.
    EXPECT_EQ(layer.tracks[0].list.minEle, 100);
    EXPECT_EQ(layer.tracks[0].list.maxEle, 149);
}

} // namespace
