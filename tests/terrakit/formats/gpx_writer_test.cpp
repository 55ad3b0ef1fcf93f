/*
 * Checks the GPX writer by building layers in memory, saving them to a temporary folder and
 * comparing the text, xmllint's verdict and what the GPX reader gives back. Small builders supply
 * bare layers, tracks and points, so a test sets only the values it is about. A second group makes
 * saves fail through an injected byte limit, an unusable folder, a full filesystem or a fault, and
 * expects a file already there to keep its contents. The last part sends the reader's own fixtures
 * through read, write and read again. The log file, layer list and injected limit are shared by
 * the whole process, so the main fixture sets them up or clears them around each test.
 */
#include "terrakit/formats/gpx_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/numbers.h"
#include "platform/port/safe_file.h"

#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/crash_fixture.h"
#include "tests/support/recording_sink.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

using namespace terrakit;
using testing_support::readFile;
using testing_support::RecordingSink;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The UTM easting, northing and zone are the same for every point and do not follow lat and lon.
// The expected texts hold lat and lon, so a writer that worked from the UTM values would fail
// them.
TrackPoint trackPoint(double lat, double lon)
{
    // Starts from a point without elevation, time or sensor values, so an element in the output
    // comes from a value the test set itself.
    TrackPoint p = noSamplePoint();
    p.easting = 500000;
    p.northing = 1000;
    p.zone = 31;
    p.lat = lat;
    p.lon = lon;
    return p;
}

// initTrack runs before the name and points go in, so nothing it sets can overwrite them. The
// empty default name matters: a lone unnamed track is written with the layer's fileName instead.
Track trackWith(std::vector<TrackPoint> points, const std::string& name = "")
{
    Track track;
    initTrack(track);
    track.name = name;
    track.list.points = std::move(points);
    return track;
}

// The bare layer the tests start from. Its fileName shows up in the output as the name of a lone
// unnamed track or route, so changing it breaks those expectations.
Layer emptyLayer()
{
    Layer layer;
    initLayer(layer);
    // Cleared explicitly so that the metadata element can be expected empty, whatever initLayer
    // leaves in these two.
    layer.url.clear();
    layer.urlname.clear();
    layer.fileName = "ride.gpx";
    // -999 is no latitude or longitude, so a layer with these extents and no points is expected to
    // write no bounds element.
    layer.north = layer.south = layer.east = layer.west = -999;
    return layer;
}

// Counts occurrences that do not overlap, since each search resumes behind the last hit: "aa" in
// "aaaa" is found at 0 and 2 and gives 2. The searched text must not be empty, or the search would
// stay at one place for ever.
size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

class GpxWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log"))); }
    void TearDown() override
    {
        // -1 switches the injected failure off. The limit belongs to the process, so a test that
        // stopped early with it armed would otherwise make the saves of later tests fail.
        port::SafeFileWriter::injectFailureAfterBytes(-1);
        // Some tests push onto the global layer list, and the next test has to find it empty.
        freeAllLayers();
        closeLogFile();
    }

    // Saves under the temporary folder and returns the file's text. A failed save is reported with
    // EXPECT because ASSERT cannot be used in a function that returns a value; the caller then
    // goes on with whatever the file holds. Repeated calls with the default name overwrite
    // out.gpx.
    std::string written(const Layer& layer, const std::string& name = "out.gpx")
    {
        std::string path = dir_.file(name);
        EXPECT_EQ(writeTrack_GPX(path, layer), 0);
        return readFile(path);
    }

    // Returns the shell's status, 0 when the file is well formed. No schema is given, so element
    // names and their order are not checked here. A machine without xmllint gives a status other
    // than 0 and fails the test. The path stands in single quotes and so must not contain one.
    static int xmllint(const std::string& path)
    {
        std::string command = "xmllint --noout '" + path + "' 2>&1";
        return std::system(command.c_str());
    }

    // Destroyed after TearDown, which has by then closed the log file kept in this folder.
    TempDir dir_;
};

TEST_F(GpxWriter, EmptyLayerWritesHeaderMetadataAndExtensionsOnly)
{
    std::string text = written(emptyLayer());
    // rfind with position 0 can match only at the very start, so this is a prefix test that does
    // not search the rest of the text.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<gpx\n", 0), 0u);
    EXPECT_TRUE(contains(text, "  version=\"1.1\" creator=\"Mapwright 5.80\"\n"));
    EXPECT_TRUE(contains(text, "  xmlns:Mapwright=\"http"));
    EXPECT_TRUE(contains(text, "<metadata>\n</metadata>\n"));
    EXPECT_TRUE(contains(text, "<extensions>\n<Mapwright:graph>0</Mapwright:graph>\n</extensions>\n</gpx>\n"));
    // "<wpt" and "<bounds" are left without a closing bracket because attributes follow the name
    // in those elements.
    for (const char* absent : {"<wpt", "<rte>", "<trk>", "<bounds", "<author>", "<time>"})
        EXPECT_FALSE(contains(text, absent)) << absent;
    EXPECT_EQ(count(text, "\r"), 0u) << "lines end in a single line feed";
    EXPECT_EQ(xmllint(dir_.file("out.gpx")), 0);
}

