/*
 * Checks the records of a map document: their defaults, the byte layout of a track point, the none
 * values of sensors, the length limit of texts, and who owns points and texts after copies and
 * moves. Point arrays are shared by copies until one side writes, and the global selection holds
 * raw pointers into them, so several tests compare addresses as well as values. The tests that
 * change the global default color or the selection put them back before they end.
 */
#include "terrakit/model/records.h"

#include <cstring>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "terrakit/model/selection.h"

using namespace terrakit;

namespace {

TEST(Records, DefaultsOfNewRecords)
{
    // The default color is shared by the whole program and has to be set before the init calls,
    // which take it over into the layer and the track.
    defaultColors[0] = 0x0000FF;
    Layer layer;
    initLayer(layer);
    EXPECT_EQ(layer.color, 0x0000FF);
    EXPECT_EQ(layer.enabled, 1);
    EXPECT_EQ(layer.modified, 0);
    EXPECT_EQ(layer.urlname, "Mapwright Home Page");
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the address open.
    EXPECT_EQ(layer.url.rfind("http://", 0), 0u);
    EXPECT_EQ(layer.stats.maxHr, 0);
    EXPECT_EQ(layer.numTracks(), 0);

    Track track;
    initTrack(track);
    EXPECT_EQ(track.list.width, 3);
    EXPECT_EQ(track.list.alpha, 200);
    EXPECT_EQ(track.list.color, 0x0000FF);
    EXPECT_EQ(track.isRoute, 0);

    Waypoint wp;
    // The name is set before the init call, which fills in the other defaults but must leave this
    // text alone.
    wp.name = "kept";
    initWaypoint(wp);
    EXPECT_EQ(wp.name.view(), "kept") << "the creator's name survives";
    EXPECT_EQ(wp.position.ele, -1);
    EXPECT_EQ(wp.position.time, -1);
    EXPECT_EQ(wp.thumbWidth, 512);
    EXPECT_EQ(wp.popStep, 180);
    defaultColors[0] = 0;
}

TEST(Records, TrackPointIsAllZeroAndRoundTripsByteForByte)
{
    TrackPoint zero{};
    // Going through raw bytes checks the whole object, including any padding between fields, which
    // a comparison field by field would miss.
    unsigned char bytes[sizeof(TrackPoint)];
    std::memcpy(bytes, &zero, sizeof bytes);
    for (unsigned char b : bytes)
        ASSERT_EQ(b, 0);

    PointList list;
    list.allocate(3);
    list.points[1].easting = 500000.25;
    list.points[1].hr = 140;
    list.points[1].lat = -33.5;
    unsigned char disk[sizeof(TrackPoint)];
    std::memcpy(disk, &list.points[1], sizeof disk);
    TrackPoint back;
    std::memcpy(&back, disk, sizeof back);
    EXPECT_EQ(std::memcmp(&back, &list.points[1], sizeof back), 0);
    // The position within the record is part of what is checked: reordering fields so that heart
    // rate leaves byte 44 fails here even if the round trip still works.
    EXPECT_EQ(disk[44], 140) << "heart rate sits at byte 44";
}

TEST(Records, SensorNoneValues)
{
    TrackPoint p{};
    struct Row {
        uint8_t hr;
        uint8_t cad;
        int16_t power;
        bool hrPresent, cadPresent, powerPresent;
    };
    // Heart rate has two none values, 0 and 255. Cadence has only 255 and power only -1, so a 0 in
    // either is a real reading.
    const Row rows[] = {
        {0, 255, -1, false, false, false},
        {255, 0, 0, false, true, true},
        {254, 90, 250, true, true, true},
    };
    for (const Row& row : rows) {
        p.hr = row.hr;
        p.cad = row.cad;
        p.power = row.power;
        EXPECT_EQ(hasHeartRate(p), row.hrPresent);
        EXPECT_EQ(hasCadence(p), row.cadPresent);
        EXPECT_EQ(hasPower(p), row.powerPresent);
    }
}

TEST(Records, FixedTextKeepsAtMost254Bytes)
{
    Waypoint wp;
    wp.name = std::string(254, 'a');
    EXPECT_EQ(wp.name.size(), 254u);
    wp.name = std::string(300, 'b');
    EXPECT_EQ(wp.name.size(), 254u);
    // That is one byte over the limit of 254. Cutting there would keep only the first byte of the
    // letter, so the whole letter is dropped and 253 bytes remain.
    std::string accented = std::string(253, 'c') + "é"; // the two-byte letter would end at byte 255
    wp.cmt = accented;
    EXPECT_EQ(wp.cmt.size(), 253u) << "a letter is never split";
}

// Waypoint texts take the room they hold: short ones inside the record, long ones in a block of
// their own; copies, moves and a text made from a part of itself keep what they should.
TEST(Records, WaypointTextsOfEveryLength)
{
    for (size_t length : {size_t{0}, size_t{1}, size_t{14}, size_t{15}, size_t{16}, size_t{100}, size_t{254}}) {
        const std::string text(length, 'w');
        Waypoint w;
        w.name = text;
        EXPECT_EQ(w.name.view(), text) << length;
        // The C string must end right after the last byte, also for an empty text and for one of
        // the full 254 bytes.
        EXPECT_EQ(std::strlen(w.name.c_str()), length) << length;
        EXPECT_EQ(w.name.empty(), length == 0) << length;
        Waypoint copy = w;
        EXPECT_EQ(copy.name, w.name) << length;
        Waypoint moved = std::move(copy);
        EXPECT_EQ(moved.name.view(), text) << length;
        // The view points into the text being assigned to, so the old bytes must stay readable
        // until the new ones are taken. A length of 100 leaves the last 50 bytes.
        moved.name = moved.name.view().substr(length / 2);
        EXPECT_EQ(moved.name.view(), text.substr(length / 2)) << "a part of itself, " << length;
        // This puts the full text back over its own shorter half, so the text also has to grow in
        // place.
        moved = w;
        EXPECT_EQ(moved.name.view(), text) << length;
    }
    std::vector<Waypoint> many(3);
    many[0].symbol = "Flag, Blue";
    many[2].desc = "a description";
    many[1].cmt = std::string(40, 'c');
    // Growing from 3 to 1000 waypoints moves the records to new storage. A short text lies inside
    // its record, so it must be found at the new address afterwards.
    many.resize(1000);
    EXPECT_EQ(many[0].symbol.view(), "Flag, Blue") << "the texts move with their waypoints";
    EXPECT_EQ(many[1].cmt.size(), 40u);
    // Even one fixed 255-byte text beside the position would take the record over this bound.
    EXPECT_LE(sizeof(Waypoint), 256u) << "no fixed 255-byte texts";
}

TEST(Records, CopiesAreDeepAndOwnershipIsSingle)
{
    Layer source;
    initLayer(source);
    source.tracks.resize(2);
    source.tracks[0].list.allocate(4);
    source.tracks[0].list.points[2].easting = 10;
    source.waypoints.resize(1);
    source.waypoints[0].name = "W";

    Layer copy;
    duplicateLayer(source, copy);
    // Whether or not the two layers shared this array until now, a write through the copy must not
    // reach the source.
    copy.tracks[0].list.points[2].easting = 99;
    EXPECT_EQ(source.tracks[0].list.points[2].easting, 10) << "the copy has its own points";
    EXPECT_EQ(copy.tracks[1].list.count(), 0) << "an empty track copies as empty";

    freeLayer(source);
    EXPECT_EQ(source.numTracks(), 0);
    EXPECT_EQ(copy.tracks[0].list.count(), 4) << "freeing one leaves the other whole";

    // Moving (as the lists do when they grow) keeps the point array where it is.
    const TrackPoint* where = copy.tracks[0].list.points.data();
    // The move hands over the block itself, so pointers to single points, such as those the
    // selection keeps, stay valid.
    Layer moved = std::move(copy);
    EXPECT_EQ(moved.tracks[0].list.points.data(), where);
}

TEST(Records, PointArraysAreSharedUntilOneSideChanges)
{
    PointList list;
    list.allocate(3);
    list.points[1].lat = 1;
    // Addresses are read through const access, because non-const access to a shared array gives
    // the caller an array of its own and would change what is being tested.
    const TrackPoint* where = std::as_const(list.points).data();

    PointArray held = list.points; // what a writer's snapshot holds
    EXPECT_EQ(std::as_const(held).data(), where) << "copying copies no points";
    EXPECT_TRUE(list.points.shared());

    // This write separates the two arrays, and the append then grows only the list's own one: the
    // list ends with four points, the holder keeps three with latitude 1.
    list.points[1].lat = 2;
    list.points.push_back(TrackPoint{});
    EXPECT_NE(std::as_const(list.points).data(), where) << "the changed side has points of its own";
    EXPECT_FALSE(list.points.shared());
    EXPECT_FALSE(held.shared());
    EXPECT_EQ(std::as_const(held).data(), where);
    EXPECT_EQ(held.size(), 3u);
    EXPECT_EQ(std::as_const(held)[1].lat, 1) << "the holder keeps the points as they were";
    EXPECT_EQ(list.points.size(), 4u);

    PointArray again = held;
    again.clear();
    EXPECT_EQ(held.size(), 3u) << "clearing a shared array lets go of it";
    // Filling the array again after the clear must build a new one and not write into the block
    // the holder still reads.
    again.assign(2, TrackPoint{});
    EXPECT_EQ(std::as_const(held)[1].lat, 1);
}

TEST(Records, TheSelectionFollowsTheOwnersPointsOnly)
{
    std::vector<Track> tracks(1);
    tracks[0].list.allocate(4);
    // The selection stores plain addresses, here of points 2 and 3, so each must be moved along
    // whenever the owner's array is replaced.
    selection.selectedPoints = {&tracks[0].list.points[2]};
    selection.crossings = {&tracks[0].list.points[3]};
    tracks.reserve(8); // moving the owner keeps it the owner

    // The copy shares the points at first. Its write gives the copy a new array and leaves the
    // owner in the old one, so the selected addresses must not change.
    Track copy = tracks[0];
    copy.list.points[0].lat = 5;
    EXPECT_EQ(selection.selectedPoints[0], std::as_const(tracks[0].list.points).data() + 2)
        << "a copy's change leaves the selection where it was";

    PointArray held = tracks[0].list.points;
    // Now the owner is the one that writes while the array is held elsewhere. It gets the new
    // array, and the selection has to follow to the same offsets, 2 and 3.
    tracks[0].list.points[0].lat = 7;
    const TrackPoint* own = std::as_const(tracks[0].list.points).data();
    EXPECT_NE(own, std::as_const(held).data());
    EXPECT_EQ(selection.selectedPoints[0], own + 2) << "the owner's change takes the selection along";
    EXPECT_EQ(selection.crossings[0], own + 3);
    // The selection outlives this test, and its pointers would dangle once the tracks are
    // destroyed.
    clearPointSelection();
    clearCrossings();
}

TEST(Records, IdsStrictlyIncrease)
{
    Layer a, b;
    initLayer(a);
    initLayer(b);
    // Only the order is checked, not the values, since ids depend on how many records were made
    // before. Layers and waypoints are each compared with their own kind.
    EXPECT_GT(b.id, a.id);
    Waypoint w1, w2;
    initWaypoint(w1);
    initWaypoint(w2);
    EXPECT_GT(w2.id, w1.id);
}

} // namespace
