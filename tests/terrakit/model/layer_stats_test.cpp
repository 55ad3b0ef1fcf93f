#include "terrakit/model/layer_stats.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/port/numbers.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"

#include "tests/support/locale_zone.h"
#include "tests/support/recording_sink.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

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
    EXPECT_TRUE(
        std::isnan(std::get<double>(sink.events[2].args[0])) && std::isnan(std::get<double>(sink.events[2].args[1])))
        << "a file without times gives no speeds, whatever the fix-ups made of its range";

    // Times give speeds: the same walk timed, 10 m in 10 s.
    layers[0].tracks[0] = trackOf({at(0, 0, 250, 1000), at(10, 0, 250, 1010)}, true, true);
    computeLayerStats(layers[0]);
    computeShadeRange();
    sink.clear();
    updateShadeScale();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<double>(sink.events[0].args[1]), 3600) << "1 m/s in metres per hour";

    layers.clear();
    computeShadeRange();
    EXPECT_EQ(shadeRange.rangeMinElevation, 0);
    EXPECT_EQ(shadeRange.rangeMaxElevation, 0);
    displaySettings.shadeType = ShadeElevation;
    sink.clear();
    updateShadeScale();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_TRUE(
        std::isnan(std::get<double>(sink.events[0].args[0])) && std::isnan(std::get<double>(sink.events[0].args[1])))
        << "no file gives elevations: the scale gets no range, not the fix-ups' 0 to 0";
}

// The figures a file gives, as the file list and the log book show them.
struct Figure {
    const char* name;
    std::function<double(const LayerStatistics&)> of;
};

const Figure kElevationFigures[] = {
    {"length", [](const LayerStatistics& s) { return s.length; }},
    {"climb", [](const LayerStatistics& s) { return s.climb; }},
    {"descent", [](const LayerStatistics& s) { return s.descend; }},
    {"uphill distance", [](const LayerStatistics& s) { return s.upDist; }},
    {"downhill distance", [](const LayerStatistics& s) { return s.downDist; }},
    {"flat distance", [](const LayerStatistics& s) { return s.flatDist; }},
    {"uphill grade", [](const LayerStatistics& s) { return s.upGrade; }},
    {"downhill grade", [](const LayerStatistics& s) { return s.downGrade; }},
    {"steepest climb", [](const LayerStatistics& s) { return s.maxGrade; }},
    {"steepest descent", [](const LayerStatistics& s) { return s.minGrade; }},
    {"moving time", [](const LayerStatistics& s) { return static_cast<double>(s.movingTime); }},
    {"uphill time", [](const LayerStatistics& s) { return static_cast<double>(s.upTime); }},
    {"downhill time", [](const LayerStatistics& s) { return static_cast<double>(s.downTime); }},
    {"flat time", [](const LayerStatistics& s) { return static_cast<double>(s.flatTime); }},
};

void expectSameFigures(const LayerStatistics& actual, const LayerStatistics& expected)
{
    for (const Figure& f : kElevationFigures)
        EXPECT_NEAR(f.of(actual), f.of(expected), 1e-6) << f.name;
}

void expectSameFiguresWithin(const LayerStatistics& actual, const LayerStatistics& expected, double tolerance)
{
    for (const Figure& f : kElevationFigures)
        EXPECT_NEAR(f.of(actual), f.of(expected), tolerance) << f.name;
}

// The layer of a file opened as the user opens one; the layers move as more are opened.
const Layer& loaded(const std::string& path)
{
    EXPECT_EQ(AddLayer(path, false, false, false), 0) << path;
    const int index = findLayerByPath(path.c_str());
    EXPECT_GE(index, 0) << path;
    return layers[static_cast<size_t>(std::max(index, 0))];
}

std::string modelData(const std::string& name)
{
    return testing_support::sourcePath("tests/terrakit/model/data/" + name);
}

