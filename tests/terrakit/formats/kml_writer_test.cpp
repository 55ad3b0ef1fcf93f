/*
 * Writes small layers with the KML, SVG and marker-script writers into a temporary directory and
 * checks the resulting text. The helpers at the top build tracks and waypoints with fixed
 * positions, times and elevations, so expected strings can be worked out by hand. The fixture runs
 * a writer, keeps the path of the file it wrote and hands back its content; later steps in a test
 * pass that same path to the KML reader or to outside programs. Steps that need such a program are
 * left out or skipped when it is not found.
 */
#include "terrakit/formats/kml_writer.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "terrakit/core/log.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/formats/kml_reader.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/outside_tool.h"

using namespace terrakit;
using testing_support::findTool;
using testing_support::readFile;
using testing_support::runTool;
using testing_support::TempDir;

namespace {

// Position goes through setPointPosition rather than plain assignments because later tests also
// use the point's zone and easting, which must agree with lat and lon. By default the point has
// neither time nor elevation.
TrackPoint kmlPoint(double lat, double lon, int64_t time = kNoTime, double ele = kNoElevation)
{
    TrackPoint p = noSamplePoint();
    setPointPosition(p, lat, lon);
    p.time = time;
    p.ele = ele;
    return p;
}

// Point i lies at 47 + 0.001 i north and 8 + 0.001 i east, 10 s and 1 m of height after the one
// before. Since 1600000000 is 2020-09-13T12:26:40Z, the third point of a full track is 47.002,
// 8.002, 402 m at 12:27:00Z. The expected strings below depend on these numbers, so changing a
// step here means changing them too.
Track kmlTrack(int points, bool timed, bool withEle, const std::string& name = "")
{
    Track track;
    initTrack(track);
    track.name = name;
    // The flags belong to the whole list and are set apart from the point values, which lets a
    // test change one point, or one flag, and leave the two in disagreement.
    track.list.hasTime = timed;
    track.list.hasEle = withEle;
    for (int i = 0; i < points; ++i)
        track.list.points.push_back(kmlPoint(
            47 + 0.001 * i, 8 + 0.001 * i, timed ? 1600000000 + 10 * i : kNoTime, withEle ? 400 + i : kNoElevation));
    return track;
}

// Every waypoint gets the same position, so tests tell them apart by name, symbol, description or
// link. The western longitude also puts a negative coordinate into the file.
Waypoint kmlWaypoint(
    const std::string& name, const std::string& symbol, const std::string& desc = {}, const std::string& url = {})
{
    Waypoint w;
    initWaypoint(w);
    w.name = name;
    w.symbol = symbol;
    w.desc = desc;
    w.url = url;
    setPointPosition(w.position, 33.25, -111.5);
    return w;
}

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes behind each match, so overlapping matches count once. The searched text
    // must not be empty, as the position would then never advance.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

class KmlWriter : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, but TearDown still runs.
    void SetUp() override { ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log"))); }
    // TearDown runs before dir_ is destroyed, so the log file inside that directory is closed
    // first.
    void TearDown() override { closeLogFile(); }

    // Takes the writer as a function pointer so that the KML, SVG and script writers share one
    // path through the tests. The file name matters beyond the extension: the KML writer builds
    // the names of unnamed tracks from it.
    std::string written(
        int (*write)(const std::string&, const Layer&), const Layer& layer, const std::string& name = "ride.kml")
    {
        path_ = dir_.file(name);
        // A function that returns a value cannot use ASSERT, so after a failed write the test goes
        // on and reads whatever is there.
        EXPECT_EQ(write(path_, layer), kOk);
        return readFile(path_);
    }

    // The text without the CR of each CR LF, for comparing lines.
    static std::string lines(std::string text)
    {
        std::string out;
        // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc". The length
        // check keeps a CR at the very end of the text from looking past it.
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                out += text[i];
        return out;
    }

    TempDir dir_;
    // Replaced by each call of written(), so tools and readers that use it see the latest file
    // only.
    std::string path_;
};

TEST_F(KmlWriter, ColoursStylesAndNames)
{
    struct Row {
        const char* name;
        int32_t layerColor;
        uint8_t alpha;
        int32_t trackColor;
        int8_t width;
        const char* expected[3];
    };
    // KML colours are eight hex digits in the order alpha, blue, green, red. The colour fields
    // hold red in the low byte, so 0x0000ff is red and the digits follow the alpha unchanged:
    // alpha 200 is c8, giving c80000ff. The layer's own colour is expected opaque, with ff in
    // front, whatever the alpha of its tracks.
    const Row rows[] = {
        {"pure red", 0x0000ff, 200, 0x0000ff, 3,
            {"<LineStyle><color>ff0000ff</color>", "<color>c80000ff</color>\n<width>3.00</width>", ""}},
        {"pure blue", 0xff0000, 255, 0xff0000, 5,
            {"<LineStyle><color>ffff0000</color>", "<color>ffff0000</color>\n<width>5.00</width>", ""}},
        {"a transparent track keeps its leading zeros", 0x000102, 0, 0x000102, 1,
            {"<color>ff000102</color>", "<color>00000102</color>", ""}},
    };
    for (const Row& row : rows) {
        Layer layer;
        initLayer(layer);
        layer.color = row.layerColor;
        // Two tracks without names, so that the numbering of the made-up names shows both 0 and 1.
        layer.tracks = {kmlTrack(2, false, false), kmlTrack(2, false, false)};
        for (Track& track : layer.tracks) {
            track.list.alpha = row.alpha;
            track.list.color = row.trackColor;
            track.list.width = row.width;
        }
        const std::string text = lines(written(writeTrack_KML, layer));
        // An unused entry is an empty string, which find() reports at position 0, so it passes
        // without a special case.
        for (const char* expected : row.expected) {
            EXPECT_NE(text.find(expected), std::string::npos) << row.name << ": " << expected;
        }
        EXPECT_NE(text.find("<name>ride.kml-0</name>"), std::string::npos) << row.name;
        EXPECT_NE(text.find("<name>ride.kml-1</name>"), std::string::npos) << row.name;
        // rfind with position 0 can match only at the start of the text, so this checks that
        // nothing comes before the XML declaration.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml ", 0), 0u) << row.name;
    }
}

TEST_F(KmlWriter, TracksAndTheView)
{
    struct Row {
        const char* name;
        std::vector<Track> tracks;
        const char* present[3];
        const char* absent[3];
        // Number of when elements expected; 0 stands for a track written as a line string.
        size_t whens;
    };
    Track partlyTimed = kmlTrack(3, true, true);
    // The middle point loses its time, so the first and last times stay known while the track as a
    // whole is not fully timed.
    partlyTimed.list.points[1].time = kNoTime;
    Track untimedPoint = kmlTrack(3, true, false);
    untimedPoint.list.points[2].time = kNoTime;
    Track withDeleted = kmlTrack(4, true, false);
    // A negative easting marks a point as deleted. The point keeps its time of 12:27:00Z, which
    // must then be missing from the file, while the fourth point at 12:27:10Z still counts towards
    // the three when elements.
    withDeleted.list.points[2].easting = -withDeleted.list.points[2].easting;
    // A drawn track expects elevations, but its points off the elevation data have none.
    Track drawn = kmlTrack(2, false, false);
    // With the flag set, points lacking an elevation are written as longitude and latitude alone.
    // With it clear, as in the row of plain coordinates, each gets an altitude of 0.
    drawn.list.hasEle = 1;
    Track partlyHigh = kmlTrack(3, false, true);
    partlyHigh.list.points[1].ele = kNoElevation;
    // Coordinates in a line string run longitude, latitude, altitude, so the second point reads
    // 8.001000,47.001000,401. The absent ",-1" entries catch a negative number in the altitude's
    // place.
    const Row rows[] = {
        {"a timed track: one when per coordinate and a time span", {kmlTrack(3, true, true)},
            {"<gx:Track>", "<gx:TimeSpan><begin>2020-09-13T12:26:40Z</begin>", "<end>2020-09-13T12:27:00Z</end>"},
            {"<LineString>", nullptr, nullptr}, 3},
        {"a point without time: an empty when keeps the others in place, no time span", {partlyTimed},
            {"<gx:Track>", "<when></when>", "<when>2020-09-13T12:27:00Z</when>"},
            {"<LineString>", "<gx:TimeSpan>", nullptr}, 3},
        {"one untimed point only: still a gx:Track with its empty when", {untimedPoint},
            {"<gx:Track>", "<when></when>", "<when>2020-09-13T12:26:40Z</when>"}, {"<LineString>", nullptr, nullptr},
            3},
        {"elevations without times: a line string that keeps them", {kmlTrack(2, false, true)},
            {"<LineString>", "8.001000,47.001000,401\n", nullptr}, {"<LookAt>", "<when>", nullptr}, 0},
        {"neither: plain coordinates", {kmlTrack(2, false, false)}, {"8.001000,47.001000,0\n", nullptr, nullptr},
            {"<LookAt>", "<gx:Track>", nullptr}, 0},
        {"a drawn track without elevations: no altitude made up", {drawn},
            {"<LineString>", "\n8.000000,47.000000\n8.001000,47.001000\n", nullptr}, {",-1", ",0\n", nullptr}, 0},
        {"one point without elevation among others: that point alone has no altitude", {partlyHigh},
            {"8.000000,47.000000,400\n", "\n8.001000,47.001000\n", "8.002000,47.002000,402\n"},
            {",-1", nullptr, nullptr}, 0},
        {"a deleted point is left out with its time", {withDeleted}, {"<gx:Track>", nullptr, nullptr},
            {"2020-09-13T12:27:00Z</when>", nullptr, nullptr}, 3},
    };
    for (const Row& row : rows) {
        Layer layer;
        initLayer(layer);
        layer.tracks = row.tracks;
        const std::string text = lines(written(writeTrack_KML, layer));
        // Entries not needed by a row are null here, not empty: an empty string would be found in
        // any text and so fail the absent check.
        for (const char* present : row.present)
            if (present) {
                EXPECT_NE(text.find(present), std::string::npos) << row.name << ": " << present << "\n" << text;
            }
        for (const char* absent : row.absent)
            if (absent) {
                EXPECT_EQ(text.find(absent), std::string::npos) << row.name << ": " << absent;
            }
        EXPECT_EQ(occurrences(text, "<when>"), row.whens) << row.name;
        // A gx:Track pairs its times and coordinates by position, so both must occur equally
        // often. An untimed point therefore needs an empty when, or later times would shift to the
        // wrong coordinates. Rows without times expect 0.
        EXPECT_EQ(occurrences(text, "<when>"), row.whens ? occurrences(text, "<gx:coord>") : 0) << row.name;
    }
}

TEST_F(KmlWriter, WaypointStylesAndDescriptions)
{
    Layer layer;
    initLayer(layer);
    // The symbols cover an exact match, a match in another case and an unknown one that falls back
    // to the pushpin style. The second description contains the sequence that ends a CDATA
    // section, one link is a Windows path and another a web address, and the last name holds a
    // control character that XML 1.0 does not allow.
    layer.waypoints = {
        kmlWaypoint("Top", "Summit"),
        kmlWaypoint("Peak", "summit", "<b>view</b> ]]> <script>"),
        kmlWaypoint("Odd", "No Such Symbol", "", "C:\\pics\\a.jpg"),
        kmlWaypoint("Web", "Flag", "", "http://example.org/a.jpg"),
        kmlWaypoint("Bad \x01 & <name>", "Flag"),
    };
    const std::string text = lines(written(writeTrack_KML, layer));
    EXPECT_EQ(occurrences(text, "<Style id=\"Summit\">"), 1u) << "the style is written once";
    EXPECT_EQ(occurrences(text, "<styleUrl>#Summit</styleUrl>"), 2u) << "the lower-case name matches";
    EXPECT_NE(text.find("<styleUrl>#m_ylw-pushpin_copy1</styleUrl>"), std::string::npos);
    EXPECT_NE(text.find("<a href=\"file:\\C:\\pics\\a.jpg\""), std::string::npos);
    EXPECT_NE(text.find("<a href=\"http://example.org/a.jpg\""), std::string::npos);
    EXPECT_NE(text.find("/images/sym/Summit.png]]>"), std::string::npos);
    // The control character is dropped and nothing takes its place, so the spaces on either side
    // of it now stand together.
    EXPECT_NE(text.find("<name>Bad  &amp; &lt;name&gt;</name>"), std::string::npos);

    Layer back;
    ASSERT_EQ(readTrack_KML(path_, back), kOk);
    ASSERT_EQ(back.numWaypoints(), 5);
    // Reading the file back shows that splitting up the CDATA end sequence loses nothing: the
    // reader must return the very text that went in.
    EXPECT_EQ(back.waypoints[1].desc, "<b>view</b> ]]> <script>") << "the description stayed inside its CDATA";
    // Coordinates carry six decimals, hence the tolerance.
    EXPECT_NEAR(back.waypoints[0].position.lat, 33.25, 1e-6);
    // An outside parser checks that the file is well-formed. The second run, for the message,
    // happens only when the check fails, because the streamed part is evaluated only then.
    if (const std::string xmllint = findTool("xmllint"); !xmllint.empty()) {
        EXPECT_EQ(runTool({xmllint, "--noout", path_}).status, 0) << runTool({xmllint, "--noout", path_}).output;
    }
}

// Other programs read what we write: GPSBabel's KML reader and GDAL's, with equal counts.
TEST_F(KmlWriter, OtherProgramsReadOurKml)
{
    const std::string gpsbabel = findTool("gpsbabel");
    const std::string ogrinfo = findTool("ogrinfo");
    if (gpsbabel.empty() || ogrinfo.empty())
        GTEST_SKIP() << "GPSBabel or GDAL is not installed";
    Layer layer;
    initLayer(layer);
    // Two tracks of 25 and 12 points give the 37 expected below, one timed and one not, so both
    // forms of track are read.
    layer.tracks = {kmlTrack(25, true, true, "Timed"), kmlTrack(12, false, false, "Plain")};
    layer.waypoints = {kmlWaypoint("A", "Summit"), kmlWaypoint("B", "Flag", "x ]]> y")};
    // Called for the file and path_ only; the text itself is not needed.
    written(writeTrack_KML, layer);

    const auto converted = runTool({gpsbabel, "-i", "kml", "-f", path_, "-o", "unicsv,utc=0", "-F", "-"});
    ASSERT_EQ(converted.status, 0) << converted.output;
    // The first line of the CSV output is its header, so one line end is taken off the count.
    EXPECT_EQ(occurrences(converted.output, "\n") - 1, 2u) << converted.output << "two waypoints";
    // The transform filter turns track points into waypoints and deletes the tracks, since this
    // CSV format lists waypoints. The two real waypoints stay in, which gives 2 + 37 rows. The
    // option utc=0 has times printed in UTC, so they can be compared with those of the file.
    const auto tracks =
        runTool({gpsbabel, "-i", "kml", "-f", path_, "-x", "transform,wpt=trk,del", "-o", "unicsv,utc=0", "-F", "-"});
    EXPECT_EQ(occurrences(tracks.output, "\n") - 1, 2u + 37u) << tracks.output << "the waypoints and every track point";
    EXPECT_NE(tracks.output.find("2020/09/13,12:26:40"), std::string::npos) << "times as written";

    const auto ogr = runTool({ogrinfo, "-ro", "-al", "-so", path_});
    ASSERT_EQ(ogr.status, 0) << ogr.output;
    // Two waypoints and two tracks, each read as one feature of a single layer.
    EXPECT_NE(ogr.output.find("Feature Count: 4"), std::string::npos) << ogr.output;
}

// The order of the children of each element the writer writes, as the KML 2.2 schema
// (ogckml22.xsd, with kml22gx.xsd for the gx elements) lays its sequences out; "a|b" share a
// place. Python's XML parser reads the file and checks each element against it.
constexpr const char* kKmlSchemaOrder = R"(
import sys
import xml.etree.ElementTree as ET
PREFIX = {'http://www.opengis.net/kml/2.2': '', 'http://www.google.com/kml/ext/2.2': 'gx:',
          'http://www.w3.org/2005/Atom': 'atom:'}
FEATURE = ['name', 'visibility', 'open', 'atom:author', 'atom:link', 'address', 'xal:AddressDetails', 'phoneNumber',
           'Snippet', 'description', 'Camera|LookAt', 'TimeStamp|TimeSpan', 'styleUrl', 'Style|StyleMap', 'Region',
           'Metadata|ExtendedData']
FEATURES = 'Document|Folder|Placemark|NetworkLink|GroundOverlay|ScreenOverlay|PhotoOverlay'
GEOMETRY = 'Point|LineString|LinearRing|Polygon|MultiGeometry|Model|gx:Track|gx:MultiTrack'
ALTITUDE = 'altitudeMode|gx:altitudeMode'
ORDER = {
    'kml': ['NetworkLinkControl', FEATURES],
    'Document': FEATURE + ['Schema', FEATURES],
    'Placemark': FEATURE + [GEOMETRY],
    'Style': ['IconStyle', 'LabelStyle', 'LineStyle', 'PolyStyle', 'BalloonStyle', 'ListStyle'],
    'IconStyle': ['color', 'colorMode', 'scale', 'heading', 'Icon', 'hotSpot'],
    'LineStyle': ['color', 'colorMode', 'width'],
    'Icon': ['href', 'refreshMode', 'refreshInterval', 'viewRefreshMode', 'viewRefreshTime', 'viewBoundScale',
             'viewFormat', 'httpQuery'],
    'StyleMap': ['Pair'],
    'Pair': ['key', 'styleUrl', 'Style|StyleMap'],
    'LookAt': ['gx:TimeStamp|gx:TimeSpan', 'longitude', 'latitude', 'altitude', 'heading', 'tilt', 'range', ALTITUDE],
    'gx:TimeSpan': ['begin', 'end'],
    'LineString': ['extrude', 'tessellate', ALTITUDE, 'coordinates'],
    'Point': ['extrude', ALTITUDE, 'coordinates'],
    'gx:Track': [ALTITUDE, 'when', 'gx:coord', 'gx:angles', 'Model', 'ExtendedData'],
}
def name(element):
    space, _, local = element.tag[1:].partition('}')
    return PREFIX.get(space, '?:') + local
faults = []
def check(element):
    order = ORDER.get(name(element))
    place = -1
    for child in element:
        if order is not None:
            places = [i for i, names in enumerate(order) if name(child) in names.split('|')]
            if not places:
                faults.append('%s holds %s' % (name(element), name(child)))
            elif places[0] < place:
                faults.append('%s: %s after an element that follows it' % (name(element), name(child)))
            else:
                place = places[0]
        check(child)
check(ET.parse(sys.argv[1]).getroot())
print('\n'.join(faults))
sys.exit(1 if faults else 0)
)";

