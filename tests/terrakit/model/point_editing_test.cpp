/*
 * Exercises deleting, purging, inserting, copying and sending track points and waypoints, and
 * checks the effect on the global layers and selection and on the events fired to the host. The
 * fixture tests build layers in memory with addLayer, address them by path, then read back layers,
 * selection or what sink_ recorded. Deletion has two steps: flagPointDeleted toggles a flag on a
 * point, and a later purge or save takes the flagged points out and shifts the rest down. A track
 * index of -1 addresses the waypoints of a layer, and a point index of -1 asks for a refresh
 * instead of a deletion. The WaypointHelpers tests at the end work on local Layer objects and need
 * neither the fixture nor the globals.
 */
#include "terrakit/model/point_editing.h"

#include <functional>
#include <gtest/gtest.h>

#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"

#include "tests/support/locale_zone.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

using namespace terrakit;
using testing_support::readFile;
using testing_support::RecordingSink;
using testing_support::TempDir;

namespace {

// A point on the equator in zone 31 (longitude 3 degrees), easting stepping 100 m per index.
TrackPoint pointAt(int index)
{
    TrackPoint p{};
    // The easting doubles as the identity of a point: hostPointList turns it back into the index,
    // so index 3 gives 500300 and reads back as 3. Changing the base or the step means changing
    // that formula too.
    p.easting = 500000 + 100.0 * index;
    p.northing = 1000;
    p.zone = 31;
    p.ele = 10 + index;
    // One second per index, so a track from trackOf has strictly rising times; the expected time
    // texts and the LayerTimesValid cases depend on this.
    p.time = 1275395445 + index;
    p.hr = 120;
    p.cad = 80;
    p.temp = 20;
    p.power = 200;
    // Latitude and longitude are round numbers near the UTM position, not converted from it, so
    // compare a point built here by easting and northing rather than by degrees.
    p.lat = 0.01;
    p.lon = 3 + 0.001 * index;
    return p;
}

Track trackOf(int points, const std::string& name = "")
{
    Track track;
    initTrack(track);
    track.name = name;
    // The track carries this flag apart from the times of its points; LayerTimesValid shows that
    // clearing it makes the layer times invalid even though the points keep theirs.
    track.list.hasTime = 1;
    for (int i = 0; i < points; ++i)
        track.list.points.push_back(pointAt(i));
    return track;
}

Waypoint waypointNamed(const std::string& name)
{
    Waypoint waypoint;
    initWaypoint(waypoint);
    waypoint.name = name;
    // The position brings along the time of pointAt(0), so a waypoint built here does have a time,
    // which matters when it is copied.
    waypoint.position = pointAt(0);
    return waypoint;
}

// Collects one argument from the events with the given id, in firing order. The argument must
// exist and hold an int32_t: the index is unchecked, and std::get throws std::bad_variant_access
// for another type.
std::vector<int32_t> intsAt(const std::vector<EngineEvent>& events, EventId id, size_t arg)
{
    std::vector<int32_t> out;
    for (const EngineEvent& e : events)
        if (e.id == id)
            out.push_back(std::get<int32_t>(e.args[arg]));
    return out;
}

// Under a comma-decimal locale and a pinned zone, so the time texts are the same everywhere.
class PointEditing : public testing_support::CommaLocaleAndZone {
protected:
    // The layers, selection and display settings are globals shared by the tests of this process,
    // so each test starts by putting them into a known state. A failed ASSERT here skips the test
    // body, but TearDown still runs.
    void SetUp() override
    {
        CommaLocaleAndZone::SetUp();
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        selection = SelectionState{};
        // With UTM display in the WGS84 datum, the eastings sent to the host can be compared with
        // the stored ones. A test that switches to degrees need not switch back, because this runs
        // again before the next one.
        displaySettings.coordType = CoordUTM;
        displaySettings.datumIndex = kWgs84Datum;
    }
    void TearDown() override
    {
        // The selection holds raw pointers into the layers, so it is reset right after they are
        // freed and no pointer to freed points carries over to the next test.
        freeAllLayers();
        selection = SelectionState{};
        closeLogFile();
        CommaLocaleAndZone::TearDown();
    }