// One ride logged twice (make_elevation_gap_fixtures.sh): the receiver's log, whose seven fixes
// without an altitude have only an RMC sentence, and the log of the same fixes with the altitude on
// the straight line between the fixes around them. Its points run due north at one pace, so a gap
// gives the figures of the line across it.
TEST_F(LayerStats, APointWithoutAnElevationTakesTheLineAcrossItsGap)
{
    loaded(modelData("ride-altitude-gaps.nmea.log"));
    loaded(modelData("ride-altitude-interpolated.nmea.log"));
    ASSERT_EQ(layers.size(), 2u);
    const Layer& gaps = layers[0];
    const PointList& points = layers[0].tracks.at(0).list;
    ASSERT_EQ(points.count(), 37);
    EXPECT_EQ(std::count_if(points.points.begin(), points.points.end(),
                  [](const TrackPoint& p) { return p.ele != kNoElevation; }),
        30);
    // The line's altitudes are kept to the millimetre.
    expectSameFiguresWithin(layers[0].stats, layers[1].stats, 0.01);

    // The climb and descent of the altitudes on the line, each the mean over up to two on either
    // side.
    const std::vector<double> altitudes = {47.5, 47.8, 48.05, 48.3, 48.6, 48.4, 48.9, 49.3, 49.467, 49.633, 49.8, 50.1,
        49.9, 49.6, 49.7, 49.2, 49.0, 48.8, 48.5, 48.7, 48.2, 47.9, 47.967, 48.033, 48.1, 48.6, 49.0, 49.4, 49.1, 48.9,
        48.7, 48.3, 48.0, 47.6, 47.8, 47.5, 47.9};
    std::vector<double> smoothed;
    for (size_t k = 0; k < altitudes.size(); ++k) {
        const size_t from = k >= 2 ? k - 2 : 0, to = std::min(altitudes.size() - 1, k + 2);
        double sum = 0;
        for (size_t i = from; i <= to; ++i)
            sum += altitudes[i];
        smoothed.push_back(sum / static_cast<double>(to - from + 1));
    }
    double climb = 0, descent = 0;
    for (size_t k = 1; k < smoothed.size(); ++k)
        (smoothed[k] > smoothed[k - 1] ? climb : descent) += std::fabs(smoothed[k] - smoothed[k - 1]);
    EXPECT_NEAR(gaps.stats.climb, climb, 0.01);
    EXPECT_NEAR(gaps.stats.descend, descent, 0.01);
    EXPECT_LT(gaps.stats.downGrade, 0.05) << "a steady ride, not a fall to the ground at every gap";
    EXPECT_NEAR(gaps.tracks[0].list.minEle, 47.5, 1e-4);
    EXPECT_NEAR(gaps.tracks[0].list.maxEle, 50.1, 1e-4);
}

// The figures of a track with deleted points are those of the points it holds: as the same file
// gives them once written without the deleted points and opened again.
TEST_F(LayerStats, DeletedPointsTakeNoPartInTheFigures)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("ride.gpx"), saved = dir.file("ride-saved.gpx");
    std::filesystem::copy_file(
        testing_support::sourcePath("tests/terrakit/formats/data/outside/ride-with-sensors.gpx"), path);
    const double climbBefore = loaded(path).stats.climb;
    for (int point : {6, 7, 8, 21, 30})
        ASSERT_EQ(flagPointDeleted(path, 0, point), 0);
    ASSERT_EQ(flagPointDeleted(path, 0, -1), 0);
    const LayerStatistics edited = layers[0].stats;
    EXPECT_NE(edited.climb, climbBefore) << "the deletions change the climb";
    ASSERT_EQ(writeLayerFile(path, saved), 0);
    freeAllLayers();
    const Layer& reopened = loaded(saved);
    ASSERT_EQ(reopened.tracks.at(0).list.count(), 35);
    expectSameFigures(edited, reopened.stats);
}

// A steady 3.3 % ramp due north: kRampPoints points 0.0001 degrees (about 11.1 m) and 5 s apart,
// each 0.367 m above the one before, written as a GPX file with an elevation at the points
// `measured` keeps.
constexpr int kRampPoints = 136;
constexpr double kRampRise = 0.367;

