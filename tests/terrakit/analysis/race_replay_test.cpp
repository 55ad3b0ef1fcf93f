/*
 * Checks how a race event is read, fetched and shown. The first tests call the parsing and text
 * helpers directly, with no server. The RaceReplay tests load event lists and whole events from a
 * local HTTPS server, then compare three things: the requests it received, the texts posted to the
 * host, and the layers left in the global stores. Posted texts arrive through the message queue
 * and accumulate over a test, so a later check sees the earlier rows as well.
 */
#include "terrakit/analysis/race_replay.h"

#include <gtest/gtest.h>

#include "terrakit/analysis/multi_playback.h"
#include "terrakit/model/unit_texts.h"

#include "tests/terrakit/analysis/race_server_fixture.h"

using namespace terrakit;

namespace {

TEST(RaceEventFile, StartTimeAndRiderLinesBetweenTheirMarkers)
{
    // The text mixes both kinds of line ending, puts a word after the start time and a third field
    // after a colour, none of which may disturb the values. The second "event:" marker ends the
    // rider list, so "Not,a,rider" is not taken as a fourth rider.
    RaceEvent event = parseRaceEvent("event:\nDesert\r\nstarttime:\r\n1767225650 local\r\nriders:\r\n"
                                     "Ann%20Lee,0000FF,x\r\nBob,ff00\nCy\nevent:\nNot,a,rider\n");
    EXPECT_TRUE(event.hasStartTime);
    EXPECT_EQ(event.startTime, 1767225650);
    ASSERT_EQ(event.riders.size(), 3u);
    EXPECT_EQ(event.riders[0].feedName, "Ann%20Lee");
    EXPECT_EQ(event.riders[0].colour, "0000FF");
    EXPECT_EQ(event.riders[1].colour, "60b6f9") << "a colour that is not six characters long";
    EXPECT_EQ(event.riders[2].feedName, "Cy");
    EXPECT_EQ(event.riders[2].colour, "60b6f9");

    // A line shaped like a rider counts for nothing without a "riders:" marker before it.
    RaceEvent none = parseRaceEvent("event:\nDesert\nAnn,ff0000\n");
    EXPECT_FALSE(none.hasStartTime);
    EXPECT_TRUE(none.riders.empty());
}

TEST(RaceEventFile, NamesColoursAndRemotePathParts)
{
    struct NameCase {
        const char* feed;
        const char* display;
    };
    // An escaped space, a slash and a backslash each become one dash, so a feed name cannot bring
    // folders into the layer path built from the display name.
    for (const NameCase& c : {NameCase{"Ann%20Lee", "Ann-Lee"}, NameCase{"Bob", "Bob"}, NameCase{"../../x", "..-..-x"},
             NameCase{"a\\b", "a-b"}})
        EXPECT_EQ(riderDisplayName(c.feed), c.display) << c.feed;

    struct PartCase {
        const char* name;
        bool accepted;
        const char* part;
    };
    // A valid escape such as %20 is kept and not escaped twice, while the lone percent sign of
    // "100%" becomes %25. Empty names and the two dot names are refused and leave the part empty.
    for (const PartCase& c : {PartCase{"Ann%20Lee.spot", true, "Ann%20Lee.spot"},
             PartCase{"Bob Stone.spot", true, "Bob%20Stone.spot"}, PartCase{"../x", true, "..%2Fx"},
             PartCase{"a?b#c&d", true, "a%3Fb%23c%26d"}, PartCase{"100%", true, "100%25"}, PartCase{"..", false, ""},
             PartCase{".", false, ""}, PartCase{"", false, ""}}) {
        std::string part;
        EXPECT_EQ(raceUrlPart(c.name, part), c.accepted) << c.name;
        EXPECT_EQ(part, c.part) << c.name;
    }

    struct ElapsedCase {
        int64_t pointTime;
        const char* text;
    };
    const int64_t now = 1767300000;
    // 7513 s are 2 h, 5 min and 13 s, shown as "2:05" because seconds are dropped. In the same way
    // a day and 59 s reads "1 day 0:00". Times of zero or below count as missing.
    for (const ElapsedCase& c : {ElapsedCase{now - 7513, "2:05"}, ElapsedCase{now - 86400 - 59, "1 day 0:00"},
             ElapsedCase{0, "No Time Data"}, ElapsedCase{-1, "No Time Data"}})
        EXPECT_EQ(riderElapsedText(c.pointTime, now), c.text) << c.pointTime;

    // The text is in red, green, blue order, but the number keeps red in its lowest byte, so
    // "0000FF" gives 0xFF0000. Text that is not hexadecimal falls back to the default colour.
    EXPECT_EQ(riderColour("0000FF"), 0xFF0000);
    EXPECT_EQ(riderColour("ff0000"), 0x0000FF);
    EXPECT_EQ(riderColour("60b6f9"), 0xF9B660);
    EXPECT_EQ(riderColour("zz0000"), 0xF9B660);
}

class RaceReplay : public racetest::RaceServerTest { };

TEST_F(RaceReplay, EventListLinesReachTheHostInPiecesOf511)
{
    EXPECT_EQ(loadSpotEventList("eventlist"), 0);
    std::vector<std::string> rows = postedTexts(EventId::returnSPOTEventString);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Desert 24,desert24,2026-01-01\r\n");
    // "Long Event," has 11 characters, so 500 of the x's fill the first piece of 511. The other 89
    // and the line end follow as a row of their own, which makes four rows out of three lines.
    EXPECT_EQ(rows[1], "Long Event," + std::string(500, 'x'));
    EXPECT_EQ(rows[2], std::string(89, 'x') + "\n");
    EXPECT_EQ(rows[3], "Spring Enduro,spring26,2026-04-01\n");

    EXPECT_EQ(loadSpotEventList("active"), 0);
    rows = postedTexts(EventId::returnSPOTEventString);
    // postedTexts returns everything since the test began: the four earlier rows plus the new one.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4], "Desert 24,desert24,2026-01-01\n");
    EXPECT_EQ(targets(), (std::vector<std::string>{"/pathmark/spot/eventlist.csv", "/pathmark/spot/activelist.csv"}));
}

TEST_F(RaceReplay, EventLoadsRidersOverlaysAndPositionsAndWritesNothingInTheCurrentFolder)
{
    testing_support::TempDir tracks;
    // These files sit in the folder that is current during the load. A replay that wrote its
    // downloads under such relative names would replace them, and the comparison below would show
    // it.
    for (const char* name : {"route.kml", "check.kml", "event.csv", "spotEvents.csv"}) {
        std::ofstream(tracks.file(name)) << "the user's own " << name;
    }
    {
        racetest::InFolder inTracks(tracks.path());
        EXPECT_EQ(loadSpotEvent("desert24"), 0);
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tracks.path())) {
        ++files;
        std::string name = entry.path().filename().string();
        EXPECT_EQ(testing_support::readFile(entry.path().string()), "the user's own " + name);
    }
    // The contents were compared in the loop; the count shows that no file was added either.
    EXPECT_EQ(files, 4u);