    // Appends a layer whose file name equals its path, without touching the disk. Don't count on
    // the returned reference after adding another layer, since growing the container may move the
    // elements; take layers[i] afresh instead.
    Layer& addLayer(const std::string& path, std::vector<Track> tracks = {}, std::vector<Waypoint> waypoints = {})
    {
        Layer layer;
        initLayer(layer);
        layer.path = path;
        layer.fileName = path;
        layer.tracks = std::move(tracks);
        layer.waypoints = std::move(waypoints);
        layers.push_back(std::move(layer));
        return layers.back();
    }

    // The original index (recovered from the easting) of each point the host receives.
    std::vector<int> hostPointList(const std::string& path, int track)
    {
        // The events of this call stay in sink_ on return, so the caller can go on to examine
        // them, as the deletion test does with the point numbers.
        sink_.clear();
        EXPECT_EQ(sendPointsToHost(path, track), 0);
        std::vector<int> originals;
        for (const EngineEvent& e : sink_.events)
            if (e.id == EventId::returnTrackPoint && std::get<int32_t>(e.args[0]) > 0)
                originals.push_back(static_cast<int>((std::get<double>(e.args[2]) - 500000) / 100 + 0.5));
        // The start and end markers have a negative first argument and were skipped above. Adding
        // 0.5 before the cast rounds to the nearest index, so 500299.999 gives 3.49999 and then 3,
        // where plain truncation would give 2.
        return originals;
    }