// One layer with every metadata field the writer is expected to emit, compared as a single block
// so that the order of the elements counts too.
TEST_F(GpxWriter, MetadataAuthorLinkTimeAndBounds)
{
    Layer layer = emptyLayer();
    layer.name = "Tour";
    layer.desc = "Two days";
    layer.author = "Ann";
    // Split at the at sign into the id and domain attributes, as GPX 1.1 has no element for a
    // whole address.
    layer.email = "ann@example.org";
    // Holds a blank and a single backslash. The link is expected with %20 for the blank and a
    // forward slash for the backslash.
    layer.url = "http://example.org/a b\\c";
    layer.urlname = "home";
    layer.time = 1275395445;
    layer.keywords = "hills";
    // The bounds are those of the positions the file holds, whatever extents the layer kept.
    layer.north = layer.south = layer.east = layer.west = 0;
    // Each point supplies two of the four bounds, so a mixed-up corner shows: the first gives
    // minlat 47.25 and maxlon 8.5, the second maxlat 47.5 and minlon 8.25.
    layer.tracks.push_back(trackWith({trackPoint(47.25, 8.5), trackPoint(47.5, 8.25)}));
    std::string text = written(layer);
    EXPECT_TRUE(contains(text,
        "<metadata>\n <name>Tour</name>\n <desc>Two days</desc>\n <author>\n <name>Ann</name>\n"
        "<email id=\"ann\" domain=\"example.org\"/>\n </author>\n"
        " <link href=\"http://example.org/a%20b/c\">\n <text>home</text>\n </link>\n"
        " <time>2010-06-01T12:30:45Z</time>\n <keywords>hills</keywords>\n"
        " <bounds maxlat=\"47.500000\" minlon=\"8.250000\" minlat=\"47.250000\" maxlon=\"8.500000\"/>\n"
        "</metadata>\n"))
        << text;
}

TEST_F(GpxWriter, MetadataEdgeCases)
{
    // Each case changes a fresh empty layer, then names one text that must be in the output and
    // one that must not.
    struct Case {
        const char* name;
        std::function<void(Layer&)> change;
        const char* present;
        const char* absent;
    };
    const std::vector<Case> cases = {
        {"e-mail without an at sign",
            [](Layer& l) {
                // The author's name is still written, but an address that cannot be split into id
                // and domain is dropped whole.
                l.author = "Ann";
                l.email = "nobody";
            },
            " <name>Ann</name>\n", "<email"},
        {"e-mail alone opens the author", [](Layer& l) { l.email = "a@b"; }, "<email id=\"a\" domain=\"b\"/>",
            " <name>"},
        {"one bound outside",
            [](Layer& l) {
                // Three extents are in range, but east is 200, beyond 180. One bad side is enough
                // to leave out the whole element, since bounds need all four values.
                l.north = 10;
                l.south = 0;
                l.east = 200;
                l.west = 0;
            },
            "<metadata>", "<bounds"},
        {"time before 1970", [](Layer& l) { l.time = -100; }, "<metadata>", "<time>"},
        {"pic offset",
            [](Layer& l) {
                // A negative offset is written with its sign, and the graph flag becomes 1 where
                // the bare layer writes 0.
                l.picOffset = -3600;
                l.isGraph = 1;
            },
            "<Mapwright:graph>1</Mapwright:graph>\n<Mapwright:picOffset>-3600</Mapwright:picOffset>\n", "<bounds"},
    };
    for (const Case& c : cases) {
        Layer layer = emptyLayer();
        c.change(layer);
        std::string text = written(layer);
        EXPECT_TRUE(contains(text, c.present)) << c.name << "\n" << text;
        EXPECT_FALSE(contains(text, c.absent)) << c.name;
    }
}

TEST_F(GpxWriter, TrackNamesAndEmptyTracksAndRoutes)
{
    // A list of wanted and unwanted texts per case, because some cases check only what is missing.
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // A route without points is still written as an empty rte, while a track without points
    // disappears. The route has no name either, so as the layer's only entry it takes the file
    // name.
    Track route = trackWith({});
    route.isRoute = 1;
    Track namedRoute = trackWith({trackPoint(1, 2)}, "R");
    namedRoute.isRoute = 1;
    // The file name stands in only when the layer has a single entry; two unnamed tracks would
    // otherwise share it. The last case lists the track before the route and expects the route
    // first in the file, so the order follows the kind and not the list.
    const std::vector<Case> cases = {
        {"a lone unnamed track takes the file name", {trackWith({trackPoint(1, 2)})},
            {"<trk>\n <name>ride.gpx</name>\n"}, {}},
        {"two unnamed tracks write no name", {trackWith({trackPoint(1, 2)}), trackWith({trackPoint(1, 2)})},
            {"<trk>\n<extensions>"}, {"<name>"}},
        {"a track of no points is left out", {trackWith({}, "T")}, {}, {"<trk>", "<name>T</name>"}},
        {"a route of no points is an empty rte", {route}, {"<rte>\n <name>ride.gpx</name>\n</rte>\n"}, {"<trk>"}},
        {"routes come before tracks", {trackWith({trackPoint(1, 2)}, "T"), namedRoute},
            {"</rte>\n<trk>\n <name>T</name>"}, {}},
    };
    for (const Case& c : cases) {
        Layer layer = emptyLayer();
        layer.tracks = c.tracks;
        std::string text = written(layer);
        for (const std::string& p : c.present)
            EXPECT_TRUE(contains(text, p)) << c.name << ": " << p << "\n" << text;
        for (const std::string& a : c.absent)
            EXPECT_FALSE(contains(text, a)) << c.name << ": " << a;
    }
}

