/*
 * Checks the KML reader, mostly by giving it small documents as text and comparing the waypoints,
 * tracks, times and styles of the layer it fills. Most tests run a table of rows through the same
 * checks and attach the row's name to a failure. A few read files from disk, one of them a KMZ
 * that goes through AddLayer and the global layer list. The last group follows network links: its
 * fixture installs a fetch function and permitted address prefixes, and local HTTP servers record
 * which requests arrive. Those settings belong to the process, so the fixture undoes them in
 * reverse order.
 */
#include "terrakit/formats/kml_reader.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "terrakit/core/log.h"
#include "terrakit/formats/linked_document.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"

#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/format_fixtures.h"

using namespace terrakit;
using terrakit::testing::Reply;
using terrakit::testing::Request;
using testing_support::TempDir;

namespace {

// The path only tells the reader where the text is supposed to come from. An unexpected result is
// reported but the layer is still returned, as ASSERT cannot be used in a function with a return
// value.
Layer readKml(const std::string& text, int expected = kOk)
{
    Layer layer;
    EXPECT_EQ(readKmlDocument(text, "/maps/test.kml", layer), expected);
    return layer;
}

// Steps by a thousandth of a degree from 8 E 47 N: the second tuple is "8.001000,47.001000".
// Tuples with altitude are separated by blanks and those without by line ends, so both separators
// get used.
std::string tuples(int count, bool altitude)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::to_string(8 + i * 0.001) + "," + std::to_string(47 + i * 0.001);
        text += altitude ? ",500 " : "\n";
    }
    return text;
}

TEST(KmlReader, NamesOfLayerAndPlacemarks)
{
    // placemarkNames lists the expected waypoints in document order; its length is also the number
    // expected.
    struct Row {
        const char* name;
        std::string document;
        std::string layerName;
        std::vector<std::string> placemarkNames;
    };
    const std::string point = "<Point><coordinates>8,47</coordinates></Point>";
    // The second row never closes its Document, and the reader is expected to return kOk all the
    // same. In the last row the layer's name stays empty, because a name inside a placemark must
    // not reach the layer.
    const Row rows[] = {
        {"the document's name names the layer; an unnamed placemark is \"Placemark\"",
            "<Document><name>Trip</name><Placemark>" + point + "</Placemark></Document>", "Trip", {"Placemark"}},
        {"a folder's name in between names it",
            "<Document><name>Trip</name><Folder><name>Day 1</name><Placemark>" + point + "</Placemark></Folder>",
            "Trip", {"Day 1"}},
        {"a placemark without a name takes the previous placemark's",
            "<name>T</name><Placemark><name>A</name>" + point + "</Placemark><Placemark>" + point + "</Placemark>", "T",
            {"A", "A"}},
        {"a name inside the placemark is the placemark's even when first",
            "<Placemark><name>Only</name>" + point + "</Placemark>", "", {"Only"}},
    };
    for (const Row& row : rows) {
        // The rows hold only what goes inside the root element, which is added here.
        const Layer layer = readKml("<kml>" + row.document + "</kml>");
        EXPECT_EQ(layer.name, row.layerName) << row.name;
        ASSERT_EQ(layer.numWaypoints(), static_cast<int>(row.placemarkNames.size())) << row.name;
        for (size_t i = 0; i < row.placemarkNames.size(); ++i) {
            EXPECT_EQ(layer.waypoints[i].name.view(), row.placemarkNames[i]) << row.name;
        }
    }
}

TEST(KmlReader, PointCoordinates)
{
    struct Row {
        const char* name;
        const char* coordinates;
        // In the order latitude, longitude, the reverse of the text in the coordinates.
        double lat, lon;
        const char* symbol;
    };
    const Row rows[] = {
        {"longitude, latitude and altitude", "-111.5,33.25,0", 33.25, -111.5, "Waypoint"},
        {"blanks, tabs and line ends around", "\n\t\t-111.5,33.25\n\t", 33.25, -111.5, "Waypoint"},
        {"blanks after the commas", "-111.5, 33.25, 10", 33.25, -111.5, "Waypoint"},
        {"plus signs", "+111.5,+33.25", 33.25, 111.5, "Waypoint"},
    };
    for (const Row& row : rows) {
        // No kml root is put around the placemark; the reader is expected to manage without it.
        const Layer layer = readKml(std::string("<Placemark><description>d</description><Point><coordinates>") +
            row.coordinates + "</coordinates></Point></Placemark>");
        ASSERT_EQ(layer.numWaypoints(), 1) << row.name;
        const Waypoint& w = layer.waypoints[0];
        EXPECT_DOUBLE_EQ(w.position.lat, row.lat) << row.name;
        EXPECT_DOUBLE_EQ(w.position.lon, row.lon) << row.name;
        // Holds also for the row with altitude 10: a placemark's point keeps no elevation, unlike
        // the points of a track.
        EXPECT_EQ(w.position.ele, kNoElevation) << row.name;
        EXPECT_EQ(w.position.time, kNoTime) << row.name;
        EXPECT_EQ(w.symbol.view(), row.symbol) << row.name;
        EXPECT_EQ(w.desc, "d") << row.name;
        EXPECT_GT(w.position.easting, 0) << row.name << ": the UTM position is set";
    }
}