// Every element written stands where the KML 2.2 schema puts it: the document's view before its
// styles, the waypoints' icon styles before the placemarks, a placemark's description before its
// style link.
TEST_F(KmlWriter, ElementsInTheSchemasOrder)
{
    const std::string python = findTool("python3");
    if (python.empty())
        GTEST_SKIP() << "Python is not installed";
    Layer layer;
    initLayer(layer);
    // An empty track comes first so that the view cannot simply be taken from track 0; the timed
    // track behind it has to supply it.
    layer.tracks = {Track{}, kmlTrack(4, true, true, "Timed"), kmlTrack(3, false, true, "Plain")};
    initTrack(layer.tracks[0]);
    // Between them the waypoints bring out a shared style, the fallback style, a description and a
    // link, so the order check meets each of these forms.
    layer.waypoints = {kmlWaypoint("A", "Summit"), kmlWaypoint("B", "Flag", "x ]]> y"),
        kmlWaypoint("C", "No Such Symbol", "", "http://example.org/c.jpg"), kmlWaypoint("D", "summit")};
    const std::string text = lines(written(writeTrack_KML, layer));
    // The script remembers the place of the last child and reports one that belongs earlier. In a
    // LineStyle, color (0) then width (2) passes, while width then color is a fault as 0 is below
    // 2. Equal places pass, which allows repeated elements. A child not listed for its parent is a
    // fault, whereas an element without an entry has only its descendants checked. Faults are
    // printed and give exit status 1.
    const auto checked = runTool({python, "-c", kKmlSchemaOrder, path_});
    EXPECT_EQ(checked.status, 0) << checked.output << text;
    EXPECT_NE(text.find("<LookAt>"), std::string::npos) << "the first track with points is timed";
    EXPECT_EQ(occurrences(text, "<Style id=\"Summit\">"), 1u);
}