TEST_F(GpxWriter, TrackStyle)
{
    struct Case {
        const char* name;
        // Blue is in the high byte and red in the low one, the reverse of the hex text in the
        // file: 0x030201 is red 1, green 2, blue 3 and is written as 010203.
        int32_t color;
        // Written as a share of 255 with two decimals: 200 / 255 is 0.784 and gives 0.78.
        uint8_t alpha;
        // Expected in the file at a fifth of this value: 3 gives 0.6000 and 5 gives 1.0000.
        int8_t width;
        // 0 is written as Solid and 4 as Dash Dot. 9 has no name, and the pattern element is then
        // left out rather than written empty.
        uint8_t pattern;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"pure blue", 0xFF0000, 200, 3, 0,
            "<gpxx:TrackExtension><gpxx:DisplayColor>Blue</gpxx:DisplayColor></gpxx:TrackExtension>\n"
            "<line xmlns=\"http://www.topografix.com/GPX/gpx_style/0/2\">\n<color>0000ff</color>\n"
            "<opacity>0.78</opacity>\n<width>0.6000</width>\n<pattern>Solid</pattern>\n</line>\n</extensions>\n"},
        {"red 1 green 2 blue 3 has no name", 0x030201, 255, 5, 4,
            "<extensions>\n<line xmlns=\"http://www.topografix.com/GPX/gpx_style/0/2\">\n<color>010203</color>\n"
            "<opacity>1.00</opacity>\n<width>1.0000</width>\n<pattern>Dash Dot</pattern>\n</line>\n"},
        {"an unknown pattern writes none", 0x0000A0, 0, 1, 9,
            "<gpxx:DisplayColor>DarkRed</gpxx:DisplayColor></gpxx:TrackExtension>\n<line "
            "xmlns=\"http://www.topografix.com/GPX/gpx_style/0/2\">\n"
            "<color>a00000</color>\n<opacity>0.00</opacity>\n<width>0.2000</width>\n</line>\n"},
    };
    for (const Case& c : cases) {
        Layer layer = emptyLayer();
        layer.tracks = {trackWith({trackPoint(1, 2)}, "T")};
        // Refers to the list inside the layer, so the style reaches what is written. It has to be
        // taken after the tracks are assigned, as that assignment replaces the vector's elements.
        PointList& list = layer.tracks[0].list;
        list.color = c.color;
        list.alpha = c.alpha;
        list.width = c.width;
        list.pattern = c.pattern;
        std::string text = written(layer);
        EXPECT_TRUE(contains(text, c.expected)) << c.name << "\n" << text;
    }
}

// A colour without a name gives nullptr, and the writer then leaves out the display colour
// extension. The four named colours here read the same with red and blue swapped, so the byte
// order is covered by Blue and DarkRed in the style test instead.
TEST_F(GpxWriter, DisplayColorNames)
{
    EXPECT_STREQ(displayNameOfColor(0x00FF00), "Green");
    EXPECT_STREQ(displayNameOfColor(0xF2F2F2), "Transparent");
    EXPECT_STREQ(displayNameOfColor(0x666666), "DarkGray");
    EXPECT_STREQ(displayNameOfColor(0xA000A0), "DarkMagenta");
    EXPECT_EQ(displayNameOfColor(0xC0C0C0), nullptr);
}

