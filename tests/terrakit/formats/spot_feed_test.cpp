/*
 * Exercises the SPOT format in both directions: feed text in XML goes through readTrack_SPOT into
 * a Layer, and writeTrack_SPOT turns a Layer into a board text file. The reader tests pass the
 * feed either as in-memory text or as a file path, then inspect the single track that results. The
 * writer tests build layers on boardLayer, compare the whole file byte for byte, and in the track
 * case read it back. Feeds and boards list the newest message first while track points run oldest
 * first, so both directions have to reverse the order.
 */
#include "terrakit/formats/spot_feed.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"

using namespace terrakit;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// A feed as the messenger's service lists it: newest message first.
const std::string kThreeMessages = R"(<?xml version="1.0" encoding="utf-8"?>
<response><feedMessageResponse><count>3</count><feed><id>0abc</id><name>Ride &amp; Tie</name></feed>
<color>FF8000</color><esnName>Rider &lt;1&gt;</esnName>
<messages>
<message clientUnixTime="0"><id>3</id><messengerId>0-123</messengerId><messengerName>Anna</messengerName>
<unixTime>1767225720</unixTime><messageType>UNLIMITED-TRACK</messageType><latitude>33.52</latitude>
<longitude>-111.23</longitude><dateTime>2026-01-01T00:02:00+0000</dateTime><altitude>0</altitude></message>
<message clientUnixTime="0"><id>2</id><messengerId>0-123</messengerId><unixTime>1767225660</unixTime>
<messageType>OK</messageType><latitude>33.51</latitude><longitude>-111.24</longitude>
<dateTime>2026-01-01T00:01:00+0000</dateTime><ele>431.5</ele></message>
<message clientUnixTime="0"><id>1</id><messengerId>0-123</messengerId><unixTime>1767225600</unixTime>
<messageType>HELP</messageType><dateTime>2026-01-01T00:00:00+0000</dateTime></message>
</messages></feedMessageResponse></response>
)";

// Three messages go in and two points come out, reversed: message 2 becomes points[0] and message
// 3 becomes points[1].
TEST(SpotFeedReader, NewestFirstFeedGivesOneTrackInTimeOrder)
{
    Layer layer;
    const std::string_view feed = kThreeMessages;
    ASSERT_EQ(readTrack_SPOT(feed, "race.spot", layer), kOk);
    EXPECT_EQ(layer.path, "race.spot");
    // The feed offers several names: "Ride & Tie", "Rider <1>", the messenger id and, right after
    // that id, "Anna". Only the id may end up as the layer name.
    EXPECT_EQ(layer.name, "0-123") << "the messenger id comes after the ESN name";
    EXPECT_EQ(layer.numWaypoints(), 0);
    ASSERT_EQ(layer.numTracks(), 1);
    const PointList& list = layer.tracks[0].list;
    // The feed writes colours as RRGGBB, but the model keeps red in the lowest byte, so FF8000
    // becomes 0x0080FF.
    EXPECT_EQ(list.color, 0x0080FF);
    EXPECT_EQ(layer.color, 0x0080FF);
    EXPECT_EQ(list.hasTime, 1);
    // One point with an elevation is enough to set the flag: message 2 has 431.5, while the
    // altitude of 0 in message 3 is expected as kNoElevation.
    EXPECT_EQ(list.hasEle, 1);
    ASSERT_EQ(list.count(), 2);
    struct Expected {
        int64_t time;
        int16_t type;
        double lat, lon, ele;
    };
    // The oldest message, listed last, has no position: it is no point.
    const Expected expected[] = {
        {1767225660, kSpotOther, 33.51, -111.24, 431.5},
        {1767225720, kSpotTrack, 33.52, -111.23, kNoElevation},
    };
    for (int i = 0; i < 2; ++i) {
        const TrackPoint& p = list.points[i];
        EXPECT_EQ(p.time, expected[i].time) << i;
        // SPOT points have no power reading; the power field carries the message type code
        // instead.
        EXPECT_EQ(p.power, expected[i].type) << i;
        EXPECT_DOUBLE_EQ(p.lat, expected[i].lat) << i;
        EXPECT_DOUBLE_EQ(p.lon, expected[i].lon) << i;
        EXPECT_DOUBLE_EQ(p.ele, expected[i].ele) << i;
        EXPECT_EQ(p.hr, kNoHeartRateAlt);
        EXPECT_EQ(p.cad, kNoCadence);
        EXPECT_EQ(p.temp, kNoTemperature);
    }
    // The reader must also fill in the projected coordinates. They are recomputed here from the
    // position of message 3, which is points[1] after the reversal.
    double northing = 0, easting = 0;
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, 33.52, -111.23, northing, easting, zone);
    EXPECT_NEAR(list.points[1].easting, easting, 1e-6);
    EXPECT_NEAR(list.points[1].northing, northing, 1e-6);
    EXPECT_EQ(list.points[1].zone, zone);
}