// A point without readable coordinates would stand at 0 N 0 E: it is no waypoint, and a document
// of which nothing could be read fails instead of giving an empty layer.
TEST(KmlReader, PointWithoutReadableCoordinatesIsNoWaypoint)
{
    // A position takes two or three finite numbers. "8" has too few, "8,47,10,11" too many, and
    // 1e999 is too large for a double and becomes infinite, just like the written "inf".
    for (const char* coordinates : {"east,north", "", "8", "8,47,10,11", "inf,47", "1e999,47"}) {
        const Layer layer =
            readKml(std::string("<Placemark><Point><coordinates>") + coordinates + "</coordinates></Point></Placemark>",
                kFailed);
        EXPECT_EQ(layer.numWaypoints(), 0) << coordinates;
    }
    // A Point that closes itself counts as one that could not be read, so the document fails.
    readKml("<Placemark><Point/></Placemark>", kFailed);
    // One readable point is enough for the document to succeed. The bad placemark leaves neither
    // an empty waypoint nor its name behind.
    const Layer mixed = readKml("<Placemark><name>A</name><Point><coordinates>x,y</coordinates></Point></Placemark>"
                                "<Placemark><name>B</name><Point><coordinates>8,47</coordinates></Point></Placemark>");
    ASSERT_EQ(mixed.numWaypoints(), 1);
    EXPECT_EQ(mixed.waypoints[0].name.view(), "B");
    // A document without any geometry is no failure; kFailed is for geometry that was there and
    // could not be read.
    readKml("<Document><name>No geometry</name></Document>", kOk);
}