    std::vector<std::string> racers = postedTexts(EventId::returnSPOTRacerString);
    EXPECT_EQ(racers,
        (std::vector<std::string>{
            "Ann-Lee," + timeToText(1767225720) + "\n", "Bob," + timeToText(1767225760) + "\n", "done"}));
    std::vector<std::string> asked = targets();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "/pathmark/spot/desert24/Ann%20Lee.spot"), asked.end());
    // Gone Rider's feed is requested, yet that rider has no row above and no layer below: a feed
    // that fails does not stop the others or the final "done".
    EXPECT_NE(std::find(asked.begin(), asked.end(), "/pathmark/spot/desert24/Gone%20Rider.spot"), asked.end());

    EXPECT_EQ(playback.raceStartTime, 1767225650.0);
    ASSERT_EQ(spotLayers.size(), 2u);
    const Layer& ann = spotLayers[0];
    EXPECT_EQ(ann.path, "Ann-Lee.spot");
    EXPECT_EQ(ann.name, "Ann-Lee");
    EXPECT_EQ(ann.spotFlag, 1);
    ASSERT_EQ(ann.tracks.size(), 1u);
    const auto& points = ann.tracks[0].list.points;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(ann.tracks[0].list.color, 0xFF0000);
    // A point from before the start stays in the list, with its easting negated and its time set
    // to 0, so the track still has three points.
    EXPECT_LT(points[0].easting, 0) << "logged before the start";
    EXPECT_EQ(points[0].time, 0);
    EXPECT_GT(points[1].easting, 0);
    // Bob's colour is the default one, in the same blue, green, red byte order as above.
    EXPECT_EQ(spotLayers[1].tracks[0].list.color, 0xF9B660);

    int index = findLayerByPath(kRacePositionsPath);
    ASSERT_GE(index, 0);
    const Layer& positions = layers[size_t(index)];
    EXPECT_EQ(positions.spotFlag, 1);
    ASSERT_EQ(positions.numWaypoints(), 2);
    std::string annMarker(positions.waypoints[0].name.view());
    // The age in the marker depends on the clock at the time of the run, so the test checks its
    // form and not its value.
    EXPECT_EQ(annMarker.rfind("Ann-Lee - ", 0), 0u) << annMarker;
    EXPECT_EQ(annMarker.substr(annMarker.size() - 4), " ago");
    EXPECT_EQ(std::count(annMarker.begin(), annMarker.end(), ':'), 1) << "no seconds: " << annMarker;
    EXPECT_EQ(positions.waypoints[0].symbol.view(), "Radio Tower");
    EXPECT_DOUBLE_EQ(positions.waypoints[0].position.lat, 33.52);
    EXPECT_GT(positions.waypoints[0].position.easting, 0);

    int route = findGisLayer(kRaceRouteName);
    int check = findGisLayer(kRaceCheckpointsName);
    ASSERT_GE(route, 0);
    ASSERT_GE(check, 0);
    EXPECT_EQ(gisLayers[size_t(route)].spotFlag, 1);
    ASSERT_FALSE(gisLayers[size_t(route)].tracks.empty());
    EXPECT_EQ(gisLayers[size_t(route)].tracks[0].list.width, 5);
    // The route takes its colour from the shared default table, so the expected value is read from
    // there too.
    EXPECT_EQ(gisLayers[size_t(route)].tracks[0].list.color, defaultColors[2].load());
    EXPECT_EQ(gisLayers[size_t(check)].spotFlag, 1);
    EXPECT_EQ(gisLayers[size_t(check)].numWaypoints(), 2);
}