    TempDir dir_;
    RecordingSink sink_;
};

TEST_F(PointEditing, DeletionsThenOneRefreshRenumberTheHostList)
{
    struct Case {
        const char* name;
        std::vector<int> deleted;
        std::vector<int> expected;
    };
    // The second list holds original indexes, not the new numbers: with point 3 deleted, the host
    // should receive the points that were 0, 1, 2, 4 and 5. Flagging a point again takes the flag
    // off, so {2, 2} leaves the track whole.
    const std::vector<Case> cases = {
        {"middle point", {3}, {0, 1, 2, 4, 5}},
        {"first and last", {0, 5}, {1, 2, 3, 4}},
        {"flagged twice is restored", {2, 2}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeAllLayers();
        addLayer("a.gpx", {trackOf(6)});
        for (int point : c.deleted)
            ASSERT_EQ(flagPointDeleted("a.gpx", 0, point), 0);
        // Drops whatever the flag calls fired, so the comparison below sees just the events of the
        // single refresh.
        sink_.clear();
        ASSERT_EQ(flagPointDeleted("a.gpx", 0, -1), 0);
        EXPECT_EQ(
            sink_.ids(), (std::vector<EventId>{EventId::updateScale, EventId::updateLayer, EventId::updateLayerP2}));
        EXPECT_EQ(hostPointList("a.gpx", 0), c.expected);
        std::vector<int32_t> numbers = intsAt(sink_.events, EventId::returnTrackPoint, 1);
        // The markers carry -1 and -2 in this argument as well, so they frame the numbers: five
        // remaining points give -1, 1, 2, 3, 4, 5, -2.
        std::vector<int32_t> renumbered = {-1};
        for (size_t i = 0; i < c.expected.size(); ++i)
            renumbered.push_back(static_cast<int32_t>(i + 1));
        renumbered.push_back(-2);
        EXPECT_EQ(numbers, renumbered) << "counted from 1 after the purge";
    }
}

TEST_F(PointEditing, FlagResults)
{
    addLayer("a.gpx", {trackOf(3)}, {waypointNamed("w")});
    struct Case {
        const char* name;
        std::string path;
        int track, point, result;
    };
    // The cases run in this order on the same layer. Indexes are rejected from the element count
    // upwards, so point 3 of a three-point track and waypoint 1 of a single waypoint both fail.
    const std::vector<Case> cases = {
        {"unknown layer", "nope.gpx", 0, 0, -1},
        {"point beyond the track", "a.gpx", 0, 3, -1},
        {"track beyond the layer", "a.gpx", 1, 0, -1},
        {"waypoint beyond the layer", "a.gpx", -1, 1, -1},
        {"track point", "a.gpx", 0, 2, 0},
        {"waypoint", "a.gpx", -1, 0, 0},
        {"refresh through a waypoint call", "a.gpx", -1, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flagPointDeleted(c.path, c.track, c.point), c.result) << c.name;
    // The refresh was the last case, yet the flagged point and waypoint are still in place: a
    // refresh alone does not compact the layer.
    EXPECT_TRUE(layers[0].tracks[0].list.points[2].isDeleted());
    EXPECT_TRUE(layers[0].waypoints[0].position.isDeleted());
    EXPECT_TRUE(selection.undoAvailable);
    EXPECT_EQ(layers[0].modified, 1);
}

TEST_F(PointEditing, DeletingAWaypointClearsTheHoveredPhoto)
{
    Layer& layer = addLayer("a.gpx", {}, {waypointNamed("p")});
    // A raw pointer to the waypoint about to be deleted. The flag call has to clear it at once,
    // before a purge moves or destroys the element it points to.
    selection.hoverWaypoint = &layer.waypoints[0];
    selection.hoverPhotoSlot = 4;
    ASSERT_EQ(flagPointDeleted("a.gpx", -1, 0), 0);
    EXPECT_EQ(selection.hoverWaypoint, nullptr);
    EXPECT_EQ(selection.hoverPhotoSlot, -1);
    EXPECT_TRUE(layer.waypoints[0].position.isDeleted()) << "a flag only; the purge removes it";
    EXPECT_EQ(layer.numWaypoints(), 1);
}

TEST_F(PointEditing, PurgeCompactsAllLayersFollowsTheSelectionAndDropsEmptyTracks)
{
    addLayer("a.gpx", {trackOf(2), trackOf(5)}, {waypointNamed("x"), waypointNamed("y"), waypointNamed("z")});
    addLayer("b.gpx", {trackOf(2)});
    // Bound after both layers are in, because adding the second could move the first.
    Layer& a = layers[0];
    for (int p : {0, 1})
        flagPointDeleted("a.gpx", 0, p);
    flagPointDeleted("a.gpx", 1, 1);
    flagPointDeleted("a.gpx", -1, 0);
    flagPointDeleted("b.gpx", 0, 0);
    // Point 3 of the second track has two shifts ahead of it: its track moves from 1 to 0 when the
    // emptied track goes, and its own index drops from 3 to 2 when point 1 goes.
    selection.selectedPoints = {&a.tracks[1].list.points[3]};
    selection.numSelected = 1;
    // A copy, not a reference: after compaction the old slot no longer holds this point.
    TrackPoint selectedBefore = a.tracks[1].list.points[3];

    purgeDeleted();

    ASSERT_EQ(a.numTracks(), 1) << "the track left without points is removed";
    EXPECT_EQ(a.tracks[0].list.count(), 4);
    EXPECT_EQ(a.numWaypoints(), 2);
    EXPECT_EQ(a.waypoints[0].name.view(), "y");
    EXPECT_EQ(layers[1].tracks[0].list.count(), 1);
    // The count drops to zero although the first pointer and the index still follow the point, so
    // the two checks below must not rely on numSelected.
    EXPECT_EQ(selection.numSelected, 0);
    EXPECT_EQ(selection.selectedPointIndex, 2);
    EXPECT_EQ(selection.selectedPoints[0], &a.tracks[0].list.points[2]);
    EXPECT_EQ(selection.selectedPoints[0]->easting, selectedBefore.easting);
}

TEST_F(PointEditing, SavingPurgesFlaggedPointsFirst)
{
    // The path is both the key that finds the layer and the file that gets written.
    const std::string path = dir_.file("ride.gpx");
    addLayer(path, {trackOf(3)}, {waypointNamed("keep"), waypointNamed("drop")});
    ASSERT_EQ(flagPointDeleted(path, 0, 1), 0);
    ASSERT_EQ(flagPointDeleted(path, -1, 1), 0);
    ASSERT_EQ(writeLayerFile(path, ""), 0);
    const std::string text = readFile(path);
    size_t points = 0;
    for (size_t at = text.find("<trkpt"); at != std::string::npos; at = text.find("<trkpt", at + 1))
        ++points;
    // The file and the layer in memory must agree: of three points one was flagged, so two are
    // written and two remain, and the save also resets the modified mark that flagging had set.
    EXPECT_EQ(points, 2u);
    EXPECT_EQ(text.find("drop"), std::string::npos);
    EXPECT_EQ(layers[0].tracks[0].list.count(), 2);
    EXPECT_EQ(layers[0].modified, 0);
}

TEST_F(PointEditing, InsertWaypointIndexes)
{
    // An index of -1 appends, an index of an existing waypoint replaces it, and anything else is
    // refused with -1. On success the result is the index where the waypoint ended up.
    addLayer("a.gpx");
    EXPECT_EQ(
        insertWaypoint(500000, 0, -1, 31, "w", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "a.gpx", 0, false),
        -1)
        << "index equal to numWaypoints";
    EXPECT_EQ(insertWaypoint(
                  500000, 0, -1, 31, "w", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "nope.gpx", -1, false),
        -1);
    EXPECT_EQ(insertWaypoint(
                  500000, 0, -1, 31, "first", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "a.gpx", -1, false),
        0);
    EXPECT_EQ(insertWaypoint(500000, 0, -1, 31, "second", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "a.gpx",
                  -1, false),
        1);
    EXPECT_EQ(insertWaypoint(
                  500000, 0, -1, 31, "over", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "a.gpx", 0, false),
        0);
    EXPECT_EQ(insertWaypoint(
                  500000, 0, -1, 31, "w", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "a.gpx", -2, false),
        -1);
    // Two appends and one replacement leave two waypoints; the refused calls added none.
    ASSERT_EQ(layers[0].numWaypoints(), 2);
    EXPECT_EQ(layers[0].waypoints[0].name.view(), "over");
    EXPECT_EQ(layers[0].modified, 1);
}

TEST_F(PointEditing, InsertWaypointTextsTimeAndPosition)
{
    addLayer("a.gpx");
    // Longer than a name can hold: of the 300 characters, the first 254 are kept.
    const std::string longName(300, 'n');
    selection.pendingWaypointTime = 1275395445;
    ASSERT_EQ(insertWaypoint(
                  500000, 0, 12.5, 31, longName.c_str(), "c", "d", "t", "http://x", "x", "Flag", "a.gpx", -1, false),
        0);
    // This reference stays usable across the second insert because index 0 overwrites the waypoint
    // in place and the list does not grow.
    const Waypoint& w = layers[0].waypoints[0];
    EXPECT_EQ(w.name.size(), 254u);
    EXPECT_EQ(w.name.view(), longName.substr(0, 254));
    EXPECT_EQ(w.desc, "d");
    EXPECT_EQ(w.position.time, 1275395445);
    // Easting 500000 lies on the central meridian of a UTM zone, which is 3 degrees east for zone
    // 31, and northing 0 is the equator, so the expected degrees are exact.
    EXPECT_NEAR(w.position.lat, 0.0, 1e-9);
    EXPECT_NEAR(w.position.lon, 3.0, 1e-9);
    EXPECT_EQ(w.position.ele, 12.5);

    // Here -1 stands for no pending time. The null texts that follow are not treated alike: name,
    // comment and symbol become empty, while the description is kept.
    selection.pendingWaypointTime = -1;
    ASSERT_EQ(insertWaypoint(
                  500000, 0, 0, 31, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "a.gpx", 0, false),
        0);
    EXPECT_TRUE(w.name.empty());
    EXPECT_TRUE(w.cmt.empty());
    EXPECT_TRUE(w.symbol.empty());
    EXPECT_EQ(w.desc, "d") << "a null description leaves it as it was";
    EXPECT_EQ(w.position.time, 1275395445) << "no pending time: the waypoint keeps its own";
}

TEST_F(PointEditing, InsertWaypointInTheDisplayFormIsStoredAsWgs84Utm)
{
    addLayer("a.gpx");
    displaySettings.coordType = CoordDegrees;
    // The last argument says the position is in the display form. In degrees the longitude comes
    // first, so 3.0, 0.0 means 3 degrees east on the equator, and the zone is worked out as 31.
    ASSERT_EQ(insertWaypoint(3.0, 0.0, 5, kLatLonZone, "w", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  "a.gpx", -1, true),
        0);
    const TrackPoint& at = layers[0].waypoints[0].position;
    EXPECT_NEAR(at.easting, 500000, 0.01);
    EXPECT_NEAR(at.northing, 0, 0.01);
    EXPECT_EQ(at.zone, 31);
    EXPECT_NEAR(at.lon, 3.0, 1e-9);
    EXPECT_EQ(at.ele, 5);
}

TEST_F(PointEditing, PhotoWaypointReplacedInPlaceGetsANewId)
{
    addLayer("a.gpx");
    ASSERT_EQ(
        insertWaypoint(500000, 0, 0, 31, "p", nullptr, nullptr, nullptr, nullptr, nullptr, "Photo", "a.gpx", -1, false),
        0);
    const int32_t first = layers[0].waypoints[0].id;
    // Replacing with the Photo symbol must give a new id even though the name and index are the
    // same; the replacement with Flag further down keeps the id.
    ASSERT_EQ(
        insertWaypoint(500100, 0, 0, 31, "p", nullptr, nullptr, nullptr, nullptr, nullptr, "Photo", "a.gpx", 0, false),
        0);
    EXPECT_NE(layers[0].waypoints[0].id, first);
    const int32_t photoId = layers[0].waypoints[0].id;
    ASSERT_EQ(
        insertWaypoint(500100, 0, 0, 31, "p", nullptr, nullptr, nullptr, nullptr, nullptr, "Flag", "a.gpx", 0, false),
        0);
    EXPECT_EQ(layers[0].waypoints[0].id, photoId) << "other symbols keep their id";
}

TEST_F(PointEditing, AppendingManyWaypointsKeepsEveryOneAndClearsTheSelection)
{
    Layer& layer = addLayer("a.gpx", {trackOf(2)});
    selection.selectedPoints = {&layer.tracks[0].list.points[0]};
    selection.numSelected = 1;
    // Enough appends to make the waypoint list grow many times. Each result must equal the loop
    // counter, which shows that the new waypoint went to the end.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(insertWaypoint(500000, i, 0, 31, std::to_string(i).c_str(), nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, "a.gpx", -1, false),
            i);
    EXPECT_EQ(layer.numWaypoints(), 2000);
    EXPECT_EQ(layer.waypoints[1999].name.view(), "1999");
    EXPECT_EQ(selection.numSelected, 0);
}

TEST_F(PointEditing, CopyWaypointToAMissingLayerLogsAndChangesNothing)
{
    addLayer("a.gpx", {}, {waypointNamed("w")});
    EXPECT_EQ(copyWaypoint("a.gpx", "missing.gpx", 0), -1);
    EXPECT_EQ(copyWaypoint("a.gpx", "a.gpx", 1), -1) << "index outside the source";
    EXPECT_EQ(layers[0].numWaypoints(), 1);
    // Closes the log before reading, so that buffered text is in the file. TearDown will call
    // closeLogFile once more.
    closeLogFile();
    EXPECT_NE(readFile(dir_.file("Mapwright.log")).find("copyWaypoint: couldn't find file\n"), std::string::npos);
}

TEST_F(PointEditing, CopyWaypointAppendsAndReportsIt)
{
    Waypoint source = waypointNamed("Summit");
    source.cmt = "top";
    source.symbol = "Flag";
    addLayer("a.gpx", {}, {source});
    addLayer("b.gpx", {}, {waypointNamed("other")});
    sink_.clear();
    ASSERT_EQ(copyWaypoint("a.gpx", "b.gpx", 0), 0);
    ASSERT_EQ(layers[1].numWaypoints(), 2);
    EXPECT_EQ(layers[1].waypoints[1].name.view(), "Summit");
    // Valid only until another event is recorded, which is why the second copy below fetches the
    // last event again.
    const EngineEvent& event = sink_.events.back();
    ASSERT_EQ(event.id, EventId::returnWayPoint);
    ASSERT_EQ(event.args.size(), 13u);
    // The index of the copy in the target layer, counted from 0: b.gpx already had one waypoint.
    EXPECT_EQ(std::get<int32_t>(event.args[0]), 1);
    EXPECT_NEAR(std::get<double>(event.args[1]), source.position.easting, 1e-3);
    EXPECT_EQ(std::get<std::string>(event.args[5]), "Summit");
    EXPECT_EQ(std::get<std::string>(event.args[6]), "top");
    EXPECT_EQ(std::get<std::string>(event.args[11]), "Flag");
    // The source does have a time, from pointAt(0), but it is not carried over; a copy gets a time
    // only from pendingWaypointTime, as the next step shows.
    EXPECT_EQ(std::get<std::string>(event.args[12]), "") << "the copy has no time";

    selection.pendingWaypointTime = 1275395445;
    ASSERT_EQ(copyWaypoint("a.gpx", "b.gpx", 0), 0);
    EXPECT_EQ(std::get<std::string>(sink_.events.back().args[12]), "Tue Jun  1 14:30:45 2010")
        << "a pending time goes to the copy";
}

TEST_F(PointEditing, SendPointsToHostMarkers)
{
    addLayer("a.gpx", {trackOf(2)}, {waypointNamed("w0"), waypointNamed("w1")});
    struct Case {
        const char* name;
        std::string path;
        int track;
        std::vector<int32_t> firstArgs;
        EventId between;
    };
    // A bad track or layer is not an error here: the call returns 0 and sends the start and end
    // markers with nothing between them. For a track the first argument is 1 on both points, as
    // the running number is in the second; for waypoints the first argument is the index itself.
    const std::vector<Case> cases = {
        {"track beyond the layer", "a.gpx", 1, {-1, -2}, EventId::returnTrackPoint},
        {"missing layer", "nope.gpx", 0, {-1, -2}, EventId::returnTrackPoint},
        {"track", "a.gpx", 0, {-1, 1, 1, -2}, EventId::returnTrackPoint},
        {"waypoints counted from 0", "a.gpx", -1, {0, 1}, EventId::returnWayPoint},
    };
    for (const Case& c : cases) {
        sink_.clear();
        EXPECT_EQ(sendPointsToHost(c.path, c.track), 0);
        EXPECT_EQ(intsAt(sink_.events, c.between, 0), c.firstArgs) << c.name;
        // Even when waypoints are sent, the markers around them are returnTrackPoint events.
        EXPECT_EQ(sink_.events.front().id, EventId::returnTrackPoint) << c.name;
        EXPECT_EQ(sink_.events.back().id, EventId::returnTrackPoint) << c.name;
    }
}

TEST_F(PointEditing, SendPointsToHostCarriesTheSampleValues)
{
    Track track = trackOf(2);
    track.list.points[1].fraction = 0.123f;
    addLayer("a.gpx", {track});
    sink_.clear();
    sendPointsToHost("a.gpx", 0);
    // Start marker, two points, end marker, so the points sit at events 1 and 2.
    ASSERT_EQ(sink_.events.size(), 4u);
    const EngineEvent& e = sink_.events[1];
    ASSERT_EQ(e.args.size(), 11u);
    // std::get throws if the stored type differs, so these lines fix the type of each argument as
    // well as its value: zone, heart rate and cadence travel as int16_t, power as double and
    // temperature as float.
    EXPECT_EQ(std::get<int32_t>(e.args[0]), 1);
    EXPECT_NEAR(std::get<double>(e.args[2]), 500000, 1e-3);
    EXPECT_NEAR(std::get<double>(e.args[3]), 1000, 1e-3);
    EXPECT_EQ(std::get<double>(e.args[4]), 10);
    EXPECT_EQ(std::get<int16_t>(e.args[5]), 31);
    EXPECT_EQ(std::get<std::string>(e.args[6]), "Tue Jun  1 14:30:45 2010");
    // Point 1 is one second later, and its fraction is appended as milliseconds with a dot,
    // although the fixture sets a locale with a decimal comma.
    EXPECT_EQ(std::get<std::string>(sink_.events[2].args[6]), "Tue Jun  1 14:30:46.123 2010");
    EXPECT_EQ(std::get<int16_t>(e.args[7]), 120);
    EXPECT_EQ(std::get<int16_t>(e.args[8]), 80);
    EXPECT_EQ(std::get<double>(e.args[9]), 200);
    EXPECT_EQ(std::get<float>(e.args[10]), 20.0f);
}

TEST_F(PointEditing, TheHostHearsThePointsWithoutAnEngineLockHeld)
{
    struct LockWatchingSink : EventSink {
        int firedUnderLock = 0;
        int fired = 0;
        void fire(const EngineEvent& event) override
        {
            if (event.id != EventId::returnTrackPoint && event.id != EventId::returnWayPoint)
                return; // the layer pair comes from the store's refresh, under its lock
            ++fired;
            // Adds one when this thread holds at least one engine lock during the callback. A host
            // that called back into the engine from here could otherwise block on that lock.
            firedUnderLock += engineLocksHeldByThisThread() > 0;
        }
    } watcher;
    addLayer("a.gpx", {trackOf(3)}, {waypointNamed("w")});
    addLayer("b.gpx");
    setEventSink(&watcher);
    sendPointsToHost("a.gpx", 0);
    sendPointsToHost("a.gpx", -1);
    copyWaypoint("a.gpx", "b.gpx", 0);
    // The watcher is a local object, so the sink must be switched back before it goes out of
    // scope; TearDown still works on the engine afterwards.
    setEventSink(&sink_);
    // Three points with two markers, one waypoint with two markers, and the single event from the
    // copy. Without this count, the zero below would also pass if nothing had been fired.
    EXPECT_EQ(watcher.fired, 5 + 3 + 1);
    EXPECT_EQ(watcher.firedUnderLock, 0);
}

TEST(WaypointHelpers, RemoveDuplicateWaypoints)
{
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // The waypoints share one position and differ only in name, so the name alone decides. The
    // comparison is exact, and the kept ones stay in their original order.
    const std::vector<Case> cases = {
        {"three alike in a row", {"A", "A", "A"}, {"A"}},
        {"letter case counts", {"Camp", "camp", "CAMP"}, {"Camp", "camp", "CAMP"}},
        {"first of each name stays", {"a", "b", "a", "c", "b"}, {"a", "b", "c"}},
        {"empty names are names too", {"", "x", ""}, {"", "x"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        Layer layer;
        for (const std::string& name : c.names)
            layer.waypoints.push_back(waypointNamed(name));
        removeDuplicateWaypoints(layer);
        std::vector<std::string> kept;
        for (const Waypoint& w : layer.waypoints)
            kept.push_back(w.name.str());
        EXPECT_EQ(kept, c.expected) << c.name;
    }
}

TEST(WaypointHelpers, NameUnnamedTracks)
{
    struct Case {
        const char* name;
        std::vector<std::string> tracks;
        std::vector<std::string> expected;
    };
    // A lone unnamed track takes the plain file name. With several, the number is the place in the
    // layer counted from 1, named tracks included, so an unnamed track after "Morning" becomes #2.
    const std::vector<Case> cases = {
        {"one unnamed track", {""}, {"ride.gpx"}},
        {"two unnamed", {"", ""}, {"Track #1 from \"ride.gpx\"", "Track #2 from \"ride.gpx\""}},
        {"named ones stay", {"Morning", ""}, {"Morning", "Track #2 from \"ride.gpx\""}},
    };
    for (const Case& c : cases) {
        Layer layer;
        layer.fileName = "ride.gpx";
        for (const std::string& name : c.tracks)
            layer.tracks.push_back(trackOf(1, name));
        nameUnnamedTracks(layer);
        std::vector<std::string> names;
        for (const Track& t : layer.tracks)
            names.push_back(t.name);
        EXPECT_EQ(names, c.expected) << c.name;
    }
}

TEST(WaypointHelpers, LayerTimesValid)
{
    struct Case {
        const char* name;
        std::function<void(Layer&)> change;
        bool expected;
    };
    // Times are compared with the first point, not with the neighbour. With times T to T+3, taking
    // 10 from point 2 gives T-8 and fails, while setting point 3 to T+1 steps back from T+2 but
    // still passes.
    const std::vector<Case> cases = {
        {"no tracks", [](Layer& l) { l.tracks.clear(); }, true},
        {"ordinary track", [](Layer&) {}, true},
        {"track without times", [](Layer& l) { l.tracks[0].list.hasTime = 0; }, false},
        {"a later point without time", [](Layer& l) { l.tracks[0].list.points[2].time = -1; }, false},
        {"a later point before the first", [](Layer& l) { l.tracks[0].list.points[2].time -= 10; }, false},
        {"a deleted point is not looked at",
            [](Layer& l) {
                TrackPoint& p = l.tracks[0].list.points[2];
                p.time = -1;
                // A negative easting is how a point is marked deleted, so this sets the flag
                // directly and the missing time must then be ignored.
                p.easting = -p.easting;
            },
            true},
        {"going back, but not before the first",
            [](Layer& l) { l.tracks[0].list.points[3].time = l.tracks[0].list.points[1].time; }, true},
    };
    for (const Case& c : cases) {
        Layer layer;
        // Each case starts from a fresh four-point track, so the highest index a change may touch
        // is 3.
        layer.tracks.push_back(trackOf(4));
        c.change(layer);
        EXPECT_EQ(layerTimesValid(layer), c.expected) << c.name;
    }
}

} // namespace