// A message without a position (or without one of its coordinates) is no point: neither at 0 N
// 0 E nor where the message before it was.
TEST(SpotFeedReader, MessageWithoutAPositionIsNoPoint)
{
    // Only the second and fifth messages have both coordinates. The third has just a latitude, so
    // a longitude kept from the message before it would produce a false point at 11, 20.
    const std::string feed = "<message><messageType>TEST</messageType></message>"
                             "<message><latitude>10</latitude><longitude>20</longitude></message>"
                             "<message><latitude>11</latitude><messageType>HELP</messageType></message>"
                             "<message><messageType>CUSTOM</messageType></message>"
                             "<message><latitude>12</latitude><longitude>22</longitude></message>";
    Layer layer;
    ASSERT_EQ(readTrack_SPOT(std::string_view(feed), "x.spot", layer), kOk);
    const PointList& list = layer.tracks.at(0).list;
    ASSERT_EQ(list.count(), 2);
    EXPECT_DOUBLE_EQ(list.points[0].lat, 12) << "the oldest, listed last";
    EXPECT_DOUBLE_EQ(list.points[0].lon, 22);
    EXPECT_DOUBLE_EQ(list.points[1].lat, 10);
    EXPECT_DOUBLE_EQ(list.points[1].lon, 20);
    // This message has no type of its own, so neither TEST nor HELP from its neighbours in the
    // feed may carry over to it.
    EXPECT_EQ(list.points[1].power, kSpotOther);
}

// Keywords match as part of the text, at its start (HELP-CANCEL) or its end (UNLIMITED-TRACK), and
// case matters. Text without a keyword, the empty string included, falls back to kSpotOther.
TEST(SpotFeedReader, MessageTypes)
{
    struct Row {
        const char* text;
        int16_t code;
    };
    const Row rows[] = {
        {"TRACK", kSpotTrack},
        {"UNLIMITED-TRACK", kSpotTrack},
        {"EXTREME-TRACK", kSpotTrack},
        {"OK", kSpotOther},
        {"", kSpotOther},
        {"TEST", kSpotTest},
        {"CUSTOM", kSpotCustom},
        {"HELP", kSpotHelp},
        {"HELP-CANCEL", kSpotHelp},
        {"EMERGENCY", kSpotEmergency},
        {"EMERGENCY-TEST", kSpotTest}, // a later match wins
        {"track", kSpotOther},
    };
    for (const Row& row : rows)
        EXPECT_EQ(spotMessageType(row.text), row.code) << row.text;
}

TEST(SpotFeedReader, Failures)
{
    struct Row {
        const char* name;
        std::string feed;
        int expected;
        int points;
    };
    // In the first row the quote after a= is never closed, so the > that follows it does not end
    // the tag and the read must fail. Stray closing tags and empty input are tolerated.
    const Row rows[] = {
        {"an attribute list that never ends", "<message><latitude a=\"1>10</latitude></message>", kFailed, 0},
        {"more closing tags than messages, and a message without a position: no points at 0, 0",
            "</message></message><message></message>", kOk, 0},
        {"no messages", "<response/>", kOk, 0},
        {"empty text", "", kOk, 0},
    };
    for (const Row& row : rows) {
        Layer layer;
        EXPECT_EQ(readTrack_SPOT(std::string_view(row.feed), "x.spot", layer), row.expected) << row.name;
        // The point count is checked only after a successful read. Even a feed without messages
        // must yield a track, since at(0) throws if there is none.
        if (row.expected == kOk) {
            EXPECT_EQ(layer.tracks.at(0).list.count(), row.points) << row.name;
        }
    }
    TempDir dir;
    Layer layer;
    // With nullopt in place of the text, the reader loads the file at the given path, and a
    // missing file has to come back as kFailed.
    EXPECT_EQ(readTrack_SPOT(std::nullopt, dir.file("missing.spot"), layer), kFailed);
}

TEST(SpotFeedReader, ReadsAFileThroughTheRegistry)
{
    TempDir dir;
    writeFile(dir.file("race.spot"), kThreeMessages);
    const FormatFunctions spot = formatFor(".spot");
    // Stops the test here if no reader is registered, because the pointer is called below.
    ASSERT_NE(spot.read, nullptr);
    Layer layer;
    ASSERT_EQ(spot.read(dir.file("race.spot"), layer), kOk);
    EXPECT_EQ(layer.tracks.at(0).list.count(), 2) << "the message without a position is no point";
    EXPECT_EQ(spot.write, &writeTrack_SPOT);
}