TEST_F(KmlWriter, SvgViewBoxAndPolylines)
{
    Layer layer;
    initLayer(layer);
    layer.tracks = {kmlTrack(3, false, false), Track{}};
    // A track without points still needs initTrack, as Track{} alone does not go through it.
    initTrack(layer.tracks[1]);
    // A box 1,000 m east and 2,000 m north in UTM zone 32.
    double lat = 0, lon = 0, north = 0, east = 0;
    UTMToLatLong(kWgs84Ellipsoid, 5200000, 400000, 32, lat, lon);
    UTMToLatLong(kWgs84Ellipsoid, 5202000, 401000, 32, north, east);
    layer.south = lat;
    layer.west = lon;
    layer.north = north;
    layer.east = east;
    const std::string text = lines(written(writeTrack_SVG, layer, "ride.svg"));
    // The corners come back from latitude and longitude within a micrometre of whole metres, on
    // either side.
    long long x = 0, y = 0, width = 0, height = 0;
    // Reading with %lld stops at a decimal point, so a fraction in any of the first three numbers
    // leaves fewer than four matches.
    ASSERT_EQ(std::sscanf(text.substr(text.find("viewBox=")).c_str(), "viewBox=\"%lld %lld %lld %lld\"", &x, &y, &width,
                  &height),
        4);
    // The box starts one or two metres outside 400000 and 5200000, and its size is one or two
    // metres above 1000 and 2000. Two values are accepted for each because a corner a hair below
    // 400000 cuts to 399999 and one a hair above to 400000.
    EXPECT_TRUE(x == 399998 || x == 399999) << x;
    EXPECT_TRUE(y == 5199998 || y == 5199999) << y;
    EXPECT_TRUE(width == 1001 || width == 1002) << width;
    EXPECT_TRUE(height == 2001 || height == 2002) << height;
    EXPECT_EQ(occurrences(text, "<polyline"), 2u) << "a track without points is a polyline too";
    if (const std::string python = findTool("python3"); !python.empty()) {
        const auto parsed = runTool({python, "-c",
            "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
            "print(r.tag, len(r.findall('{http://www.w3.org/2000/svg}polyline')))",
            path_});
        EXPECT_EQ(parsed.status, 0) << parsed.output;
        // ElementTree writes the namespace in braces before the tag, so this checks the namespace
        // too. findall with a plain tag looks at direct children of the root only.
        EXPECT_EQ(parsed.output, "{http://www.w3.org/2000/svg}svg 2\n");
    }
}