TEST(KmlReader, LineStringAndPolygonTracks)
{
    struct Row {
        const char* name;
        std::string placemark;
        // One entry for each expected track, holding its number of points.
        std::vector<int> counts;
        std::vector<double> eles; // of each track's points
    };
    // Blanks separate tuples, but a blank next to a comma does not: "+8.1 , +47.1 ,+10" is a
    // single tuple. Of a polygon's rings each replaces the one before, so 5 outer and 3 inner
    // points leave 3. In a multi-geometry each line becomes a track, and one may have elevations
    // while the other has none.
    const Row rows[] = {
        {"1,000 tuples with altitude", "<LineString><coordinates>" + tuples(1000, true) + "</coordinates></LineString>",
            {1000}, {500}},
        {"1,000 tuples without altitude keep every point",
            "<LineString><coordinates>" + tuples(1000, false) + "</coordinates></LineString>", {1000}, {kNoElevation}},
        {"a polygon keeps its last ring",
            "<Polygon><outerBoundaryIs><LinearRing><coordinates>" + tuples(5, true) +
                "</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>" +
                tuples(3, true) + "</coordinates></LinearRing></innerBoundaryIs></Polygon>",
            {3}, {500}},
        {"a multi-geometry gives a track per line",
            "<MultiGeometry><LineString><coordinates>" + tuples(2, true) +
                "</coordinates></LineString><LineString><coordinates>" + tuples(4, false) +
                "</coordinates></LineString></MultiGeometry>",
            {2, 4}, {500, kNoElevation}},
        {"a tuple that is not numbers is left out, the rest read",
            "<LineString><coordinates>8,47 8.1,47.1 x,y 8.2,47.2</coordinates></LineString>", {3}, {kNoElevation}},
        {"a placemark without geometry commits nothing", "<name>empty</name>", {}, {}},
        {"self-closing elements before the coordinates",
            "<LineString><extrude/><tessellate/><coordinates>" + tuples(4, true) + "</coordinates></LineString>", {4},
            {500}},
        {"blanks after the commas and plus signs",
            "<LineString><coordinates>8.0, 47.0, 10 +8.1 , +47.1 ,+10\n8.2,47.2,10</coordinates></LineString>", {3},
            {10}},
        {"altitudes that are all 0 are no elevation (writers pad tuples with them)",
            "<LineString><coordinates>8,47,0 8.1,47.1,0</coordinates></LineString>", {2}, {kNoElevation}},
    };
    for (const Row& row : rows) {
        const Layer layer = readKml("<kml><Placemark><name>Loop</name>" + row.placemark + "</Placemark></kml>");
        ASSERT_EQ(layer.numTracks(), static_cast<int>(row.counts.size())) << row.name;
        for (size_t i = 0; i < row.counts.size(); ++i) {
            const Track& track = layer.tracks[i];
            EXPECT_EQ(track.list.count(), row.counts[i]) << row.name;
            EXPECT_EQ(track.name, "Loop") << row.name;
            // The flag belongs to the track, so lines of one placemark can differ. Altitudes that
            // are all 0 leave it unset and the points without elevation.
            EXPECT_EQ(track.list.hasEle, row.eles[i] != kNoElevation ? 1 : 0) << row.name;
            for (const TrackPoint& p : track.list.points) {
                EXPECT_EQ(p.ele, row.eles[i]) << row.name;
                EXPECT_EQ(p.time, kNoTime);
                EXPECT_FALSE(hasHeartRate(p) || hasCadence(p) || hasPower(p) || hasTemperature(p));
            }
        }
    }
    // Looks at the values and not just the count, because a blank taken for a separator could
    // still give three points with numbers in the wrong places. These tuples have no altitude, so
    // nothing else marks where one ends.
    const Layer blanks = readKml("<Placemark><LineString><coordinates>8.0, 47.0 +8.1 , +47.1\n-8.2,-47.2"
                                 "</coordinates></LineString></Placemark>");
    ASSERT_EQ(blanks.numTracks(), 1);
    ASSERT_EQ(blanks.tracks[0].list.count(), 3);
    EXPECT_DOUBLE_EQ(blanks.tracks[0].list.points[1].lat, 47.1);
    EXPECT_DOUBLE_EQ(blanks.tracks[0].list.points[1].lon, 8.1);
    EXPECT_DOUBLE_EQ(blanks.tracks[0].list.points[2].lon, -8.2);

    // The rings hold their coordinates directly, without a LinearRing. The outer ring would give
    // latitude 2 for the first point, the inner one gives 6.
    const Layer polygon = readKml("<Placemark><Polygon><outerBoundaryIs><coordinates>1,2 3,4</coordinates>"
                                  "</outerBoundaryIs><innerBoundaryIs><coordinates>5,6</coordinates>"
                                  "</innerBoundaryIs></Polygon></Placemark>");
    ASSERT_EQ(polygon.numTracks(), 1);
    EXPECT_DOUBLE_EQ(polygon.tracks[0].list.points[0].lat, 6) << "the inner ring";
}

// A comment inside a text ends nothing, as a vario's track writes them amid its coordinates.
TEST(KmlReader, CommentsInsideTextsAreSkipped)
{
    // The digits of "14:02" must not be taken for a coordinate, and the empty comment stands
    // directly against the next tuple without a blank between them. In the name, the blank before
    // the comment stays and none is added.
    const Layer layer = readKml("<kml><Placemark><name>Flight <!-- pilot -->one</name><LineString><coordinates>"
                                "8,47,500 8.1,47.1,510 <!-- thermal at 14:02 -->\n8.2,47.2,520 <!---->8.3,47.3,530"
                                "</coordinates></LineString></Placemark></kml>");
    ASSERT_EQ(layer.numTracks(), 1);
    EXPECT_EQ(layer.tracks[0].name, "Flight one");
    ASSERT_EQ(layer.tracks[0].list.count(), 4);
    EXPECT_DOUBLE_EQ(layer.tracks[0].list.points[3].lat, 47.3);
    EXPECT_EQ(layer.tracks[0].list.points[3].ele, 530);
}

