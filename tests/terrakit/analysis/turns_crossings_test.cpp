// Sharp turns and self-crossings: which points a track's shape marks, that the marks of every
// track of a file are listed, and that no recorded value of a point is touched.
#include "terrakit/analysis/turns_crossings.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"

using namespace terrakit;

namespace {

constexpr double kTurnsOriginEasting = 500000, kTurnsOriginNorthing = 4000000;
constexpr float kRecordedTemperature = 21.5f;

// Points at metre offsets from one place in zone 10, with latitudes and longitudes to match.
std::vector<TrackPoint> turnsTrack(const std::vector<std::pair<double, double>>& offsets)
{
    std::vector<TrackPoint> points;
    for (auto [east, north] : offsets) {
        TrackPoint p{};
        p.easting = kTurnsOriginEasting + east;
        p.northing = kTurnsOriginNorthing + north;
        p.zone = 10;
        p.temp = kRecordedTemperature;
        utmToWgs84LatLon(p.northing, p.easting, p.zone, p.lat, p.lon);
        points.push_back(p);
    }
    return points;
}

// A straight run east with points 10 m apart, point `moved` put elsewhere.
std::vector<std::pair<double, double>> straightWith(size_t moved, std::pair<double, double> to)
{
    std::vector<std::pair<double, double>> offsets;
    for (int i = 0; i < 10; ++i)
        offsets.push_back({i * 10.0, 0});
    offsets[moved] = to;
    return offsets;
}

// East along the x axis, north up a side of points `northStep` metres apart, back west and then
// south across the first stretch between its points 2 and 3.
std::vector<std::pair<double, double>> loopCrossing(double northStep)
{
    std::vector<std::pair<double, double>> offsets;
    for (double x = 0; x <= 50; x += 10)
        offsets.push_back({x, 0});
    for (double y = northStep; y <= 50; y += northStep)
        offsets.push_back({50, y});
    for (double x : {40.0, 30.0, 25.0})
        offsets.push_back({x, 50});
    for (double y : {40.0, 30.0, 20.0, 10.0, -10.0, -20.0})
        offsets.push_back({25, y});
    return offsets;
}

std::vector<size_t> markedAs(const std::vector<uint8_t>& marks, uint8_t mark)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i] == mark)
            at.push_back(i);
    return at;
}

struct ShapeCase {
    const char* name;
    std::vector<std::pair<double, double>> offsets;
    std::vector<size_t> turns, crossings;
    // Segments that run back over each other on one line meet or miss by the rounding of their
    // degrees; only their turns are certain.
    bool crossingsCertain = true;
};

TEST(TurnsAndCrossings, TheShapeOfATrackDecidesItsMarks)
{
    const std::vector<std::pair<double, double>> duplicateThenSharp = {
        {0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 0}, {0, 2}, {25, 3}, {60, 3}, {70, 3}};
    const ShapeCase cases[] = {
        {"a spike out and back marks both of its sharp angles", straightWith(3, {70, 5}), {3, 4}, {}},
        {"a spike along the line itself has angles of 0", straightWith(3, {70, 0}), {}, {}, false},
        {"one jump to the side is one sharp angle between wide ones", straightWith(3, {30, 50}), {}, {}},
        {"a hairpin followed by a straight return", {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {20, 5}, {10, 5}, {0, 5}}, {},
            {}},
        {"a repeated position never counts as a turn", duplicateThenSharp, {}, {}},
        {"a small loop marks the ends of both crossing segments", loopCrossing(10), {}, {2, 3, 17, 18}},
        {"a crossing more than 20 points away is not looked for", loopCrossing(2), {}, {}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> marks = markTurnsAndCrossings(turnsTrack(c.offsets));
        EXPECT_EQ(markedAs(marks, kSharpTurnMark), c.turns);
        if (c.crossingsCertain) {
            EXPECT_EQ(markedAs(marks, kSelfCrossingMark), c.crossings);
        }
    }
}

TEST(TurnsAndCrossings, DeletedPointsAreLeftOut)
{
    std::vector<TrackPoint> points = turnsTrack(straightWith(3, {70, 5}));
    for (TrackPoint& p : points) {
        p.easting = -p.easting;
        p.northing = -p.northing;
    }
    EXPECT_EQ(markedAs(markTurnsAndCrossings(points), kNoTurnMark).size(), points.size()) << "all deleted";

    // The spike's return point deleted: the track comes back from the spike at point 5 instead.
    points = turnsTrack(straightWith(3, {70, 5}));
    points[4].easting = -points[4].easting;
    EXPECT_EQ(markedAs(markTurnsAndCrossings(points), kSharpTurnMark), (std::vector<size_t>{3, 5}));
}

class TurnsAndCrossingsOfAFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        Layer layer;
        initLayer(layer);
        layer.path = "/tracks/spike-and-loop.gpx";
        for (const auto& offsets : {straightWith(3, {70, 5}), loopCrossing(10)}) {
            Track& t = layer.tracks.emplace_back();
            initTrack(t);
            t.list.points = turnsTrack(offsets);
            t.list.hasTemp = 1;
        }
        layers.push_back(std::move(layer));
    }
    void TearDown() override
    {
        clearCrossings();
        freeAllLayers();
        layers.clear();
    }
};

TEST_F(TurnsAndCrossingsOfAFile, EveryTracksMarksAreListedAndNoTemperatureChanges)
{
    ASSERT_EQ(flagTurnsAndCrossings("/tracks/spike-and-loop.gpx"), 0);
    const Layer& layer = layers.front();
    const std::vector<const TrackPoint*> expected = {&layer.tracks[0].list.points[3], &layer.tracks[0].list.points[4],
        &layer.tracks[1].list.points[2], &layer.tracks[1].list.points[3], &layer.tracks[1].list.points[17],
        &layer.tracks[1].list.points[18]};
    ASSERT_EQ(selection.numCrossings, 6);
    EXPECT_EQ(std::vector<const TrackPoint*>(selection.crossings.begin(), selection.crossings.end()), expected);
    EXPECT_EQ(selection.crossingMarks, (std::vector<uint8_t>{1, 1, 2, 2, 2, 2}));
    for (const Track& t : layer.tracks)
        for (const TrackPoint& p : t.list.points)
            EXPECT_EQ(p.temp, kRecordedTemperature);

    // Run again (as every frame does): the same list, not a longer one.
    ASSERT_EQ(flagTurnsAndCrossings("/tracks/spike-and-loop.gpx"), 0);
    EXPECT_EQ(selection.numCrossings, 6);
    EXPECT_EQ(selection.crossingMarks.size(), 6u);

    clearCrossings();
    EXPECT_TRUE(selection.crossingMarks.empty());
}

TEST_F(TurnsAndCrossingsOfAFile, AnUnknownFileLeavesTheListAsItWas)
{
    ASSERT_EQ(flagTurnsAndCrossings("/tracks/spike-and-loop.gpx"), 0);
    EXPECT_EQ(flagTurnsAndCrossings("/tracks/missing.gpx"), -1);
    EXPECT_EQ(selection.numCrossings, 6);
}

} // namespace