// A layer across the edge of UTM zones 31 and 32 (6 degrees east) is drawn in one zone: the box
// has its size in metres and every point lies inside it.
TEST_F(KmlWriter, SvgOfALayerAcrossAZoneEdge)
{
    Layer layer;
    initLayer(layer);
    Track track;
    initTrack(track);
    for (int i = 0; i <= 10; ++i)
        track.list.points.push_back(kmlPoint(47.0 + 0.001 * i, 5.99 + 0.002 * i));
    // Makes sure the track really spans two zones. Around 47 degrees north this longitude has an
    // easting of about 727 km in zone 31 but about 273 km in zone 32, so points converted each in
    // its own zone would lie some 450 km apart.
    ASSERT_NE(track.list.points.front().zone, track.list.points.back().zone);
    layer.tracks = {track};
    // The bounds leave 0.001 degrees around the outermost points on each side.
    layer.south = 46.999;
    layer.north = 47.011;
    layer.west = 5.989;
    layer.east = 6.011;
    const std::string text = lines(written(writeTrack_SVG, layer, "edge.svg"));
    double x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(
        std::sscanf(text.substr(text.find("viewBox=")).c_str(), "viewBox=\"%lf %lf %lf %lf\"", &x, &y, &width, &height),
        4);
    // 0.022 degrees of longitude and 0.012 of latitude at 47 degrees north, in metres of one zone.
    EXPECT_NEAR(width, 1670, 60);
    EXPECT_NEAR(height, 1335, 20);
    // Skips the nine characters of the attribute's opening, line end included, so that the first
    // line read is a point.
    std::istringstream points(text.substr(text.find("points=\"\n") + 9));
    int count = 0;
    // Each point has a line of its own with a comma; the first line without one ends the list.
    for (std::string line; std::getline(points, line) && line.find(',') != std::string::npos; ++count) {
        double px = 0, py = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf", &px, &py), 2) << line;
        EXPECT_GE(px, x) << line;
        EXPECT_LE(px, x + width) << line;
        EXPECT_GE(py, y) << line;
        EXPECT_LE(py, y + height) << line;
    }
    EXPECT_EQ(count, 11);
}