// A comment before or inside a time is passed over as in any text.
TEST(KmlReader, CommentsAroundTimesAreSkipped)
{
    Layer layer;
    ASSERT_EQ(
        readTrack_KML(testing_support::sourcePath("tests/terrakit/formats/data/kml/comments-in-values.kml"), layer),
        kOk);
    ASSERT_EQ(layer.numTracks(), 1);
    const PointList& list = layer.tracks[0].list;
    ASSERT_EQ(list.count(), 3);
    for (int i = 0; i < 3; ++i) {
        // One minute apart, from 10:00 to 10:02 UTC on 1 June 2021.
        EXPECT_EQ(list.points[static_cast<size_t>(i)].time, 1622541600 + 60 * i) << i;
        EXPECT_EQ(list.points[static_cast<size_t>(i)].ele, 500 + 10 * i) << i;
    }
}

TEST(KmlReader, GxTracks)
{
    // Builds five whens ten seconds apart and five matching coords. A gx:coord separates its
    // numbers with blanks, not commas: the second is "8.1 47.1 401".
    std::string whens, coords;
    for (int i = 0; i < 5; ++i) {
        whens += "<when>" + formatIsoTime(1600000000 + 10 * i) + "</when>";
        coords += "<gx:coord>8." + std::to_string(i) + " 47." + std::to_string(i) + " " + std::to_string(400 + i) +
            "</gx:coord>";
    }
    struct Row {
        const char* name;
        std::string track;
        int count;
        bool timed;
    };
    // Times and positions are paired by their place in the track, whichever kind comes first. The
    // number of points follows the coords, so surplus whens are dropped: the last row has ten
    // whens and the first coord only, cut off behind its closing tag of 11 characters.
    const Row rows[] = {
        {"whens first", "<gx:Track>" + whens + coords + "</gx:Track>", 5, true},
        {"coords first: the whens overwrite the times", "<gx:Track>" + coords + whens + "</gx:Track>", 5, true},
        {"coords only", "<gx:Track>" + coords + "</gx:Track>", 5, false},
        {"more whens than coords",
            "<gx:Track>" + whens + whens + coords.substr(0, coords.find("</gx:coord>") + 11) + "</gx:Track>", 1, true},
    };
    for (const Row& row : rows) {
        const Layer layer = readKml("<Placemark>" + row.track + "</Placemark>");
        ASSERT_EQ(layer.numTracks(), 1) << row.name;
        const PointList& list = layer.tracks[0].list;
        ASSERT_EQ(list.count(), row.count) << row.name;
        EXPECT_EQ(list.hasEle, 1) << row.name;
        EXPECT_EQ(list.hasTime, row.timed ? 1 : 0) << row.name;
        for (int i = 0; i < row.count; ++i) {
            const TrackPoint& p = list.points[static_cast<size_t>(i)];
            EXPECT_EQ(p.time, row.timed ? 1600000000 + 10 * i : kNoTime) << row.name << " " << i;
            EXPECT_EQ(p.ele, 400 + i) << row.name;
            EXPECT_NEAR(p.lat, 47 + i / 10.0, 1e-9) << row.name;
            // A missing heart rate is marked with kNoHeartRateAlt in points from this reader,
            // which a comparison with kNoHeartRate would not catch.
            EXPECT_EQ(p.hr, kNoHeartRateAlt);
        }
    }
}

