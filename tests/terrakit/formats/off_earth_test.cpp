// Positions off the earth (a latitude beyond the poles, a longitude beyond the antimeridian, a
// value that is no number) are left out by every reader, and the log says how many.
#include <functional>
#include <gtest/gtest.h>

#include "terrakit/core/log.h"
#include "terrakit/formats/fit_reader.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/kml_reader.h"
#include "terrakit/formats/nmea_log.h"
#include "terrakit/formats/nmea_sentence.h"
#include "terrakit/formats/tcx_reader.h"
#include "terrakit/formats/text_formats.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/format_fixtures.h"

using namespace terrakit;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

// Gives each test its own log in a temporary folder, opened before a reader runs, because the
// tests check what the readers report there as well as what they return.
class OffEarthPositions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log"))); }
    void TearDown() override { closeLogFile(); }
    std::string log()
    {
        // The log is closed before its file is read and opened again afterwards, so a loop can
        // call this after each reader and the next reader still has a log to write to.
        closeLogFile();
        const std::string text = readFile(dir_.file("Mapwright.log"));
        EXPECT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        return text;
    }
    // A member outlives TearDown, so the log file is already closed when its folder is destroyed.
    TempDir dir_;
};

std::string gpxPoint(const char* lat, const char* lon)
{
    // The coordinates are passed as text, so the reader under test parses exactly the digits
    // written in the row.
    return std::string("<trkpt lat=\"") + lat + "\" lon=\"" + lon + "\"><ele>5</ele></trkpt>";
}

std::string tcxPoint(const char* lat, const char* lon)
{
    // Only a position is written, without time or altitude, so a point can be dropped here for no
    // reason but its coordinates.
    return std::string("<Trackpoint><Position><LatitudeDegrees>") + lat + "</LatitudeDegrees><LongitudeDegrees>" + lon +
        "</LongitudeDegrees></Position></Trackpoint>";
}

TEST(OnEarth, LimitsOfLatitudeAndLongitude)
{
    // The limits themselves count as on the earth: 90 and 180 pass, and 90.0001 fails.
    EXPECT_TRUE(isOnEarth(90, 180));
    EXPECT_TRUE(isOnEarth(-90, -180));
    EXPECT_FALSE(isOnEarth(90.0001, 0));
    EXPECT_FALSE(isOnEarth(0, -180.0001));
    // NaN makes every ordered comparison false, so a test of the form "lat > 90 or lat < -90"
    // would let it through; the check has to demand that the value lies inside the range.
    EXPECT_FALSE(isOnEarth(std::nan(""), 0));
    EXPECT_FALSE(isOnEarth(0, INFINITY));
}