TEST_F(KmlWriter, MarkerScriptKeepsNamesInsideTheirStrings)
{
    Layer empty;
    initLayer(empty);
    // Compared without lines(), so the CR LF ends are checked as well. A layer without waypoints
    // still defines the function, and a page can call it regardless.
    EXPECT_EQ(
        written(writeTrack_JS, empty, "none.js"), "\r\n   function addfmarkers() {   flayer = L.layerGroup(); } \r\n");

    struct Row {
        const char* name;
        const char* input;
        const char* expected;
    };
    // The script end has its < written as \x3C, because an HTML parser would otherwise close the
    // script block in the middle of the string. U+2028 and U+2029 count as line ends in older
    // JavaScript and would break a string literal. The separator literal is split before the b,
    // which is a hex digit and would otherwise join the escape in front of it.
    const Row rows[] = {
        {"quote", "a'b", "a\\'b"},
        {"backslash and double quote", "a\\\"b", "a\\\\\\\"b"},
        {"script end", "</script>", "\\x3C/script>"},
        {"line ends", "a\r\nb", "a\\r\\nb"},
        {"line and paragraph separators",
            "a\xE2\x80\xA8"
            "b\xE2\x80\xA9",
            "a\\u2028b\\u2029"},
        {"plain", "Summit 1", "Summit 1"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(javaScriptStringText(row.input), row.expected) << row.name;
    }

    // The table above needs no tool and has already been checked when the test is skipped here.
    const std::string node = findTool("node");
    if (node.empty())
        GTEST_SKIP() << "node is not installed";
    Layer layer;
    initLayer(layer);
    // The first name would close its string and set x to 1 if its quote were written as it is.
    layer.waypoints = {kmlWaypoint("');x=1;//", "Flag"), kmlWaypoint("Caf\xC3\xA9 & <b>", "Flag"),
        kmlWaypoint("line\nbreak\xE2\x80\xA8", "Flag")};
    written(writeTrack_JS, layer, "markers.js");
    const std::string stub = dir_.file("run.js");
    // Stands in for the map library: it offers just the calls the script makes and records the
    // label of each marker, taken from behind the first | of the icon's address and
    // percent-decoded. The path of the script arrives as argv[2], after node and the stub itself.
    testing_support::writeFile(stub,
        "const fs = require('fs'); var x = 0; var map = {}; var labels = [];\n"
        "var L = { layerGroup: () => ({ addLayer() {} }), icon: (o) => o,\n"
        "  marker: (at, o) => { labels.push(decodeURIComponent(o.icon.iconUrl.split('|')[1])); "
        "return { addTo() { return this; } }; } };\n"
        "eval(fs.readFileSync(process.argv[2], 'utf8')); addfmarkers();\n"
        "console.log(JSON.stringify({ x: x, labels: labels }));\n");
    const auto run = runTool({node, stub, path_});
    ASSERT_EQ(run.status, 0) << run.output;
    // An x of 0 shows that no name ran as code, and the labels show that each name survived both
    // the string escape and the address encoding. JSON.stringify writes the line feed as \n but
    // leaves U+2028 as it is, hence the raw bytes.
    EXPECT_EQ(run.output, "{\"x\":0,\"labels\":[\"');x=1;//\",\"Café & <b>\",\"line\\nbreak\xE2\x80\xA8\"]}\n");
}

} // namespace
