#include "terrakit/model/layer_stats.h"

#include <cmath>
#include <gtest/gtest.h>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/locale_zone.h"
#include "tests/support/recording_sink.h"

using namespace terrakit;

namespace {

class LayerStats : public testing_support::CommaLocaleAndZone {
protected:
    void TearDown() override
    {
        layers.clear();
        displaySettings.shadeType = ShadeElevation;
        CommaLocaleAndZone::TearDown();
    }
};

// A point at (x, y) metres from an origin in zone 32.
TrackPoint at(double x, double y, double ele, int64_t time)
{
    TrackPoint p{};
    p.easting = 500000 + x;
    p.northing = 5000000 + y;
    p.zone = 32;
    p.ele = ele;
    p.time = time;
    p.hr = 255;
    p.cad = 255;
    p.temp = -500;
    p.power = -1;
    return p;
}

Track trackOf(std::vector<TrackPoint> points, bool ele = true, bool time = true)
{
    Track t;
    initTrack(t);
    t.list.points = std::move(points);
    t.list.hasEle = ele;
    t.list.hasTime = time;
    return t;
}

// Elevations 100, 105, 105, 95, 125 smooth (two on either side) to 103.33, 101.25, 106, 107.5,
// 108.33. Steps: 50 m down 2.083 in 10 s; standing 60 s; 100 m up 1.5 in 20 s (grade 0.015);
// 100 m up 0.833 in 10 s (grade 0.0083, flat).
TEST_F(LayerStats, HandComputedTrack)
{
    Layer layer;
    initLayer(layer);
    layer.path = "/data/tracks/ride.gpx";
    layer.tracks.push_back(trackOf({at(0, 0, 100, 1275395445), at(30, 40, 105, 1275395455), at(30, 40, 105, 1275395515),
        at(30, 140, 95, 1275395535), at(30, 240, 125, 1275395545)}));
    layer.waypoints.emplace_back();
    computeLayerStats(layer);
    const LayerStatistics& s = layer.stats;
    EXPECT_EQ(layer.fileName, "ride.gpx");
    EXPECT_EQ(layer.date, "06-01-2010") << "local date, zone pinned to Central European";
    EXPECT_DOUBLE_EQ(s.length, 250);
    EXPECT_DOUBLE_EQ(layer.tracks[0].list.length, 250);
    EXPECT_NEAR(s.climb, 1.5 + 0.8333333, 1e-6);
    EXPECT_NEAR(layer.tracks[0].list.climb, 2.3333333, 1e-6);
    EXPECT_NEAR(s.descend, 2.0833333, 1e-6);
    EXPECT_EQ(s.totalTime, 100);
    EXPECT_EQ(s.movingTime, 40);
    EXPECT_EQ(s.stoppedTime, 60);
    EXPECT_EQ(s.upTime, 20);
    EXPECT_EQ(s.downTime, 10);
    EXPECT_EQ(s.flatTime, 10);
    EXPECT_EQ(s.pace, 160);
    EXPECT_DOUBLE_EQ(s.avgSpeed, 22500);
    EXPECT_DOUBLE_EQ(s.maxSpeed, 10);
    EXPECT_DOUBLE_EQ(s.upDist, 100);
    EXPECT_DOUBLE_EQ(s.downDist, 50);
    EXPECT_DOUBLE_EQ(s.flatDist, 100);
    EXPECT_NEAR(s.upGrade, 0.015, 1e-9);
    EXPECT_NEAR(s.downGrade, 0.0416667, 1e-6);
    EXPECT_FLOAT_EQ(s.maxGrade, 0.015f);
    EXPECT_NEAR(s.minGrade, -0.0416667, 1e-6);
    EXPECT_NEAR(s.toughness, 250.0 / 10000, 1e-12);
    EXPECT_NEAR(s.effort, (50 + 600 + 1100) / 10000.0, 1e-9);
    EXPECT_EQ(s.numPoints, 6) << "five points and one waypoint";
    EXPECT_EQ(s.minHr, 255);
    EXPECT_EQ(s.maxHr, 0);
    EXPECT_EQ(s.minTemp, 5000);
    EXPECT_EQ(s.minPower, 2000);
}

TEST_F(LayerStats, EdgeCases)
{
    // Without times: no durations.
    Layer untimed;
    initLayer(untimed);
    untimed.tracks.push_back(trackOf({at(0, 0, 1, -1), at(100, 0, 2, -1), at(200, 0, 3, -1)}, true, false));
    computeLayerStats(untimed);
    EXPECT_EQ(untimed.stats.totalTime, 0);
    EXPECT_EQ(untimed.stats.movingTime, 0);
    EXPECT_EQ(untimed.stats.stoppedTime, 0);
    EXPECT_DOUBLE_EQ(untimed.stats.length, 200);
    EXPECT_EQ(untimed.date, "") << "the first track has no times: date kept";

    // Without elevations: the elevation sums read -1.
    Layer flat;
    initLayer(flat);
    flat.tracks.push_back(trackOf({at(0, 0, -1, 100), at(100, 0, -1, 110)}, false));
    computeLayerStats(flat);
    for (double v : {flat.stats.climb, flat.stats.descend, flat.stats.upDist, flat.stats.downDist, flat.stats.flatDist})
        EXPECT_EQ(v, -1);

    // 10 m up over 10 m counts as grade 0.1 (smoothing keeps a steady slope's steps).
    Layer steep;
    initLayer(steep);
    steep.tracks.push_back(
        trackOf({at(0, 0, 0, 0), at(10, 0, 20, 10), at(20, 0, 40, 20), at(30, 0, 60, 30), at(40, 0, 80, 40)}));
    computeLayerStats(steep);
    EXPECT_FLOAT_EQ(steep.stats.maxGrade, 0.1f);
    EXPECT_NEAR(steep.stats.upGrade, 0.1, 1e-12);

    // Deleted points count nowhere.
    Layer deleted;
    initLayer(deleted);
    TrackPoint gone = at(5000, 5000, 1, 105);
    gone.easting = -gone.easting;
    gone.northing = -gone.northing;
    deleted.tracks.push_back(trackOf({gone, at(0, 0, 1, 100), gone, at(100, 0, 1, 110), gone}, false));
    computeLayerStats(deleted);
    computeLayerBounds(deleted);
    EXPECT_DOUBLE_EQ(deleted.stats.length, 100);
    EXPECT_EQ(deleted.stats.numPoints, 2);
    EXPECT_DOUBLE_EQ(computeTrackLength(deleted.tracks[0].list), 100);
    EXPECT_LT(deleted.north - deleted.south, 0.001);

    // A layer with waypoints only.
    Layer marks;
    initLayer(marks);
    for (auto [lat, lon] : {std::pair{47.0, 8.0}, std::pair{46.0, 9.0}}) {
        Waypoint& w = marks.waypoints.emplace_back();
        initWaypoint(w);
        w.position.lat = lat;
        w.position.lon = lon;
        w.position.easting = 1;
    }
    computeLayerStats(marks);
    computeLayerBounds(marks);
    EXPECT_EQ(marks.stats.numPoints, 2);
    EXPECT_EQ(marks.north, 47);
    EXPECT_EQ(marks.south, 46);
    EXPECT_EQ(marks.east, 9);
    EXPECT_EQ(marks.west, 8);

    // Sensor ranges; the training-load results of an earlier analysis survive.
    Layer sensors;
    initLayer(sensors);
    sensors.stats.govss = 42;
    Track t = trackOf({at(0, 0, 1, 100), at(10, 0, 1, 110), at(20, 0, 1, 120), at(30, 0, 1, 130)}, false);
    t.list.hasHr = t.list.hasCad = t.list.hasTemp = t.list.hasPower = 1;
    const uint8_t hr[] = {90, 0, 150, 255};
    const uint8_t cad[] = {80, 255, 60, 90};
    const float temp[] = {20, 0, -500, -3};
    const int16_t power[] = {100, 250, 0, 180};
    for (int i = 0; i < 4; ++i) {
        t.list.points[i].hr = hr[i];
        t.list.points[i].cad = cad[i];
        t.list.points[i].temp = temp[i];
        t.list.points[i].power = power[i];
    }
    sensors.tracks.push_back(t);
    computeLayerStats(sensors);
    EXPECT_EQ(sensors.stats.govss, 42);
    EXPECT_EQ(sensors.stats.maxHr, 150) << "the first point only starts the walk";
    EXPECT_EQ(sensors.stats.minHr, 150);
    EXPECT_EQ(sensors.stats.maxCad, 90);
    EXPECT_EQ(sensors.stats.minCad, 60);
    EXPECT_EQ(sensors.stats.maxTemp, -3) << "0 never raises the maximum";
    EXPECT_EQ(sensors.stats.minTemp, -3);
    EXPECT_EQ(sensors.stats.maxPower, 250);
    EXPECT_EQ(sensors.stats.minPower, 0);
}

TEST_F(LayerStats, AbsurdInputsStayInRange)
{
    // Positions that are not numbers and times far apart: sums saturate, nothing overflows.
    Layer layer;
    initLayer(layer);
    TrackPoint nan = at(0, 0, 1, 0);
    nan.northing = NAN;
    layer.tracks.push_back(
        trackOf({at(0, 0, 1, INT64_MAX - 5), nan, at(10, 0, 1, INT64_MIN + 5), at(20, 0, 1, INT64_MAX)}));
    computeLayerStats(layer);
    EXPECT_EQ(layer.stats.pace, 0);
    EXPECT_GE(layer.stats.totalTime, 0);
}

TEST_F(LayerStats, WrappedBoundsAcrossTheAntimeridian)
{
    Layer layer;
    initLayer(layer);
    std::vector<TrackPoint> points;
    for (double lon : {179.9, 179.95, -179.95, -179.9}) {
        TrackPoint p{};
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, -16.5, lon, p.northing, p.easting, zone);
        p.zone = static_cast<uint8_t>(zone);
        p.ele = 10 + lon / 100;
        points.push_back(p);
    }
    layer.tracks.push_back(trackOf(points, true, false));
    layer.tracks.push_back(trackOf({}, false, false));
    computeLayerBounds(layer);
    EXPECT_NEAR(layer.wrapEast - layer.wrapWest, 0.2, 1e-6);
    EXPECT_NEAR(layer.wrapNorth, -16.5, 1e-6);
    EXPECT_NEAR(layer.east - layer.west, 359.9, 1e-6) << "the plain extent spans the world";
    EXPECT_NEAR(layer.north, -16.5, 1e-6) << "the empty track adds no extent";
    EXPECT_NEAR(layer.tracks[0].list.maxEle, 10 + 179.95 / 100, 1e-9);
    EXPECT_NEAR(layer.tracks[0].list.minEle, 10 - 179.95 / 100, 1e-9) << "the first point's easting is above 0 too";