TEST_F(GpxWriter, PointsSegmentsTimesAndSensorValues)
{
    Layer layer = emptyLayer();
    std::vector<TrackPoint> points(4, trackPoint(47.1234567, -8.5));
    // A segment is already open when the first point comes, so this mark closes it at once and the
    // file begins with an empty trkseg.
    points[0].newSegment = 1;
    points[0].ele = 410.25;
    points[0].time = 1275395445;
    // A fraction is written with three digits, 45.250 here; the next point is on a whole second
    // and gets no decimals at all.
    points[0].fraction = 0.25f;
    points[0].hr = 140;
    // Cadence 0 is a real value and must be written, unlike heart rate 0, which means none.
    points[0].cad = 0;
    points[0].temp = 21.44f;
    points[0].power = 250;
    points[1].time = 1275395446;
    points[1].hr = kNoHeartRate;
    points[2].newSegment = 1;
    points[2].time = -200;
    // The largest heart rate that is still a value, one below 255. Together with the 140 of the
    // first point it makes the two hr elements counted below.
    points[3].hr = 254;
    layer.tracks = {trackWith(points, "T")};
    PointList& list = layer.tracks[0].list;
    // The flags allow each kind of value for the whole list. With all of them on, a point that
    // lacks a value has to be skipped because of the point itself.
    list.hasTime = list.hasHr = list.hasCad = list.hasTemp = list.hasPower = 1;
    std::string text = written(layer);

    // Each sensor value gets a TrackPointExtension of its own, in the order heart rate,
    // temperature, cadence. The position is rounded to six decimals, 47.1234567 to 47.123457, and
    // the temperature to one, 21.44 to 21.4.
    EXPECT_TRUE(contains(text,
        "  <trkseg>\n  </trkseg>\n  <trkseg>\n    <trkpt lat=\"47.123457\" lon=\"-8.500000\">\n"
        "      <ele>410.25</ele>\n      <time>2010-06-01T12:30:45.250Z</time>\n      <extensions>\n"
        "      <gpxtpx:TrackPointExtension><gpxtpx:hr>140</gpxtpx:hr></gpxtpx:TrackPointExtension>\n"
        "      <gpxtpx:TrackPointExtension><gpxtpx:atemp>21.4</gpxtpx:atemp></gpxtpx:TrackPointExtension>\n"
        "      <gpxtpx:TrackPointExtension><gpxtpx:cad>0</gpxtpx:cad></gpxtpx:TrackPointExtension>\n"
        "      </extensions>\n    </trkpt>\n"))
        << text;
    EXPECT_TRUE(contains(text,
        "    <trkpt lat=\"47.123457\" lon=\"-8.500000\">\n      <time>2010-06-01T12:30:46Z</time>\n    </trkpt>\n"))
        << "a point of only none values writes no extensions";
    EXPECT_TRUE(
        contains(text, "  </trkseg>\n  <trkseg>\n    <trkpt lat=\"47.123457\" lon=\"-8.500000\">\n    </trkpt>\n"))
        << "a time before 1970 is left out";
    EXPECT_EQ(count(text, "<gpxtpx:hr>"), 2u) << "heart rate 0 and 255 are none";
    EXPECT_EQ(count(text, "<gpxtpx:cad>"), 1u) << "cadence 255 is none";
    EXPECT_EQ(count(text, "<gpxtpx:atemp>"), 1u) << "temperature -500 is none";
    EXPECT_FALSE(contains(text, "power")) << "power is only kept by TCX";
    EXPECT_EQ(xmllint(dir_.file("out.gpx")), 0);
}

TEST_F(GpxWriter, PositionsAreWrittenExactlyAsPrintfWritesThemAndElevationsShortest)
{
    // Picked for signs, ties and size: -1e-9 prints as -0.000000, several values lie close to half
    // of the sixth decimal, and the last ones are far beyond any coordinate. 0.49999999999999994
    // is the largest double below 0.5, and adding 0.5 to it gives exactly 1, which misleads simple
    // rounding.
    std::vector<double> values = {0.0, -0.0, -1e-9, 0.0000005, 0.0000015, 2.5e-7, 1.0000005, 179.9999995, -180,
        47.1234565, 1e12 + 0.5, 123456789.1234565, 0.49999999999999994, 1e300};
    // A constant seed, so a failure comes back on the next run.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> degrees(-180, 180);
    for (int i = 0; i < 3000; ++i)
        values.push_back(degrees(random));
    std::uniform_int_distribution<int> ticks(-180'000'000, 180'000'000);
    // i % 3 - 1 runs through -1, 0 and 1, so a tick of 1234567 becomes 1.2345665, 1.234567 or
    // 1.2345675: half a unit below the sixth decimal, on it and half a unit above.
    for (int i = 0; i < 1000; ++i) // exactly on and around printed digits
        values.push_back(ticks(random) / 1e6 + (i % 3 - 1) * 5e-7);

    Layer layer = emptyLayer();
    std::vector<TrackPoint> points;
    for (double v : values) {
        // The longitude is the negated value, so each number is checked with both signs.
        TrackPoint p = trackPoint(v, -v);
        p.ele = v;
        points.push_back(p);
    }
    layer.tracks = {trackWith(points, "T")};
    std::string text = written(layer);
    size_t at = 0;
    for (double v : values) {
        std::string expected = port::cformat("    <trkpt lat=\"%f\" lon=\"%f\">\n      <ele>", v, -v) +
            port::formatShortestFixed(v) + "</ele>\n";
        // Continues behind the last match, so points are compared in order and none can be matched
        // twice. ASSERT stops at the first difference instead of reporting thousands.
        at = text.find("    <trkpt", at);
        ASSERT_EQ(text.compare(at, expected.size(), expected), 0) << expected << "\n"
                                                                  << text.substr(at, expected.size());
        at += expected.size();
    }
}