TEST_F(OffEarthPositions, EveryReaderLeavesThemOutAndSaysHowMany)
{
    struct Row {
        const char* reader;
        std::function<int(Layer&)> read;
        // Track points and waypoints that were left out, added together, since a reader reports
        // one number for the file.
        size_t dropped;
        size_t trackPoints; // kept
        size_t waypoints;   // kept
    };
    const Row rows[] = {
        {"readTrack_GPX",
            [](Layer& layer) {
                // Dropped are the waypoint at longitude 181 and the points at latitudes 99 and
                // -90.5, which makes 3. The points at 47 and 47.1 and the waypoint at longitude 8
                // stay.
                return readGpxDocument("<gpx><wpt lat=\"47\" lon=\"181\"/><wpt lat=\"47\" lon=\"8\"/><trk><trkseg>" +
                        gpxPoint("47", "8") + gpxPoint("99", "8") + gpxPoint("-90.5", "8") + gpxPoint("47.1", "8") +
                        "</trkseg></trk></gpx>",
                    "/t/a.gpx", layer);
            },
            3, 2, 1},
        {"readTrack_KML",
            [](Layer& layer) {
                // KML writes longitude first, so "8,99" is latitude 99 and "-200,47" is longitude
                // -200. With the placemark at 181 that makes 3 dropped, and the line keeps its two
                // points at 47 and 47.1.
                return readKmlDocument("<Placemark><Point><coordinates>181,47</coordinates></Point></Placemark>"
                                       "<Placemark><LineString><coordinates>8,47 8,99 8,47.1 -200,47"
                                       "</coordinates></LineString></Placemark>",
                    "/t/a.kml", layer);
            },
            3, 2, 0},
        {"readTrack_CRS",
            [](Layer& layer) {
                // The bad point lies between two good ones, so reading has to go on past it to
                // reach a count of 2.
                return readCrsDocument("<TrainingCenterDatabase><Courses><Course><Track>" + tcxPoint("47", "8") +
                        tcxPoint("99", "8") + tcxPoint("47.1", "8") +
                        "</Track></Course></Courses>"
                        "</TrainingCenterDatabase>",
                    "/t/a.tcx", layer);
            },
            1, 2, 0},
        {"readTrack_LOG",
            [](Layer& layer) {
                // NMEA writes degrees and minutes run together: 9922.200 is 99 degrees 22.2
                // minutes, 18132.400 is 181 degrees 32.4 minutes, and 9100.000,S is -91 degrees.
                // Two fixes and the waypoint go, and one fix stays.
                return readLogDocument(nmeaFramed("$GPGGA,060000.00,4722.200,N,00832.400,E,1,08,0.9,410.0,M,48.0,M,,") +
                        nmeaFramed("$GPGGA,060001.00,9922.200,N,00832.400,E,1,08,0.9,410.0,M,48.0,M,,") +
                        nmeaFramed("$GPGGA,060002.00,4722.300,N,18132.400,E,1,08,0.9,410.0,M,48.0,M,,") +
                        nmeaFramed("$GPWPL,9100.000,S,00832.400,E,South"),
                    "/t/a.log", layer);
            },
            3, 1, 0},
        {"readTrack_TXF",
            [](Layer& layer) { return readTxfDocument("47.1,8.5\n147.2,8.5\n47.3,8.5\n", "/t/a.txf", layer); }, 1, 2,
            0},
        {"readWaypoints_MXF",
            [](Layer& layer) {
                // The second line has longitude -188 and goes; the first becomes the one waypoint
                // kept.
                return readMxfDocument("47,8, \"a\", \"A\" ff\n47,-188, \"b\", \"B\" ff\n", "/t/a.mxf", layer);
            },
            1, 0, 1},
        {"ReadFitFile",
            [](Layer& layer) {
                return ReadFitFile((testing_support::kFitFixtures / "off-the-earth.fit").string(), layer);
            },
            1, 2, 0},
    };
    for (const Row& row : rows) {
        Layer layer;
        // Leaving positions out is no failure: the reader still answers kOk, and the log is the
        // one place where this test looks for the loss.
        ASSERT_EQ(row.read(layer), kOk) << row.reader;
        size_t points = 0;
        // Points are summed over all tracks, so the row holds however a reader divides its points
        // among tracks.
        for (const Track& track : layer.tracks) {
            points += track.list.points.size();
            for (const TrackPoint& p : track.list.points)
                EXPECT_TRUE(isOnEarth(p.lat, p.lon)) << row.reader;
        }
        EXPECT_EQ(points, row.trackPoints) << row.reader;
        EXPECT_EQ(layer.waypoints.size(), row.waypoints) << row.reader;
        const std::string text = log();
        // The text searched for ends at the quote that opens the path, so it pins the reader's
        // name and the number, for example "readTrack_GPX: 3 positions off the earth left out of
        // '".
        EXPECT_NE(text.find(std::string(row.reader) + ": " + std::to_string(row.dropped) +
                      " positions off the earth left out of '"),
            std::string::npos)
            << row.reader << "\n"
            << text;
    }
}

// A point that started a segment hands the start on to the next point kept.
TEST_F(OffEarthPositions, SegmentStartMovesToTheNextPointKept)
{
    Layer layer;
    ASSERT_EQ(readGpxDocument("<gpx><trk><trkseg>" + gpxPoint("47", "8") + "</trkseg><trkseg>" + gpxPoint("95", "8") +
                      gpxPoint("47.1", "8") + "</trkseg></trk></gpx>",
                  "/t/s.gpx", layer),
        kOk);
    // The first segment gives one point and the second only its 47.1, so index 1 below is the
    // point that followed the dropped one at latitude 95.
    ASSERT_EQ(layer.tracks.at(0).list.count(), 2);
    EXPECT_EQ(layer.tracks[0].list.points[1].newSegment, 1);
    EXPECT_NE(log().find("readTrack_GPX: 1 positions off the earth left out of '/t/s.gpx'"), std::string::npos);
}

} // namespace