TEST_F(RaceReplay, NextEventRemovesThePreviousOneAndWithoutRidersEndsWithoutDone)
{
    ASSERT_EQ(loadSpotEvent("desert24"), 0);
    // This takes in the first event's three rows, so that the count after the second load shows
    // whether that load posted anything.
    postedTexts(EventId::returnSPOTRacerString);
    EXPECT_EQ(loadSpotEvent("noriders"), -1);
    EXPECT_EQ(postedTexts(EventId::returnSPOTRacerString).size(), 3u) << "no rows after the first event's";
    EXPECT_TRUE(spotLayers.empty());
    EXPECT_LT(findLayerByPath(kRacePositionsPath), 0);
    // Overlays are told apart by spotFlag: those of an event carry 1 and must be gone, while
    // others may stay.
    for (const Layer& overlay : gisLayers)
        EXPECT_EQ(overlay.spotFlag, 0) << overlay.path;
    EXPECT_EQ(loadSpotEvent(".."), -1);
}

TEST_F(RaceReplay, AtMost500RidersAreLoaded)
{
    std::string event = "starttime:\n1767225650\nriders:\n";
    // 520 riders are 20 more than the limit in the test's name.
    for (int i = 0; i < 520; ++i)
        event += "r" + std::to_string(i) + ",ff0000\n";
    const std::string feed = testing_support::readFile(
        testing_support::sourcePath("tests/terrakit/analysis/data/race/pathmark/spot/desert24/Bob.spot"));
    generate([&](const terrakit::testing::Request& request) -> std::optional<terrakit::testing::Reply> {
        if (request.target == "/pathmark/spot/crowd/crowd.csv")
            return terrakit::testing::Reply::ok(event);
        // Each rider r0 to r519 gets the same valid feed, so the limit is what keeps riders out
        // and not a failed download. The prefix does not match crowd.csv, which is answered above.
        if (request.target.rfind("/pathmark/spot/crowd/r", 0) == 0)
            return terrakit::testing::Reply::ok(feed);
        // No reply here lets the server go on to the files of the data tree.
        return std::nullopt;
    });
    EXPECT_EQ(loadSpotEvent("crowd"), 0);
    EXPECT_EQ(spotLayers.size(), kMaxRiders);
    int index = findLayerByPath(kRacePositionsPath);
    ASSERT_GE(index, 0);
    EXPECT_EQ(layers[size_t(index)].waypoints.size(), kMaxRiders);
    std::vector<std::string> racers = postedTexts(EventId::returnSPOTRacerString);
    // One row for each loaded rider, plus the closing "done".
    ASSERT_EQ(racers.size(), kMaxRiders + 1);
    EXPECT_EQ(racers.back(), "done");
}

} // namespace