TEST_F(GpxWriter, UntimedTrackWritesNoTimes)
{
    Layer layer = emptyLayer();
    TrackPoint p = trackPoint(1, 2);
    // The point has a time, but the list's hasTime is not set, and the list's flag decides.
    p.time = 1275395445;
    layer.tracks = {trackWith({p}, "T")};
    EXPECT_FALSE(contains(written(layer), "<time>"));
}

TEST_F(GpxWriter, ProgressCountsPointsOverAllTracks)
{
    Layer layer = emptyLayer();
    // 30 and 70 points make the 100 stated below. Were the count started again for each track,
    // progress would end at 70.
    layer.tracks = {trackWith(std::vector<TrackPoint>(30, trackPoint(1, 2)), "a"),
        trackWith(std::vector<TrackPoint>(70, trackPoint(1, 2)), "b")};
    layer.stats.numPoints = 100;
    xferProgress = 0;
    written(layer);
    EXPECT_EQ(xferProgress.load(), 100);

    // A value that neither the start nor the end of a save would give, so any write to the counter
    // shows.
    xferProgress = 7;
    layer.stats.numPoints = 0;
    written(layer);
    EXPECT_EQ(xferProgress.load(), 7) << "nothing is set without a point count";
}

TEST_F(GpxWriter, AwkwardTextsGiveWellFormedUtf8)
{
    // Each text carries something that XML treats specially, or bytes beyond ASCII. "&amp; stays
    // literal" must come back with the entity spelled out, which fails if it is taken as already
    // escaped.
    const std::vector<std::string> texts = {
        "a < b",
        "salt & pepper",
        "\"quoted\" and 'single'",
        "end ]]> here",
        "<![CDATA[ x ]]>",
        "Zürich – Ørsted 日本",
        "&amp; stays literal",
        "<&]]>\"'",
    };
    Layer layer = emptyLayer();
    layer.name = texts[0];
    layer.author = texts[1];
    // Quotes, an ampersand and angle brackets on both sides of the at sign. The parts go into
    // attributes, where a bare quote would end the value early.
    layer.email = "\"o'k\"&<x>@dom\"ain";
    layer.url = "http://x/?a=1&b=\"2\"";
    layer.urlname = texts[3];
    layer.keywords = texts[7];
    layer.picDirectory = texts[5];
    // Puts each text into every text field of a waypoint and into a track's name and url. Name,
    // desc and urlname are compared after reading back; the others count through xmllint.
    for (const std::string& text : texts) {
        Waypoint w;
        initWaypoint(w);
        w.position.easting = 500000;
        w.position.zone = 31;
        w.name = text;
        w.cmt = text;
        w.desc = text;
        w.url = text;
        w.urlname = text;
        w.symbol = text;
        w.type = text;
        layer.waypoints.push_back(w);
        layer.tracks.push_back(trackWith({trackPoint(1, 2)}, text));
        layer.tracks.back().url = text;
    }
    std::string path = dir_.file("awkward.gpx");
    ASSERT_EQ(writeTrack_GPX(path, layer), 0);
    EXPECT_EQ(xmllint(path), 0) << readFile(path);
    std::string text = readFile(path);
    EXPECT_TRUE(contains(text, "Zürich – Ørsted 日本")) << "UTF-8 is written as it is";

    Layer back;
    ASSERT_EQ(readTrack_GPX(path, back), 0);
    EXPECT_EQ(back.name, layer.name);
    EXPECT_EQ(back.author, layer.author);
    EXPECT_EQ(back.email, layer.email) << "entities in the e-mail attributes are decoded";
    EXPECT_EQ(back.url, layer.url);
    EXPECT_EQ(back.keywords, layer.keywords);
    // The counts are asserted because the loop below indexes both lists by the position in texts.
    ASSERT_EQ(back.numWaypoints(), layer.numWaypoints());
    ASSERT_EQ(back.numTracks(), layer.numTracks());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(back.waypoints[i].name.view(), texts[i]);
        EXPECT_EQ(back.waypoints[i].desc, texts[i]);
        EXPECT_EQ(back.waypoints[i].urlname.view(), texts[i]);
        EXPECT_EQ(back.tracks[i].name, texts[i]);
    }

    // Single bytes for ü, ö and é in windows-1252, none of them valid UTF-8 where they stand. A
    // hex escape runs on while hex digits follow; here an "r" or the end of the string stops it,
    // so take care when changing these texts.
    Layer latin = emptyLayer();
    latin.name = "Z\xfcrich";
    latin.email = "j\xf6rg@example.org";
    latin.url = "http://x/\xe9";
    ASSERT_EQ(writeTrack_GPX(path, latin), 0);
    EXPECT_EQ(xmllint(path), 0) << readFile(path);
    text = readFile(path);
    EXPECT_TRUE(contains(text, "<name>Zürich</name>")) << "bytes that are not UTF-8 are taken as windows-1252";
    EXPECT_TRUE(contains(text, "id=\"jörg\""));
}

