// The batch tools called through the dispatch interface as the host calls nimbo, over folders of
// GPX files on disk: the statistics table, the shapefile export of a list file and the trip run.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/port/safe_file.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/core/events.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/unit_texts.h"

#include "tests/support/control_host.h"
#include "tests/terrakit/formats/outside_tool.h"
#include "tests/terrakit/terrain/dem_files_answer.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

// Drives the batch commands through one dispatch method, nimbo, and checks its 16-bit answer, the
// messages it fires and the files it leaves behind. Helper functions build GPX text for walks
// straight north along one meridian and for polygon bands across it, so distances and visited
// places can be worked out by hand. The fixture gives a test its own host, a folder to scan and a
// second folder outside it, and fixes the time zone and units. Tests write their inputs first,
// call nimbo, then take the messages, which also clears them for the next call.
constexpr com::DISPID kNimbo = 116;

// A GPX file of one track: (latitude, longitude) pairs a point every 10 s from time0.
std::string gpxTrack(const std::string& name, const std::vector<std::pair<double, double>>& points,
    int64_t time0 = 1700000000, const std::string& comment = "")
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                       "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>" +
        name + "</name>";
    if (!comment.empty())
        text += "<cmt>" + comment + "</cmt>";
    text += "<trkseg>\n";
    int64_t t = time0;
    // Point k lies at time0 + 10 * k seconds, so the 61 points of the default walk last 600 s.
    for (auto [lat, lon] : points) {
        char stamp[32];
        std::time_t seconds = static_cast<std::time_t>(t);
        // gmtime gives UTC whatever TZ is set to, which the Z at the end of the stamp requires.
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&seconds));
        text += "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"" + std::to_string(lon) + "\"><ele>100</ele><time>" +
            stamp + "</time></trkpt>\n";
        t += 10;
    }
    return text + "</trkseg></trk>\n</gpx>\n";
}

// A closed band across the meridian -111.0005 from south to north, as a polygon track.
std::string bandTrack(const std::string& name, double south, double north, const std::string& comment = "")
{
    std::string text = "<trk><name>" + name + "</name>";
    if (!comment.empty())
        text += "<cmt>" + comment + "</cmt>";
    text += "<trkseg>";
    // The south-west corner comes again as the fifth point to close the ring. The longitudes
    // -111.001 to -111.0 put the walks along -111.0005 through the middle of the band. The points
    // carry neither elevation nor time.
    for (auto [lat, lon] : std::vector<std::pair<double, double>>{
             {south, -111.001}, {south, -111.0}, {north, -111.0}, {north, -111.001}, {south, -111.001}})
        text += "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"" + std::to_string(lon) + "\"></trkpt>";
    return text + "</trkseg></trk>\n";
}

// Puts the gpx frame around one or more trk elements from bandTrack, joined into one string by the
// caller.
std::string polygonFile(const std::string& tracks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
        tracks + "</gpx>\n";
}

// From the south gate past the lake to the north gate.
std::vector<std::pair<double, double>> walkNorth(double from = 32.0005, double to = 32.0105, int steps = 60)
{
    std::vector<std::pair<double, double>> points;
    // Both ends are included, so steps + 1 points result; steps is the divisor and must be above
    // 0. The defaults cover 0.01 degrees of latitude, about 1.11 km or 0.69 miles, in 60 steps of
    // some 18.5 m.
    for (int k = 0; k <= steps; ++k)
        points.emplace_back(from + (to - from) * k / steps, -111.0005);
    return points;
}

// The temporary stream closes at the end of the statement, so the file is complete before the
// caller goes on.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Splits at line feeds and drops text after the last one: "a\nb" gives just "a". A row count over
// the result therefore also checks that the last row was ended.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

class ControlBatch : public ::testing::Test {
protected:
    // Elevations from the DEM folder, as the host's settings give them.
    const terrakit::testing::DemFilesAnswer demFiles_;