    Layer empty;
    initLayer(empty);
    computeLayerBounds(empty);
    EXPECT_EQ(empty.north, -200);
    EXPECT_TRUE(std::isinf(empty.south));
}

TEST_F(LayerStats, ShadeRangeFixUpsAndTheScaleEvent)
{
    testing_support::RecordingSink sink;
    Layer a;
    initLayer(a);
    Track t = trackOf({at(0, 0, 250, -1), at(10, 0, 250, -1)}, true, false);
    a.tracks.push_back(t);
    computeLayerStats(a);
    computeLayerBounds(a);
    a.stats.minTemp = -250;
    a.stats.maxTemp = 12;
    a.stats.maxPower = 900;
    a.stats.minPower = -1;
    layers.push_back(a);
    Layer hidden = a;
    hidden.enabled = 0;
    hidden.tracks[0].list.minEle = 1;
    layers.push_back(hidden);
    computeShadeRange();
    EXPECT_EQ(shadeRange.rangeMinElevation, 250);
    EXPECT_EQ(shadeRange.rangeMaxElevation, 251) << "equal elevations: max + 1";
    EXPECT_EQ(shadeRange.rangeMinTemperature, 0) << "below -200 becomes 0";
    EXPECT_EQ(shadeRange.rangeMaxTemperature, 12);
    EXPECT_EQ(shadeRange.rangeMaxPower, 500);
    EXPECT_EQ(shadeRange.rangeMinPower, 0);
    EXPECT_DOUBLE_EQ(shadeRange.rangeMinSpeed, 0.36);
    EXPECT_EQ(shadeRange.rangeMaxSpeed, 1) << "0 and 0: max + 1";

    sink.clear();
    updateShadeScale();
    displaySettings.shadeType = ShadeTemperature;
    updateShadeScale();
    displaySettings.shadeType = ShadeSpeed;
    updateShadeScale();
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[0].id, EventId::updateScale);
    EXPECT_EQ(std::get<double>(sink.events[0].args[0]), 250);
    EXPECT_EQ(std::get<double>(sink.events[0].args[1]), 251);
    EXPECT_EQ(std::get<int32_t>(sink.events[0].args[2]), 0);
    EXPECT_EQ(std::get<double>(sink.events[1].args[0]), 0);
    EXPECT_DOUBLE_EQ(std::get<double>(sink.events[2].args[1]), 3600) << "metres per hour";

    layers.clear();
    computeShadeRange();
    EXPECT_EQ(shadeRange.rangeMinElevation, 0);
    EXPECT_EQ(shadeRange.rangeMaxElevation, 0);
}

} // namespace