// A layer whose document is far larger than the small filesystem and the injected limits below.
Layer bigLayer()
{
    // A bare point takes 55 bytes in the file, so 5000 of them make about 275,000 bytes.
    Layer layer = emptyLayer();
    layer.tracks = {trackWith(std::vector<TrackPoint>(5000, trackPoint(1, 2)), "big")};
    return layer;
}

// What the failing saves must leave behind, compared as a whole.
const std::string kOldDocument = "<gpx>old</gpx>\n";

// True only if the folder holds exactly one entry and it has this name, so a left-over temporary
// file makes it false. Counting uses up the directory iterator, so the name is looked up
// separately.
bool onlyFileIn(const std::string& folder, const std::string& name)
{
    auto entries = std::filesystem::directory_iterator(folder);
    return std::distance(entries, std::filesystem::directory_iterator()) == 1 &&
        std::filesystem::exists(folder + "/" + name);
}

TEST_F(GpxWriter, AnInjectedWriteFailureLeavesTheOldFileWhole)
{
    std::string path = dir_.file("injected.gpx");
    writeFile(path, kOldDocument);
    // Fails before the first byte, within the opening gpx tag, and after about a quarter of the
    // document, when many points have been accepted.
    for (long long budget : {0LL, 100LL, 70000LL}) {
        port::SafeFileWriter::injectFailureAfterBytes(budget);
        EXPECT_EQ(writeTrack_GPX(path, bigLayer()), kFailed) << budget;
        port::SafeFileWriter::injectFailureAfterBytes(-1);
        EXPECT_EQ(readFile(path), kOldDocument) << budget;
    }
    // The log file lives in this folder too, so the check looks for temporary names instead of
    // counting files.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(GpxWriter, AMissingFolderFailsWithoutWriting)
{
    // The writer reports failure and does not create the missing folder.
    EXPECT_EQ(writeTrack_GPX(dir_.file("no-such-folder/ride.gpx"), bigLayer()), kFailed);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("no-such-folder")));
}