// The name holds &, < and > so that track output shows whether the writer escapes it.
Layer boardLayer()
{
    Layer layer;
    initLayer(layer);
    layer.name = "Anna & <Ben>";
    return layer;
}

TEST(SpotBoardWriter, WaypointsAreAPlainList)
{
    TempDir dir;
    Layer layer = boardLayer();
    Waypoint& w = layer.waypoints.emplace_back();
    initWaypoint(w);
    w.name = "CP1";
    setPointPosition(w.position, 33.5, -111.25);
    Waypoint& v = layer.waypoints.emplace_back();
    initWaypoint(v);
    // Each waypoint takes four lines: name, latitude, longitude and M. A line break inside a name
    // must become a space, or every later line would shift.
    v.name = "two\nlines";
    setPointPosition(v.position, -33.5, 151.25);
    // The track has a point, so it is not skipped for being empty; the output still holds
    // waypoints only, which shows that they take precedence over tracks.
    Track& t = layer.tracks.emplace_back();
    t.list.points.push_back(noSamplePoint());
    ASSERT_EQ(writeTrack_SPOT(dir.file("race-spot-board"), layer), kOk);
    EXPECT_EQ(readFile(dir.file("race-spot-board")),
        "CP1\n33.500000\n-111.250000\nM\ntwo lines\n-33.500000\n151.250000\nM\n");
}

TEST(SpotBoardWriter, TracksAreMessageLinesNewestFirst)
{
    TempDir dir;
    Layer layer = boardLayer();
    Track& t = layer.tracks.emplace_back();
    initTrack(t);
    t.list.color = 0x0080FF; // RRGGBB FF8000
    t.list.alpha = 255;
    t.list.width = 3;
    t.list.pattern = 1;
    // 4102444800 is above 2147483647, the signed 32-bit maximum, so a narrower time type on the
    // way out or back would corrupt it.
    const int64_t times[] = {1767225600, 4102444800}; // 2026, and 2100 past the 32-bit range
    const int16_t types[] = {kSpotHelp, kSpotOther};
    // Points are added oldest first, at latitudes 33.5 and 34.5; the expected text starts with
    // 34.5.
    for (int i = 0; i < 2; ++i) {
        TrackPoint& p = t.list.points.emplace_back(noSamplePoint());
        setPointPosition(p, 33.5 + i, -111.25);
        p.time = times[i];
        p.power = types[i];
    }
    layer.tracks.emplace_back(); // without points: left out
    ASSERT_EQ(writeTrack_SPOT(dir.file("board"), layer), kOk);
    EXPECT_EQ(readFile(dir.file("board")),
        "<color>ff8000</color>\n<opacity>1.00</opacity>\n<width>0.6000</width>\n<pattern>Dash</pattern>\n"
        "    <message><messengerId>Anna &amp; &lt;Ben&gt;</messengerId><messageType>TRACK</messageType>"
        "<dateTime>2100-01-01T00:00:00Z</dateTime><unixTime>4102444800</unixTime><latitude>34.500000</latitude>"
        "<longitude>-111.250000</longitude></message>\n"
        "    <message><messengerId>Anna &amp; &lt;Ben&gt;</messengerId><messageType>HELP</messageType>"
        "<dateTime>2026-01-01T00:00:00Z</dateTime><unixTime>1767225600</unixTime><latitude>33.500000</latitude>"
        "<longitude>-111.250000</longitude></message>\n");

    // Read back: the same points in the same order, the same type codes.
    Layer back;
    ASSERT_EQ(readTrack_SPOT(std::nullopt, dir.file("board"), back), kOk);
    ASSERT_EQ(back.tracks.at(0).list.count(), 2);
    EXPECT_EQ(back.name, "Anna & <Ben>");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.tracks[0].list.points[i].time, times[i]);
        // The type does not fully survive the round trip: kSpotOther is written as TRACK and
        // therefore returns as kSpotTrack, while HELP is kept.
        EXPECT_EQ(back.tracks[0].list.points[i].power, i == 0 ? kSpotHelp : kSpotTrack);
    }
}

TEST(SpotBoardWriter, UnwritableTargetFails)
{
    TempDir dir;
    // The parent folders do not exist and the writer is not expected to create them; the failure
    // shows in the return code.
    EXPECT_EQ(writeTrack_SPOT(dir.file("no/such/folder/board"), boardLayer()), kFailed);
}

} // namespace