// Elements that close themselves inside a track do not end it: an untimed point's <when/> keeps
// its place between the others; KML 2.3 names the track and its coordinates without the prefix.
TEST(KmlReader, TracksKeepEveryPointPastSelfClosingElements)
{
    struct Row {
        const char* name;
        std::string track;
        // Times and latitudes of the points expected to remain, index by index. The first time
        // also decides whether the track counts as timed, so a row with times has to begin with
        // one.
        std::vector<int64_t> times;
        std::vector<double> lats;
    };
    const std::string coords = "<gx:coord>8.0 47.0 400</gx:coord><gx:coord>8.1 47.1 401</gx:coord>"
                               "<gx:coord>8.2 47.2 402</gx:coord>";
    // A when and a coord belong together by position, even if one of them is empty or unreadable.
    // In the last row the second coord is dropped along with 12:26:50, so the third point keeps
    // 1600000020; closing the gap in the coords alone would give it 1600000010. An empty coord, as
    // in the third row, takes its when with it in the same way.
    const Row rows[] = {
        {"an untimed point's <when/>",
            "<gx:Track><when>2020-09-13T12:26:40Z</when><when/><when>2020-09-13T12:27:00Z</when>" + coords +
                "</gx:Track>",
            {1600000000, kNoTime, 1600000020}, {47.0, 47.1, 47.2}},
        {"other self-closing elements", "<gx:Track><altitudeMode/><when/><when/><when/>" + coords + "</gx:Track>",
            {kNoTime, kNoTime, kNoTime}, {47.0, 47.1, 47.2}},
        {"KML 2.3 without the prefix",
            "<Track><when>2020-09-13T12:26:40Z</when><when/><when/><coord>8.0 47.0 400</coord><coord/>"
            "<coord>+8.2 +47.2 +402</coord></Track>",
            {1600000000, kNoTime}, {47.0, 47.2}},
        {"an unreadable coord takes its when with it",
            "<gx:Track><when>2020-09-13T12:26:40Z</when><when>2020-09-13T12:26:50Z</when>"
            "<when>2020-09-13T12:27:00Z</when><gx:coord>8.0 47.0 400</gx:coord><gx:coord>east north</gx:coord>"
            "<gx:coord>8.2 47.2 402</gx:coord></gx:Track>",
            {1600000000, 1600000020}, {47.0, 47.2}},
    };
    for (const Row& row : rows) {
        const Layer layer =
            readKml("<Placemark>" + row.track + "<Point><coordinates>9,48</coordinates></Point></Placemark>");
        ASSERT_EQ(layer.numTracks(), 1) << row.name;
        const PointList& list = layer.tracks[0].list;
        ASSERT_EQ(list.count(), static_cast<int>(row.lats.size())) << row.name;
        EXPECT_EQ(list.hasTime, row.times[0] != kNoTime ? 1 : 0) << row.name;
        for (size_t i = 0; i < row.lats.size(); ++i) {
            EXPECT_EQ(list.points[i].time, row.times[i]) << row.name << " " << i;
            EXPECT_NEAR(list.points[i].lat, row.lats[i], 1e-9) << row.name << " " << i;
            EXPECT_GE(list.points[i].ele, 400) << row.name << " " << i;
        }
        EXPECT_EQ(layer.numWaypoints(), 1) << row.name << ": the placemark was read to its end";
    }
    // Self-closing elements both before the ring and inside it, ahead of the coordinates.
    const Layer polygon = readKml("<Placemark><Polygon><extrude/><outerBoundaryIs><LinearRing><tessellate/>"
                                  "<coordinates>1,2 3,4 5,6 1,2</coordinates></LinearRing></outerBoundaryIs>"
                                  "</Polygon></Placemark>");
    ASSERT_EQ(polygon.numTracks(), 1);
    EXPECT_EQ(polygon.tracks[0].list.count(), 4);
}

// The counting pass and the filling pass read the same tags differently in crafted files; the
// fill never goes past what was counted.
TEST(KmlReader, CraftedFilesNeverFillBeyondTheCount)
{
    // Tracks nested in one another, a self-closing track followed by a stray coord, a track that
    // never ends, coords outside any placemark, and geometry without content. The first document
    // holds four coords in two nested tracks, and no track read may have more than two points.
    const char* documents[] = {
        "<Placemark><gx:Track><gx:Track><gx:coord>1 2 3</gx:coord><gx:coord>1 2 3</gx:coord></gx:Track>"
        "<gx:coord>1 2 3</gx:coord><gx:coord>1 2 3</gx:coord></gx:Track></Placemark>",
        "<Placemark><gx:Track/><gx:coord>1 2 3</gx:coord></Placemark><Placemark><gx:Track><gx:coord>4 5 6</gx:coord>",
        "<gx:coord>1 2 3</gx:coord><Placemark><Point><coordinates>1,2</coordinates><Point>",
        "<Placemark><Point/><Point/><LineString/><when>2020-01-01T00:00:00Z</when></Placemark>",
    };
    for (const char* document : documents) {
        Layer layer;
        // The result is not checked, since success or failure is equally acceptable here. What
        // counts is that the reader returns and keeps within the limit below.
        readKmlDocument(document, "/maps/test.kml", layer);
        for (const Track& track : layer.tracks) {
            EXPECT_LE(track.list.count(), 2) << document;
        }
    }
}