std::string rampFile(
    const testing_support::TempDir& dir, const std::string& name, std::function<bool(int)> measured,
    std::function<bool(int)> recorded = [](int) { return true; })
{
    const std::string path = dir.file(name);
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    for (int i = 0; i < kRampPoints; ++i) {
        if (!recorded(i))
            continue;
        const int seconds = 5 * i;
        out << "<trkpt lat=\"" << port::cformat("%.4f", 46.5 + 0.0001 * i) << "\" lon=\"7.5\">";
        if (measured(i))
            out << "<ele>" << port::cformat("%.3f", 300 + kRampRise * i) << "</ele>";
        out << port::cformat("<time>2010-06-01T10:%02d:%02dZ</time></trkpt>\n", seconds / 60, seconds % 60);
    }
    out << "</trkseg></trk></gpx>\n";
    return path;
}

// A gap in a steady ramp's elevations leaves it the steady ramp: the running mean takes the line
// across the gap, not the measured points far beyond it.
TEST_F(LayerStats, ASteadyRampWithAGapKeepsTheFiguresOfTheRamp)
{
    testing_support::TempDir dir;
    const LayerStatistics ramp = loaded(rampFile(dir, "ramp.gpx", [](int) { return true; })).stats;
    EXPECT_NEAR(ramp.maxGrade, 0.033, 0.001);
    EXPECT_EQ(ramp.flatDist, 0);
    struct Row {
        const char* name;
        std::function<bool(int)> measured;
    };
    const Row rows[] = {
        {"a 40-point gap", [](int i) { return i < 50 || i >= 90; }},
        {"gaps of one, three and twelve points",
            [](int i) { return i != 20 && (i < 40 || i > 42) && (i < 70 || i >= 82); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LayerStatistics gaps = loaded(rampFile(dir, std::string(row.name) + ".gpx", row.measured)).stats;
        expectSameFiguresWithin(gaps, ramp, 0.01);
    }
    // The scale of the grade colours on the map spans the grades of the loaded files.
    computeShadeRange();
    EXPECT_NEAR(shadeRange.rangeMaxGrade, 0.033, 0.001);
    layers.clear();
    computeShadeRange();
}

// A ramp recorded through a tunnel, its forty points there missing and one step of 455 m between
// the fixes on either side, keeps the figures of the ramp: no grade at the tunnel's ends steeper
// than the ramp, and the tunnel climbing as the ramp does rather than counted as level.
TEST_F(LayerStats, ASteadyRampThatLostItsFixKeepsTheFiguresOfTheRamp)
{
    testing_support::TempDir dir;
    const LayerStatistics ramp = loaded(rampFile(dir, "ramp.gpx", [](int) { return true; })).stats;
    const Layer& tunnel = loaded(rampFile(
        dir, "tunnel.gpx", [](int) { return true; }, [](int i) { return i < 50 || i >= 90; }));
    ASSERT_EQ(tunnel.tracks.at(0).list.count(), kRampPoints - 40);
    expectSameFiguresWithin(tunnel.stats, ramp, 0.01);
    EXPECT_EQ(tunnel.stats.flatDist, 0);
    EXPECT_NEAR(tunnel.stats.maxGrade, 0.033, 0.001);
}

// A layer of steady ramps, each ridden 10 m and 5 s a point, one after another: the figures are
// the ramps' own added up, whichever way each track's elevations are taken. A track whose every
// point holds an elevation is taken as the walk goes; one found part way to hold a point without
// one, or a deleted point, is walked again from its start with its gaps bridged, and what the
// first walk had counted of it counts no more.
TEST_F(LayerStats, ALayerOfRampsGivesTheRampsFiguresAddedUp)
{
    constexpr int kPoints = 60;
    constexpr double kRise = 0.5;
    struct Row {
        const char* name;
        std::function<TrackPoint(int, TrackPoint)> point; // the ramp's point i as this track has it
        int lostFrom = 0, lostTo = 0;                     // points the receiver did not record
    };
    const Row rows[] = {
        {"every point measured", [](int, TrackPoint p) { return p; }},
        {"twenty points lost, one step across them", [](int, TrackPoint p) { return p; }, 20, 40},
        {"the last but one point without an elevation",
            [](int i, TrackPoint p) {
                if (i == kPoints - 2)
                    p.ele = kNoElevation;
                return p;
            }},
        {"a deleted point half way",
            [](int i, TrackPoint p) {
                if (i == kPoints / 2)
                    p.easting = p.northing = -1;
                return p;
            }},
        {"a heart rate, then a point without an elevation",
            [](int i, TrackPoint p) {
                p.hr = static_cast<uint8_t>(100 + i);
                if (i == kPoints - 10)
                    p.ele = kNoElevation;
                return p;
            }},
        {"every point measured again", [](int, TrackPoint p) { return p; }},
    };
    Layer layer;
    initLayer(layer);
    int livePoints = 0;
    double length = 0, climb = 0;
    int64_t movingSeconds = 0, time = 1275395445;
    for (const Row& row : rows) {
        std::vector<TrackPoint> points;
        for (int i = 0; i < kPoints; ++i)
            if (i < row.lostFrom || i >= row.lostTo)
                points.push_back(row.point(i, at(0, 10.0 * i, 300 + kRise * i, time + 5 * i)));
        Track track = trackOf(points);
        track.list.hasHr = std::any_of(points.begin(), points.end(), [](const TrackPoint& p) { return p.hr != 255; });
        const int live = static_cast<int>(
            std::count_if(points.begin(), points.end(), [](const TrackPoint& p) { return !p.isDeleted(); }));
        livePoints += live;
        length += computeTrackLength(track.list);
        movingSeconds += 5 * (kPoints - 1);
        // Smoothed over two points on either side, a ramp's ends are its second and its last but
        // one point: it climbs from the one to the other.
        climb += kRise * (kPoints - 3);
        time += 5 * kPoints;
        layer.tracks.push_back(std::move(track));
    }
    computeLayerStats(layer);
    const LayerStatistics& s = layer.stats;
    EXPECT_EQ(s.numPoints, livePoints);
    EXPECT_NEAR(s.length, length, 1e-6);
    EXPECT_NEAR(s.climb, climb, 1e-6);
    EXPECT_NEAR(s.descend, 0, 1e-6);
    EXPECT_EQ(s.movingTime, movingSeconds);
    EXPECT_EQ(s.upTime, movingSeconds);
    EXPECT_EQ(s.totalTime, time - 1275395445 - 5);
    EXPECT_NEAR(s.upDist, length, 1e-6);
    EXPECT_EQ(s.minHr, 101) << "a track's sensor readings count from its second point on";
    EXPECT_EQ(s.maxHr, 100 + kPoints - 1);
    for (size_t t = 0; t < layer.tracks.size(); ++t)
        EXPECT_NEAR(layer.tracks[t].list.climb, kRise * (kPoints - 3), 1e-6) << rows[t].name;
}

// Where a track's first and last points hold no elevation, the steps there count as level: the
// distances and times up, down and level add up to the length and the moving time.
TEST_F(LayerStats, TheEndsWithoutElevationsCountAsLevel)
{
    testing_support::TempDir dir;
    struct Row {
        const char* name;
        std::function<bool(int)> measured;
        int levelSteps;
    };
    const Row rows[] = {
        {"the first 4 and the last 5 points", [](int i) { return i >= 4 && i < kRampPoints - 5; }, 9},
        {"the ends and a 40-point gap", [](int i) { return i >= 4 && i < kRampPoints - 5 && (i < 50 || i >= 90); }, 9},
        {"only the first point", [](int i) { return i > 0; }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LayerStatistics s = loaded(rampFile(dir, std::string(row.name) + ".gpx", row.measured)).stats;
        EXPECT_EQ(s.movingTime, 5 * (kRampPoints - 1));
        EXPECT_EQ(s.upTime + s.downTime + s.flatTime, s.movingTime);
        EXPECT_NEAR(s.upDist + s.downDist + s.flatDist, s.length, 1e-6);
        EXPECT_NEAR(s.flatDist, s.length * row.levelSteps / (kRampPoints - 1), 0.1);
        EXPECT_EQ(s.flatTime, 5 * row.levelSteps);
    }
}

} // namespace
