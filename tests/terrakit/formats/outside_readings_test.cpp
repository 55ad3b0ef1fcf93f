// Files GPSBabel wrote, read here and by GPSBabel itself: the same waypoints, tracks, positions,
// times and elevations. GPSBabel's reading of each file was captured once as GPX beside it (the
// commands are in data/readers/MADE_WITH.txt); our GPX reader reads those back.
#include <functional>
#include <gtest/gtest.h>

#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/kml_reader.h"
#include "terrakit/formats/nmea_log.h"
#include "terrakit/model/layer_store.h"

#include "tests/terrakit/formats/format_fixtures.h"

using namespace terrakit;
using testing_support::kReaderFixtures;

namespace {

int readKmz(const std::string& path, Layer& layer)
{
    std::string document;
    if (!extractKmzDocument(path, document))
        return kFailed;
    return readKmlDocument(document, path, layer);
}

struct OutsideFile {
    const char* file;
    std::function<int(const std::string&, Layer&)> read;
    bool waypointElevations;        // KML points' altitudes are not read as elevations
    const char* expected = nullptr; // GPSBabel's reading, when not FILE.gpsbabel.gpx
};

TEST(OutsideReadings, FilesOfGpsBabelReadAsGpsBabelReadsThem)
{
    const OutsideFile files[] = {
        {"short-ride-path.kml", readTrack_KML, false},
        {"short-ride-track.kml", readTrack_KML, false},
        {"partly-timed-track.kml", readTrack_KML, false},
        // GPSBabel reads its own NMEA file with each fix's position and elevation one fix late
        // (it pairs a fix's RMC with the GGA before it): the ride it was written from is the
        // reading to match.
        {"short-ride.nmea", readTrack_LOG, true, "short-ride.gpx"},
        {"short-ride.magellan.log", readTrack_LOG, true},
    };
    for (const OutsideFile& f : files) {
        const std::string path = (kReaderFixtures / f.file).string();
        Layer ours, theirs;
        ASSERT_EQ(f.read(path, ours), kOk) << f.file;
        const std::string expected = f.expected ? (kReaderFixtures / f.expected).string() : path + ".gpsbabel.gpx";
        ASSERT_EQ(readTrack_GPX(expected, theirs), kOk) << f.file;

        ASSERT_EQ(ours.numWaypoints(), theirs.numWaypoints()) << f.file;
        for (size_t i = 0; i < ours.waypoints.size(); ++i) {
            const TrackPoint& a = ours.waypoints[i].position;
            const TrackPoint& b = theirs.waypoints[i].position;
            EXPECT_EQ(ours.waypoints[i].name, theirs.waypoints[i].name) << f.file << " waypoint " << i;
            EXPECT_NEAR(a.lat, b.lat, 1e-6) << f.file << " waypoint " << i;
            EXPECT_NEAR(a.lon, b.lon, 1e-6) << f.file << " waypoint " << i;
            if (f.waypointElevations) {
                EXPECT_NEAR(a.ele, b.ele, 1e-3) << f.file << " waypoint " << i;
            }
        }

        ASSERT_EQ(ours.numTracks(), theirs.numTracks()) << f.file;
        for (size_t t = 0; t < ours.tracks.size(); ++t) {
            const auto& a = ours.tracks[t].list.points;
            const auto& b = theirs.tracks[t].list.points;
            ASSERT_EQ(a.size(), b.size()) << f.file << " track " << t;
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_NEAR(a[i].lat, b[i].lat, 1e-6) << f.file << " track " << t << " point " << i;
                EXPECT_NEAR(a[i].lon, b[i].lon, 1e-6) << f.file << " track " << t << " point " << i;
                EXPECT_NEAR(a[i].ele, b[i].ele, 1e-3) << f.file << " track " << t << " point " << i;
                EXPECT_EQ(a[i].time, b[i].time) << f.file << " track " << t << " point " << i;
            }
        }
    }
}

// The KMZ of the partly timed track reads as its KML does.
TEST(OutsideReadings, KmzReadsAsItsKml)
{
    Layer kmz, kml;
    ASSERT_EQ(readKmz((kReaderFixtures / "partly-timed.kmz").string(), kmz), kOk);
    ASSERT_EQ(readTrack_KML((kReaderFixtures / "partly-timed-track.kml").string(), kml), kOk);
    ASSERT_EQ(kmz.numTracks(), kml.numTracks());
    ASSERT_EQ(kmz.tracks[0].list.count(), 4);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(kmz.tracks[0].list.points[i].time, kml.tracks[0].list.points[i].time) << i;
        EXPECT_EQ(kmz.tracks[0].list.points[i].ele, kml.tracks[0].list.points[i].ele) << i;
    }
    EXPECT_EQ(kmz.tracks[0].list.points[1].time, kNoTime) << "the untimed point of <when/>";
    EXPECT_EQ(kmz.tracks[0].list.points[3].time, 1622534430);
    EXPECT_EQ(kmz.tracks[0].list.points[3].ele, 549);
}

} // namespace