TEST(KmlReader, PlacemarkStyleCarriesOverToLaterTracks)
{
    // A KML colour is written alpha, blue, green, red: 7f00ff00 is alpha 127 and full green.
    // Inside the program blue is the high byte as well, so ffff0000 becomes 0xff0000. The width
    // 4.8 is cut to 4, not rounded.
    const Layer layer = readKml("<kml><Placemark><Style><LineStyle><color>7f00ff00</color><width>4.8</width>"
                                "</LineStyle></Style><LineString><coordinates>1,2 3,4</coordinates></LineString>"
                                "</Placemark><Placemark><LineString><coordinates>1,2</coordinates></LineString>"
                                "</Placemark><Placemark><Style><LineStyle><color>ffff0000</color></LineStyle></Style>"
                                "<LineString><coordinates>1,2</coordinates></LineString></Placemark></kml>");
    ASSERT_EQ(layer.numTracks(), 3);
    EXPECT_EQ(layer.tracks[0].list.color, 0x00ff00) << "green";
    EXPECT_EQ(layer.tracks[0].list.alpha, 127);
    EXPECT_EQ(layer.tracks[0].list.width, 4);
    EXPECT_EQ(layer.color, 0x00ff00) << "the first track colours the layer";
    EXPECT_EQ(layer.tracks[1].list.color, 0x00ff00) << "the style carries over";
    EXPECT_EQ(layer.tracks[1].list.alpha, 127);
    EXPECT_EQ(layer.tracks[2].list.color, 0xff0000) << "blue";
    // The third placemark sets only a colour, so the width still comes from the first. Each part
    // of the style carries over by itself.
    EXPECT_EQ(layer.tracks[2].list.width, 4);
    // A new document starts from the track defaults; nothing carries over from the one read
    // before.
    const Layer unstyled = readKml("<Placemark><LineString><coordinates>1,2</coordinates></LineString></Placemark>");
    EXPECT_EQ(unstyled.tracks[0].list.alpha, 200) << "without a style the track defaults stand";
}

TEST(KmlReader, FileOfAnotherProgramReadsLikeItsSource)
{
    // ride-with-sensors.kml is GPSBabel's KML of ride-with-sensors.gpx (see MADE_WITH.txt).
    Layer kml, kmz;
    ASSERT_EQ(readTrack_KML((testing_support::kOutsideFixtures / "ride-with-sensors.kml").string(), kml), kOk);
    // The archive goes through AddLayer, which puts the result on the global list and not into a
    // variable.
    ASSERT_EQ(
        AddLayer((testing_support::kOutsideFixtures / "ride-with-sensors.kmz").string(), false, false, true), kOk);
    ASSERT_EQ(layers.size(), 1u);
    // Copied before the list is freed, so that the list is empty for later tests while the layer
    // can still be compared.
    kmz = layers[0];
    freeAllLayers();
    for (const Layer* layer : {&kml, &kmz}) {
        ASSERT_EQ(layer->numWaypoints(), 2);
        EXPECT_EQ(layer->waypoints[0].name.view(), "Start");
        EXPECT_NEAR(layer->waypoints[1].position.lat, 47.376, 1e-9);
        ASSERT_EQ(layer->numTracks(), 2) << "the timed track and GPSBabel's path of it";
        const PointList& list = layer->tracks[0].list;
        EXPECT_EQ(layer->tracks[0].name, "Lake loop");
        ASSERT_EQ(list.count(), 40);
        EXPECT_EQ(layer->tracks[1].list.count(), 40);
        for (int i = 0; i < 40; ++i) {
            const TrackPoint& p = list.points[static_cast<size_t>(i)];
            // One point every 5 seconds, from 06:00:00 UTC on 1 May 2020.
            EXPECT_EQ(p.time, 1588312800 + 5 * i) << i;
            EXPECT_NEAR(p.lat, 47.37 + 0.0002 * i, 1e-6) << i;
            // The heights follow a sine of 10 m around 410, rounded to a tenth: for i = 5 the sine
            // of 1 is 0.8415, which gives 84 tenths and so 418.4.
            EXPECT_NEAR(p.ele, 410 + std::round(100 * std::sin(i / 5.0)) / 10, 0.006) << i;
        }
    }
}