    void SetUp() override
    {
        // Copied into a string before setenv, since the pointer from getenv may not outlast it. An
        // unset TZ is kept as an empty string, which TearDown takes as the sign to unset it again.
        savedTz_ = std::getenv("TZ") ? std::getenv("TZ") : "";
        setenv("TZ", "UTC", 1);
        tzset();
        // The statistics test expects miles and feet in the header of the table.
        displaySettings.unitSystem = UnitsStatute;
    }
    void TearDown() override
    {
        // The layer lists outlive the fixture, so a layer opened by one test would still be there
        // in the next. freeAllLayers runs while the lists still hold their entries.
        freeAllLayers();
        layers.clear();
        gisLayers.clear();
        if (savedTz_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", savedTz_.c_str(), 1);
        tzset();
    }
    // The text arguments change their role with cmd. With 2, polygon names a file to leave out of
    // the statistics; with 1, polygon is the list file and originfile the output folder; with 0,
    // they are the location polygons and the intercept polygons.
    int16_t nimbo(int16_t cmd, const std::string& polygon, const std::string& gpxdir, const std::string& originfile,
        const std::string& networkfile = "", bool doNetwork = false)
    {
        Bstr a(polygon), b(gpxdir), c(originfile), d(networkfile);
        com::ScopedVariant result;
        EXPECT_EQ(host.call(kNimbo,
                      {Variant::fromI2(cmd), a.arg(), b.arg(), c.arg(), d.arg(), Variant::fromI4(doNetwork ? 1 : 0),
                          Variant::fromR8(0)},
                      result.get()),
            com::S_OK);
        return result->i2;
    }
    std::vector<std::string> messages()
    {
        std::vector<std::string> texts;
        // Taking the events empties the sink, so a call returns the messages fired since the last
        // one. Events with other ids are dropped with them.
        for (const auto& fired : host.sink.take())
            if (fired.id == static_cast<com::DISPID>(EventId::returnMakeNimboMessage))
                texts.push_back(std::get<std::string>(fired.args.at(0)));
        return texts;
    }
    std::string file(const std::string& name) const { return folder.file(name); }

    shelltest::ControlHost host;
    testing_support::TempDir folder, elsewhere;
    std::string savedTz_;
};

TEST_F(ControlBatch, TrackStatisticsRowPerReadableFileAndOneMessagePerUnreadable)
{
    writeText(file("north.gpx"), gpxTrack("north", walkNorth()));
    writeText(file("short.gpx"), gpxTrack("short", walkNorth(32.0005, 32.0025, 20)));
    // A link to a card that is no longer mounted: listed with the folder, unreadable.
    std::filesystem::create_symlink(elsewhere.file("unmounted/broken.gpx"), file("broken.gpx"));
    writeText(file("a,\"b\".gpx"), gpxTrack("quoted", walkNorth(32.0005, 32.0025, 20)));
    writeText(file("skip.gpx"), gpxTrack("skip", walkNorth()));

    // The user has north.gpx open with an edit not saved yet: the batch leaves that layer alone.
    ASSERT_EQ(AddLayer(file("north.gpx"), false, false, true), 0);
    // Marks the layer as edited and gives its first point an elevation other than the 100 in the
    // file, so a reload or a reset of the flag by the batch shows up in the last checks.
    layers.back().modified = 1;
    layers.back().tracks[0].list.points[0].ele = 1234;

    // The capitals still leave out skip.gpx, so the name is matched without regard to case. One
    // unreadable file does not turn the answer into an error.
    EXPECT_EQ(nimbo(2, file("SKIP.gpx"), folder.path(), ""), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"Error reading " + file("broken.gpx") + "."});
    std::vector<std::string> rows = lines(testing_support::readFile(file("trackstats.csv")));
    // One header and three rows: the broken link and the skipped file have none.
    ASSERT_EQ(rows.size(), 4u) << testing_support::readFile(file("trackstats.csv"));
    EXPECT_EQ(rows[0], "name,distance (miles),elevation gain (feet),difficulty index,effort index");
    // The test relies on no order of the rows. After sorting, the quoted name comes first, because
    // a quote character sorts before letters.
    std::sort(rows.begin() + 1, rows.end());
    // A name with a comma or quotes is written as a quoted CSV field with its inner quotes
    // doubled. The walk of 0.002 degrees of latitude is about 222 m, or 0.138 miles.
    EXPECT_EQ(rows[1].rfind("\"a,\"\"b\"\".gpx\",0.138", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("north.gpx,0.689,", 0), 0u) << rows[2];
    EXPECT_EQ(rows[3].rfind("short.gpx,0.138,", 0), 0u) << rows[3];

    ASSERT_EQ(layers.size(), 1u) << "only the user's own layer stays on the map";
    EXPECT_EQ(layers[0].path, file("north.gpx"));
    EXPECT_EQ(layers[0].modified, 1);
    EXPECT_EQ(layers[0].tracks[0].list.points[0].ele, 1234);
}

TEST_F(ControlBatch, TrackStatisticsStopWhenTheTableCannotBeCreated)
{
    writeText(file("north.gpx"), gpxTrack("north", walkNorth()));
    // A folder with the name of the report makes opening it for writing fail even for root, whom
    // file permissions would not stop.
    std::filesystem::create_directory(file("trackstats.csv"));
    EXPECT_EQ(nimbo(2, "", folder.path(), ""), -1);
    EXPECT_EQ(
        messages(), std::vector<std::string>{"Output file trackstats.csv cannot be opened.  Already open in Excel?\n"});
    EXPECT_TRUE(layers.empty());
}

// A report that cannot be written whole (a full disk) says so with the system's reason and leaves
// the earlier report as it was, for the statistics and for the trip run alike.
TEST_F(ControlBatch, AReportOnAFullDiskSaysWhyAndKeepsTheEarlierOne)
{
    writeText(file("locations.gpx"), polygonFile(bandTrack("Lake", 32.004, 32.005)));
    writeText(file("walker.gpx"), gpxTrack("walker", walkNorth()));
    const struct {
        const char* report;
        int command;
        std::string polygons;
    } cases[] = {{"trackstats.csv", 2, ""}, {"statout.csv", 0, file("locations.gpx")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        writeText(file(c.report), "the earlier report");
        // The writer fails from its first byte until -1 switches this off. The check inside nimbo
        // is an EXPECT, which does not leave the test, so the line that switches it off is reached
        // even if the call fails.
        port::SafeFileWriter::injectFailureAfterBytes(0);
        const int result = nimbo(c.command, c.polygons, folder.path(), c.polygons);
        port::SafeFileWriter::injectFailureAfterBytes(-1);
        EXPECT_EQ(result, -1);
        const std::vector<std::string> said = messages();
        // Searched for instead of comparing the whole list, so other messages of the run do not
        // matter.
        EXPECT_NE(
            std::find(said.begin(), said.end(), "Error writing to \"" + file(c.report) + "\": No space left on device"),
            said.end());
        EXPECT_EQ(testing_support::readFile(file(c.report)), "the earlier report");
    }
}

TEST_F(ControlBatch, ShapefileExportOfTheListedFiles)
{
    writeText(file("north.gpx"), gpxTrack("north", walkNorth()));
    writeText(file("short.gpx"), gpxTrack("short", walkNorth(32.0005, 32.0025, 20)));
    writeText(elsewhere.file("secret.gpx"), gpxTrack("secret", walkNorth()));
    const std::string ogrinfo = testing_support::findTool("ogrinfo");

    struct Case {
        const char* label;
        const char* list;
    };
    // The second list has no line end after its last name, which must still be exported. Each
    // round has its own output folder, so shapefiles of the first cannot satisfy the second.
    for (const Case& c : {Case{"CR LF", "north.gpx\r\nshort.gpx\r\n"}, Case{"LF", "north.gpx\nshort.gpx"}}) {
        SCOPED_TRACE(c.label);
        testing_support::TempDir out;
        writeText(elsewhere.file("list.txt"), c.list);
        EXPECT_EQ(nimbo(1, elsewhere.file("list.txt"), folder.path(), out.path()), 0);
        EXPECT_TRUE(messages().empty());
        for (const char* name : {"north", "short"}) {
            const std::string shp = out.file(std::string(name) + ".shp");
            ASSERT_TRUE(std::filesystem::exists(shp)) << shp;
            // Without the ogrinfo program the check ends at the existence of the file.
            if (ogrinfo.empty())
                continue;
            const auto info = testing_support::runTool({ogrinfo, "-ro", "-al", "-so", shp});
            ASSERT_EQ(info.status, 0) << info.output;
            EXPECT_NE(info.output.find("Geometry: Line String"), std::string::npos) << info.output;
            EXPECT_NE(info.output.find("Feature Count: 1"), std::string::npos) << info.output;
        }
    }

    testing_support::TempDir out;
    // A relative path that climbs out of the GPX folder and down into the other temporary folder,
    // where secret.gpx is a readable track.
    const std::string escape = "../" + std::filesystem::path(elsewhere.path()).filename().string() + "/secret.gpx";
    writeText(elsewhere.file("list.txt"), escape + "\nnorth.gpx\n");
    // The refused entry is reported as it stands in the list, and the run goes on to export
    // north.gpx and answers 0. A list file that is missing altogether gives -1.
    EXPECT_EQ(nimbo(1, elsewhere.file("list.txt"), folder.path(), out.path()), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"Error reading " + escape + "."});
    EXPECT_TRUE(std::filesystem::exists(out.file("north.shp")));
    EXPECT_FALSE(std::filesystem::exists(out.file("secret.shp")));

    EXPECT_EQ(nimbo(1, elsewhere.file("missing.txt"), folder.path(), out.path()), -1);
}

TEST_F(ControlBatch, TripRunOverAFolderHoldingItsOwnLocationPolygons)
{
    // The walk also crosses Road, whose comment is Access, on its way to Lake.
    writeText(file("locations.gpx"),
        polygonFile(bandTrack("Lake", 32.004, 32.005) + bandTrack("Road", 32.002, 32.003, "Access")));
    writeText(elsewhere.file("gates.gpx"),
        polygonFile(bandTrack("Gate", 32.000, 32.001) + bandTrack("North Gate", 32.010, 32.011)));
    // Half a minute at the gate, five minutes to the lake, three minutes there, on to the north gate.
    std::vector<std::pair<double, double>> walk(3, {32.0005, -111.0005});
    // Points are 10 s apart: the walker leaves the gate at 30 s, reaches 32.0045 at 330 s, stays
    // until 520 s and ends at 920 s. Each leg repeats the place where the one before it ended.
    for (const auto& leg : {walkNorth(32.0005, 32.0045, 30),
             std::vector<std::pair<double, double>>(18, {32.0045, -111.0005}), walkNorth(32.0045, 32.0105, 40)})
        walk.insert(walk.end(), leg.begin(), leg.end());
    writeText(file("walker.gpx"), gpxTrack("walker", walk));

    EXPECT_EQ(nimbo(0, file("locations.gpx"), folder.path(), elsewhere.file("gates.gpx")), 0);
    std::vector<std::string> texts = messages();
    ASSERT_EQ(texts.size(), 2u);
    // Only the start of each message is compared, since the text after "Took" varies from run to
    // run.
    EXPECT_EQ(texts[0].rfind("BATCH phase 1 of 1, ", 0), 0u);
    EXPECT_EQ(texts[1].rfind("BATCH Complete.  Took ", 0), 0u);

    const std::string statout = testing_support::readFile(file("statout.csv"));
    // The line feed in front ties the match to the start of a row.
    EXPECT_NE(statout.find("\nwalker.gpx,"), std::string::npos) << statout;
    EXPECT_EQ(statout.find("locations.gpx"), std::string::npos) << "the polygons are no recording";
    const std::string routes = testing_support::readFile(file("triproutes.csv"));
    // The route goes from Gate straight to Lake, with no stop at Road in between.
    EXPECT_NE(routes.find("\nwalker.gpx,Gate,Lake,"), std::string::npos) << routes;
    EXPECT_EQ(routes.find("locations.gpx"), std::string::npos);
    EXPECT_FALSE(testing_support::readFile(file("logfile.txt")).empty());
}

TEST_F(ControlBatch, TripRunStopsWhenStatoutCannotBeCreated)
{
    writeText(file("locations.gpx"), polygonFile(bandTrack("Lake", 32.004, 32.005)));
    writeText(file("walker.gpx"), gpxTrack("walker", walkNorth()));
    std::filesystem::create_directory(file("statout.csv"));
    EXPECT_EQ(nimbo(0, file("locations.gpx"), folder.path(), file("locations.gpx")), -1);
    EXPECT_EQ(
        messages(), std::vector<std::string>{"Output file statout.csv cannot be opened.  Already open in Excel?\n"});
    // Neither of the other two outputs may be left behind when statout.csv cannot be opened.
    EXPECT_FALSE(std::filesystem::exists(file("triproutes.csv")));
    EXPECT_FALSE(std::filesystem::exists(file("logfile.txt")));
}

// A named pipe or a device where a file is expected would hold the host's thread: every command
// answers at once, with an error where the file was needed.
TEST_F(ControlBatch, NamedPipesAndDevicesAreRefusedAtOnce)
{
    const std::string pipe = elsewhere.file("pipe.gpx");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    writeText(file("walker.gpx"), gpxTrack("walker", walkNorth()));
    writeText(file("gates.gpx"), polygonFile(bandTrack("Gate", 32.000, 32.001)));
    // Opening a pipe for reading normally waits for a writer, and /dev/zero never comes to an end,
    // so a plain read of either would not return.
    for (const std::string& hostile : {pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(hostile);
        testing_support::TempDir out;
        EXPECT_EQ(nimbo(1, hostile, folder.path(), out.path()), -1) << "the list file";
        EXPECT_EQ(nimbo(0, hostile, folder.path(), file("gates.gpx")), -1) << "the location polygons";
        EXPECT_EQ(nimbo(0, file("gates.gpx"), folder.path(), hostile), -1) << "the intercept polygons";
        // Throws away the messages of this round, so the exact comparison further down sees only
        // its own.
        messages();
    }

    // A list whose line is longer than any path ends the list with an error.
    testing_support::TempDir out;
    // The good entry comes first and is exported before the long line is reached, so the answer is
    // -1 although walker.shp exists. The message names the list file, not the entry.
    writeText(elsewhere.file("list.txt"), "walker.gpx\n" + std::string(PATH_MAX + 10, 'x'));
    EXPECT_EQ(nimbo(1, elsewhere.file("list.txt"), folder.path(), out.path()), -1);
    EXPECT_TRUE(std::filesystem::exists(out.file("walker.shp")));
    EXPECT_EQ(messages(), std::vector<std::string>{"Error reading " + elsewhere.file("list.txt") + "."});

    // A report that is a named pipe is not written to.
    testing_support::TempDir reports;
    // No process reads from this pipe, so an ordinary open for writing would wait. The result is
    // the same message as for a folder in the report's place.
    ASSERT_EQ(::mkfifo(reports.file("trackstats.csv").c_str(), 0600), 0);
    writeText(reports.file("walker.gpx"), gpxTrack("walker", walkNorth()));
    EXPECT_EQ(nimbo(2, "", reports.path(), ""), -1);
    EXPECT_EQ(
        messages(), std::vector<std::string>{"Output file trackstats.csv cannot be opened.  Already open in Excel?\n"});
}

} // namespace