TEST_F(GpxWriter, AReadOnlyFolderLeavesTheOldFileWhole)
{
    std::string folder = dir_.file("locked");
    std::filesystem::create_directory(folder);
    std::string path = folder + "/ride.gpx";
    writeFile(path, kOldDocument);
    // Without write permission on the folder no file can be created or renamed in it, although the
    // old file itself could still be opened for writing. A save that wrote in place would
    // therefore damage the old document and be noticed.
    chmod(folder.c_str(), 0555);
    // For root, permissions do not hold and the save would succeed, so the case proves nothing
    // there.
    if (access(folder.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore folder permissions (the full-disk test covers this)";
    EXPECT_EQ(writeTrack_GPX(path, bigLayer()), kFailed);
    // Gives the permission back before the checks, so that the folder's contents can be deleted
    // again even if one fails.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(readFile(path), kOldDocument);
    EXPECT_TRUE(onlyFileIn(folder, "ride.gpx"));
}

// A 64 KiB tmpfs, mounted where the test runs with the right to mount.
class SmallFilesystem {
public:
    explicit SmallFilesystem(const std::string& folder) : folder_(folder)
    {
        std::filesystem::create_directory(folder);
        std::string command = "mount -t tmpfs -o size=64k tmpfs '" + folder + "' 2>/dev/null";
        // Without root the mount is not even tried. mounted_ then stays false and the test skips
        // itself.
        mounted_ = geteuid() == 0 && std::system(command.c_str()) == 0;
    }
    // The object is local to the test body, so the unmount happens before the fixture's folder is
    // destroyed. A filesystem still mounted in it would block its removal.
    ~SmallFilesystem()
    {
        if (mounted_)
            std::system(("umount '" + folder_ + "'").c_str());
    }
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

TEST_F(GpxWriter, AFullDiskLeavesTheOldFileWhole)
{
    SmallFilesystem disk(dir_.file("small"));
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a small filesystem here (the read-only folder test covers this)";
    std::string path = dir_.file("small/ride.gpx");
    // Written after the mount, so the old file is on the small filesystem and not hidden beneath
    // it. It takes a few bytes of the 64 KiB, and the new document of about 275,000 bytes cannot
    // fit beside it.
    writeFile(path, kOldDocument);
    EXPECT_EQ(writeTrack_GPX(path, bigLayer()), kFailed);
    EXPECT_EQ(readFile(path), kOldDocument);
    EXPECT_TRUE(onlyFileIn(dir_.file("small"), "ride.gpx")) << "the partial temporary file is removed";
}

#ifdef MW_TEST_HOOKS
// Stands on CrashFixture and not on GpxWriter, because it needs that fixture's folder, log
// contents and list of delivered crashes. It is built only with the test hooks, which supply the
// call that triggers the fault.
class GpxWriterFault : public terrakit::testing::CrashFixture { };

TEST_F(GpxWriterFault, AFaultWhileWritingIsReportedAndLeavesTheOldFileWhole)
{
    const std::string path = folder_ + "/ride.gpx";
    writeFile(path, kOldDocument);
    // Applies to one save only. The second save at the end succeeds without anything being
    // switched off.
    faultNextGpxSaveForTest();
    EXPECT_EQ(writeTrack_GPX(path, bigLayer()), kFailed);
    EXPECT_EQ(readFile(path), kOldDocument);
    EXPECT_NE(logContents().find(" Function: writeTrack_GPX\n Exception: Access Violation\n"), std::string::npos);
    ASSERT_EQ(deliveredCrashes().size(), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    EXPECT_EQ(writeTrack_GPX(path, bigLayer()), 0) << "the next save works";
}
#endif

TEST_F(GpxWriter, AFailedSaveThroughTheStoreKeepsTheLayerModified)
{
    RecordingSink sink;
    Layer layer = emptyLayer();
    std::string path = dir_.file("kept.gpx");
    writeFile(path, "old");
    // The same path is given to writeLayerFile below, which has no other way here to tell which
    // layer to save.
    layer.path = path;
    layer.modified = 1;
    layer.tracks = {trackWith(std::vector<TrackPoint>(2000, trackPoint(1, 2)), "t")};
    // The list holds a copy, so the checks look at layers[0] and not at the local layer.
    layers.push_back(layer);

    // The 2000 points come to about 110,000 bytes, so a limit of 1000 is reached early in the
    // save.
    port::SafeFileWriter::injectFailureAfterBytes(1000);
    EXPECT_LT(writeLayerFile(path, ""), 0);
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    // The flag may be cleared only by a save that succeeded, or the user's changes would count as
    // stored while the file still holds the old text. The same call without the limit then clears
    // it.
    EXPECT_EQ(layers[0].modified, 1);
    EXPECT_EQ(readFile(path), "old");

    EXPECT_EQ(writeLayerFile(path, ""), 0);
    EXPECT_EQ(layers[0].modified, 0);
    EXPECT_EQ(xmllint(path), 0);
}

// Every GPX fixture of the reader, read, written and read again, gives the same layer: positions
// to the six decimals written, opacity to the two written.
class GpxRoundTrip : public ::testing::TestWithParam<std::string> {
protected:
    static void expectSameWaypoint(const Waypoint& a, const Waypoint& b)
    {
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.cmt, b.cmt);
        EXPECT_EQ(a.desc, b.desc);
        EXPECT_EQ(a.url, b.url);
        EXPECT_EQ(a.urlname, b.urlname);
        EXPECT_EQ(a.symbol, b.symbol);
        EXPECT_EQ(a.type, b.type);
        // Six decimals round by at most 5e-7, well within this tolerance.
        EXPECT_NEAR(a.position.lat, b.position.lat, 2e-6);
        EXPECT_NEAR(a.position.lon, b.position.lon, 2e-6);
        EXPECT_NEAR(a.position.ele, b.position.ele, 1e-6);
        EXPECT_EQ(a.position.time, b.position.time);
    }

    // The point a comes from the first reading and b from the second, and list is the one a
    // belongs to. For routes only position, elevation and time are compared.
    static void expectSamePoint(const TrackPoint& a, const TrackPoint& b, const PointList& list, bool route)
    {
        EXPECT_NEAR(a.lat, b.lat, 1e-6);
        EXPECT_NEAR(a.lon, b.lon, 1e-6);
        EXPECT_NEAR(a.ele, b.ele, 1e-6);
        if (list.hasTime) {
            EXPECT_EQ(a.time, b.time);
            // Three decimals are written, so rounding takes at most half a millisecond.
            EXPECT_NEAR(a.fraction, b.fraction, 0.0005);
        }
        if (route)
            return;
        // A value is expected back only if the point had one and its list allowed it; a value held
        // against the list's flag is not written.
        EXPECT_EQ(hasHeartRate(a) && list.hasHr, hasHeartRate(b));
        if (hasHeartRate(a) && list.hasHr) {
            EXPECT_EQ(a.hr, b.hr);
        }
        EXPECT_EQ(hasCadence(a) && list.hasCad, hasCadence(b));
        if (hasCadence(a) && list.hasCad) {
            EXPECT_EQ(a.cad, b.cad);
        }
        // One decimal is written, so 21.44 comes back as 21.4, a difference of 0.04.
        if (hasTemperature(a) && list.hasTemp) {
            EXPECT_NEAR(a.temp, b.temp, 0.05);
        }
    }

    static void expectSameTrack(const Layer& layer, const Track& a, const Track& b)
    {
        // The writer gives a lone unnamed track the file name, so the second reading finds a name
        // where the first had none.
        const std::string expectedName = a.name.empty() && layer.numTracks() == 1 ? layer.fileName : a.name;
        EXPECT_EQ(expectedName, b.name);
        EXPECT_EQ(a.cmt, b.cmt);
        EXPECT_EQ(a.desc, b.desc);
        EXPECT_EQ(a.src, b.src);
        EXPECT_EQ(a.url, b.url);
        EXPECT_EQ(a.urlname, b.urlname);
        const PointList& pa = a.list;
        const PointList& pb = b.list;
        ASSERT_EQ(pa.count(), pb.count());
        // A route is written without a style, so there is nothing to compare.
        if (!a.isRoute) {
            EXPECT_EQ(pa.color, pb.color);
            // Two decimals are coarser than 255 steps: 200 is written as 0.78, which is 198.9 when
            // read, so the value can come back one or two lower.
            EXPECT_NEAR(pa.alpha, pb.alpha, 2);
            EXPECT_EQ(pa.width, pb.width);
            EXPECT_EQ(pa.pattern, pb.pattern);
        }
        EXPECT_EQ(pa.hasTime, pb.hasTime);
        for (int i = 0; i < pa.count(); ++i) {
            SCOPED_TRACE("point " + std::to_string(i));
            expectSamePoint(pa.points[size_t(i)], pb.points[size_t(i)], pa, a.isRoute);
            // The first point begins a segment with or without the mark, so its flag is not
            // compared.
            if (i > 0 && !a.isRoute) {
                EXPECT_EQ(pa.points[size_t(i)].newSegment, pb.points[size_t(i)].newSegment);
            }
        }
    }

    // Routes are written before tracks, and tracks without points are left out.
    static std::vector<const Track*> inWrittenOrder(const Layer& layer)
    {
        // The pointers lead into the layer's own tracks, so the layer must outlive the result and
        // stay unchanged. Routes without points stay in, as they are written as an empty rte.
        std::vector<const Track*> order;
        for (const Track& t : layer.tracks)
            if (t.isRoute)
                order.push_back(&t);
        for (const Track& t : layer.tracks)
            if (!t.isRoute && t.list.count() > 0)
                order.push_back(&t);
        return order;
    }

    TempDir dir_;
};

TEST_P(GpxRoundTrip, ReadWriteReadGivesTheSameLayer)
{
    Layer first;
    // The folder may hold broken files meant for the reader's own tests. They are skipped, as
    // there is no layer to write.
    if (readTrack_GPX(GetParam(), first) != 0)
        GTEST_SKIP() << "a fixture the reader refuses";
    const std::string copy = dir_.file("copy.gpx");
    ASSERT_EQ(writeTrack_GPX(copy, first), 0);
    ASSERT_EQ(std::system(("xmllint --noout '" + copy + "'").c_str()), 0);
    Layer second;
    ASSERT_EQ(readTrack_GPX(copy, second), 0);

    EXPECT_EQ(first.name, second.name);
    EXPECT_EQ(first.desc, second.desc);
    EXPECT_EQ(first.author, second.author);
    // An address without an at sign is not written, so it cannot come back.
    if (first.email.find('@') != std::string::npos) {
        EXPECT_EQ(first.email, second.email);
    }
    EXPECT_EQ(first.url, second.url);
    EXPECT_EQ(first.urlname, second.urlname);
    EXPECT_EQ(first.time, second.time);
    EXPECT_EQ(first.keywords, second.keywords);
    EXPECT_EQ(first.isGraph, second.isGraph);
    EXPECT_EQ(first.picDirectory, second.picDirectory);
    EXPECT_EQ(first.picHTMLDirectory, second.picHTMLDirectory);
    EXPECT_EQ(first.picOffset, second.picOffset);

    ASSERT_EQ(first.numWaypoints(), second.numWaypoints());
    for (int i = 0; i < first.numWaypoints(); ++i) {
        SCOPED_TRACE("waypoint " + std::to_string(i));
        expectSameWaypoint(first.waypoints[size_t(i)], second.waypoints[size_t(i)]);
    }
    std::vector<const Track*> expected = inWrittenOrder(first);
    // Compared with the expected order and not with first.tracks, whose order and number may
    // differ from the file's.
    ASSERT_EQ(expected.size(), second.tracks.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        EXPECT_EQ(expected[i]->isRoute, second.tracks[i].isRoute);
        expectSameTrack(first, *expected[i], second.tracks[i]);
    }
}

// Called while the tests are being registered, before any of them runs. A new .gpx file in the
// folder becomes a case by itself; a missing folder makes directory_iterator throw.
std::vector<std::string> readerFixtures()
{
    std::vector<std::string> files;
    const auto folder = std::filesystem::path(testing_support::sourcePath("tests/terrakit/formats/data/gpx"));
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".gpx")
            files.push_back(entry.path().string());
    // The order of a directory listing is unspecified; sorting keeps the order of the cases the
    // same everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(ReaderFixtures, GpxRoundTrip, ::testing::ValuesIn(readerFixtures()),
    [](const ::testing::TestParamInfo<std::string>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them to
        // be unique. "ride-a.gpx" becomes ride_a, so a file named "ride_a.gpx" beside it would
        // clash.
        std::string name = std::filesystem::path(info.param).stem().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