// Starts the real network layer for each test and puts back the settings it found, so that the
// tests can talk to local servers.
class KmlNetworkLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before anything is changed, as TearDown restores from it.
        saved_ = networkSettings();
        NetworkSettings settings;
        settings.numDownloadThreads = 1;
        setNetworkSettings(settings);
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        ASSERT_TRUE(initNetwork());
        // The reader does not fetch anything itself but calls the function installed here.
        // maxBytes is passed on, so the limit on a linked document's size stays with the caller.
        installLinkedDocumentFetch([](const std::string& url, std::string& response, int maxBytes) {
            return GetURL(url, foregroundSlot(), response, maxBytes);
        });
        savedPrefixes_ = networkLinkPrefixes();
    }
    // Undoes SetUp from the end backwards. The fetch function goes before the network shuts down,
    // so no link can call into a network that has stopped; the log is closed only after that.
    void TearDown() override
    {
        setNetworkLinkPrefixes(savedPrefixes_);
        installLinkedDocumentFetch(nullptr);
        shutdownNetwork();
        closeLogFile();
        setNetworkSettings(saved_);
    }

    // Builds a document with one network link. extra goes in before the Link element, so a test
    // can place other text, such as an address, where the reader meets it first.
    static std::string link(const std::string& href, const std::string& extra = {})
    {
        return "<kml><NetworkLink><name>Shared map</name>" + extra + "<Link><href>" + href +
            "</href></Link></NetworkLink></kml>";
    }

    TempDir dir_;
    NetworkSettings saved_;
    std::vector<std::string> savedPrefixes_;
};

TEST_F(KmlNetworkLink, FollowsOnlyAddressesOfTheService)
{
    // The page for "redirected" arrives as a successful reply and only its text speaks of 302. The
    // reader therefore has to notice from the content that it is no KML.
    terrakit::testing::HttpTestServer service([](const Request& request) {
        if (request.target.find("redirected") != std::string::npos)
            return Reply::ok("<html><body>302 Found</body></html>");
        return Reply::ok("<kml><Document><name>Linked</name><Placemark><Point><coordinates>8,47</coordinates>"
                         "</Point></Placemark></Document></kml>");
    });
    // Should never be asked. Its reply would name the layer "Elsewhere", and its list of requests
    // shows any contact.
    terrakit::testing::HttpTestServer elsewhere(
        [](const Request&) { return Reply::ok("<kml><name>Elsewhere</name></kml>"); });
    // Both servers are on the same host and differ only in port and path, so a check of the host
    // alone would let the second address through.
    const std::string serviceUrl = "http://127.0.0.1:" + std::to_string(service.port()) + "/maps/";
    const std::string otherUrl = "http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/steal";
    // The port is known only once the server runs, so the prefix is set here and not in SetUp.
    setNetworkLinkPrefixes({serviceUrl});

    struct Row {
        const char* name;
        std::string document;
        int result;
        const char* layerName;
    };
    // A link outside the prefixes is no error: the document is read as it stands and keeps its own
    // name, "Shared map". Only the href counts, so the service's address in a description or a
    // name permits nothing, and a link without any href fails.
    const Row rows[] = {
        {"an address of the service is fetched", link(serviceUrl + "ms?id=1"), kOk, "Linked"},
        {"the service's page saying 302 Found", link(serviceUrl + "redirected"), kLinkedDocumentUnavailable, ""},
        {"another address is not fetched, though the document names the service",
            link(otherUrl, "<description>" + serviceUrl + "</description>"), kOk, "Shared map"},
        {"no address at all", "<kml><NetworkLink><name>" + serviceUrl + "</name></NetworkLink></kml>", kFailed, ""},
    };
    for (const Row& row : rows) {
        Layer layer;
        EXPECT_EQ(readKmlDocument(row.document, "/maps/link.kml", layer), row.result) << row.name;
        // After a failure the layer's name is not looked at; the rows leave it empty.
        if (row.result == kOk) {
            EXPECT_EQ(layer.name, row.layerName) << row.name;
        }
    }
    EXPECT_TRUE(elsewhere.requests().empty()) << "no request reached the other server";
    // One request each for the first two rows. The rows with the other address and with none add
    // nothing.
    EXPECT_EQ(service.requests().size(), 2u);

    // The address is still permitted, so the link would be followed if a fetch function were
    // there. The result tells this apart from a link that is passed over, which gives kOk.
    installLinkedDocumentFetch(nullptr);
    Layer layer;
    EXPECT_EQ(readKmlDocument(link(serviceUrl + "x"), "/maps/link.kml", layer), kLinkedDocumentUnavailable)
        << "without an HTTP client the link cannot be followed";
}

} // namespace
