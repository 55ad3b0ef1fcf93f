/*
 * Runs the engine's Magellan downloads, uploads and NMEA live loop against scripted fake units on
 * pseudo-terminals, and checks both the layer that results and the sentences the unit got. A case
 * fills a unit's script, maps port 1 to its path, starts it and calls the engine. It then finishes
 * the unit before reading what it received. Other cases compare an upload with GPSBabel's reading
 * of the same sentences, or break an exchange off to check the status left in xferProgress. The
 * engine's abort flag, progress, port paths and live state are globals shared between cases, so
 * the fixtures reset or restore them.
 */
#include "terrakit/devices/magellan.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "platform/port/numbers.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/formats/nmea_sentence.h"
#include "terrakit/model/geodesy.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/devices/fake_garmin_receiver.h"
#include "tests/terrakit/devices/fake_magellan_unit.h"
#include "tests/terrakit/devices/gpsbabel_peer.h"
#include "tests/terrakit/devices/unit_text_marks.h"

namespace terrakit {
namespace {

using testing::FakeMagellanUnit;

// 5 July 2026 09:35:12 UTC: python3 -c "import calendar; print(calendar.timegm((2026,7,5,9,35,12)))"
constexpr int64_t kJulyFifth2026At093512 = 1'783'244'112;

// Port 1 reaches the fake unit; the serial time-outs are long so that no case waits one out.
class MagellanOnAPty : public ::testing::Test {
protected:
    // The port mapping is saved before it is replaced, so that TearDown can put back what was
    // there. The abort flag is cleared first because an abort left set by an earlier case would
    // stop this one's transfer.
    void SetUp() override
    {
        jobFlags.gpsAbort = false;
        xferProgress = 0;
        setGarminSerialTimeouts(testing::patientTimeouts());
        savedPaths_ = serial::serialPortPaths();
        serial::setSerialPortPaths({unit.path()});
        initLayer(layer);
    }
    // Cases that have already finished the unit, and those that never started it, come through
    // here too, so finish() has to bear both a repeated call and one without a start. The unit's
    // error text is read after finish(), when its side of the exchange is over.
    void TearDown() override
    {
        jobFlags.gpsAbort = false;
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        serial::setSerialPortPaths(savedPaths_);
        setGarminSerialTimeouts(serial::Timeouts{});
        gpsJob.gpsTransferActive = false;
    }

    // Constructed with the fixture, so its path exists by the time SetUp maps port 1 to it.
    FakeMagellanUnit unit;
    Layer layer;

private:
    std::vector<std::string> savedPaths_;
};

// Gives a point both its geographic and its projected position, converted by the engine's own
// latLongToUTM, so the two agree. The conversion hands the zone back as an int while the point
// keeps a byte, hence the local variable and the cast. A case that needs a time sets it
// afterwards.
TrackPoint pointAt(double lat, double lon, double ele)
{
    TrackPoint p{};
    double northing = 0, easting = 0;
    int zone = 0;
    latLongToUTM(23, lat, lon, northing, easting, zone);
    p.northing = northing;
    p.easting = easting;
    p.zone = static_cast<uint8_t>(zone);
    p.lat = lat;
    p.lon = lon;
    p.ele = ele;
    return p;
}

TEST_F(MagellanOnAPty, TrackDownloadReadsPointsNameDateAndFeetAndEndsTheExchange)
{
    // Positions are degrees and minutes run together: 4717.112 is 47 + 17.112 / 60 = 47.2852 and
    // 00833.912 is 8 + 33.912 / 60 = 8.5652. The first elevation is in feet, the others in metres,
    // and just the first point carries the track's name.
    unit.trackLog = {
        "$PMGNTRK,4717.112,N,00833.912,E,00328.08,F,093512.00,A,Morning,050726",
        "$PMGNTRK,4717.200,S,00834.000,W,00500,M,093522.50,A,,050726",
        "$PMGNTRK,4717.300,N,00834.100,E,00510,M,093532.00,A,,050726",
    };
    // One sentence goes out damaged before its good copy. The download has to refuse the first and
    // take the second: keeping both would give four points, losing both would give two.
    unit.badChecksumAt = 1;
    unit.start();

    ASSERT_EQ(MagellanDownloadTracks(1, 9600, layer), 0);
    EXPECT_EQ(xferProgress.load(), 100);
    EXPECT_FALSE(gpsJob.gpsTransferActive);
    ASSERT_EQ(layer.numTracks(), 1);
    const PointList& list = layer.tracks[0].list;
    ASSERT_EQ(list.count(), 3) << "the damaged copy is replaced by the unit's next one";
    EXPECT_TRUE(list.hasEle);
    EXPECT_TRUE(list.hasTime);
    EXPECT_EQ(layer.name, "Morning");

    const TrackPoint& first = list.points[0];
    EXPECT_NEAR(first.lat, 47.2852, 1e-9);
    EXPECT_NEAR(first.lon, 8.5652, 1e-9);
    EXPECT_NEAR(first.ele, 100.0, 1e-6) << "328.08 feet";
    // The date field runs day, month, year, so 050726 with 093512.00 is 5 July 2026, 09:35:12.
    EXPECT_EQ(first.time, kJulyFifth2026At093512) << "a two-digit year 26 is 2026";
    // Zones are six degrees wide and counted from 180 W: (8.5652 + 180) / 6 is 31.4, which falls
    // in the 32nd.
    EXPECT_EQ(first.zone, 32);
    EXPECT_GT(first.easting, 0);
    EXPECT_EQ(first.newSegment, 0);

    const TrackPoint& second = list.points[1];
    EXPECT_LT(second.lat, 0) << "S";
    EXPECT_LT(second.lon, 0) << "W";
    EXPECT_EQ(second.time, kJulyFifth2026At093512 + 10) << "the fraction of the second is dropped";

    unit.finish();
    const std::vector<std::string> sent = unit.received();
    // The size is asserted, not just expected, because front(), back() and sent[1] are undefined
    // on a shorter list.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), "$PMGNCMD,HANDON");
    EXPECT_EQ(sent[1], "$PMGNCMD,TRACK,2") << "no rate switch at 9600 baud";
    EXPECT_EQ(sent.back(), "$PMGNCMD,HANDOFF");
    // The damaged sentence was asked for again on its own; the whole log was not requested a
    // second time.
    EXPECT_EQ(unit.count("$PMGNCMD,TRACK,2"), 1);
}

// A time of day that is empty or no time at all (a float too large for any clock) leaves the point
// without a time instead of midnight of its date.
TEST_F(MagellanOnAPty, UnreadableTimesOfDayGiveNoTime)
{
    // The first sentence is the control. All three carry the same date, so a missing time on the
    // other two can come from their time field alone.
    unit.trackLog = {
        "$PMGNTRK,4717.112,N,00833.912,E,00328.08,F,093512.00,A,,050726",
        "$PMGNTRK,4717.200,N,00834.000,E,00500,M,1e109,A,,050726",
        "$PMGNTRK,4717.300,N,00834.100,E,00510,M,,A,,050726",
    };
    unit.start();
    ASSERT_EQ(MagellanDownloadTracks(1, 9600, layer), 0);
    unit.finish();
    ASSERT_EQ(layer.numTracks(), 1);
    const PointList& list = layer.tracks[0].list;
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.points[0].time, kJulyFifth2026At093512);
    EXPECT_EQ(list.points[1].time, -1) << "1e109";
    EXPECT_EQ(list.points[2].time, -1) << "empty";
}

// The rate command has to come after HANDON and before the request for data; at 9600 baud that
// second place is taken by the request itself.
TEST_F(MagellanOnAPty, AboveNineThousandSixHundredBaudTheUnitIsAskedToSwitch)
{
    unit.waypoints = {"$PMGNWPL,4717.112,N,00833.912,E,00100,M,Hut,Old hut,a"};
    unit.start();
    ASSERT_EQ(MagellanDownloadWaypoints(1, 19200, layer), 0);
    unit.finish();
    const std::vector<std::string> sent = unit.received();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[1], "$PMGNCMD,BAUD,19200");
    EXPECT_EQ(sent[2], "$PMGNCMD,WAYPOINT");
}

TEST_F(MagellanOnAPty, WaypointDownloadAppendsNamedWaypointsWithoutTime)
{
    // A waypoint already in the layer shows that a download adds behind what is there: it must
    // still be at index 0, with the unit's two at 1 and 2.
    Waypoint kept;
    initWaypoint(kept);
    kept.name = "Kept";
    layer.waypoints.push_back(kept);
    unit.waypoints = {
        "$PMGNWPL,4717.112,N,00833.912,E,00100,M,Hut,Old hut,a",
        "$PMGNWPL,4600.000,N,00700.000,W,00050,F,Lake,,a",
    };
    unit.start();

    ASSERT_EQ(MagellanDownloadWaypoints(1, 9600, layer), 0);
    EXPECT_EQ(xferProgress.load(), 100);
    ASSERT_EQ(layer.numWaypoints(), 3);
    EXPECT_EQ(layer.waypoints[0].name.view(), "Kept");
    const Waypoint& hut = layer.waypoints[1];
    EXPECT_EQ(hut.name.view(), "Hut");
    EXPECT_EQ(hut.cmt.view(), "Old hut");
    EXPECT_NEAR(hut.position.lat, 47.2852, 1e-9);
    EXPECT_NEAR(hut.position.ele, 100.0, 1e-9);
    EXPECT_EQ(hut.position.time, kNoTime);
    // 00700.000 is 7 degrees and no minutes, and W makes it negative.
    EXPECT_NEAR(layer.waypoints[2].position.lon, -7.0, 1e-9);
    // Compared as a float, because the quotient has no short decimal form and the elevation is not
    // kept to a double's precision.
    EXPECT_FLOAT_EQ(layer.waypoints[2].position.ele, 50 / 3.2808);
}

// The texts of every <ele> of a file, in order.
std::vector<std::string> elevationTexts(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::vector<std::string> found;
    // Each round steps over the five characters of the start tag, which both finds the text and
    // makes the next search begin behind this tag; without that step the loop would find the same
    // one again.
    for (size_t at = text.find("<ele>"); at != std::string::npos; at = text.find("<ele>", at)) {
        at += 5;
        found.push_back(text.substr(at, text.find("</ele>", at) - at));
    }
    return found;
}

// Feet become metres at the precision elevations are kept in, so a saved download holds the
// fewest digits that read back to the value, not the noise of the division.
TEST_F(MagellanOnAPty, ElevationsInFeetAreSavedInTheFewestDigits)
{
    // With 3.2808 feet to the metre, 328.08 becomes 100 and 50 becomes 15.24018532..., which at
    // the kept precision is written 15.240186. The 510.4 is in metres already and must come
    // through unchanged.
    unit.trackLog = {
        "$PMGNTRK,4717.112,N,00833.912,E,00328.08,F,093512.00,A,,050726",
        "$PMGNTRK,4717.200,N,00834.000,E,00050,F,093522.00,A,,050726",
        "$PMGNTRK,4717.300,N,00834.100,E,00510.4,M,093532.00,A,,050726",
    };
    unit.start();
    ASSERT_EQ(MagellanDownloadTracks(1, 9600, layer), 0);
    unit.finish();
    // The fixture's unit is finished by now, so the waypoints come from a second one, and port 1
    // is mapped to it before the download opens the port. Both downloads fill the same layer, so
    // one saved file holds the track's and the waypoint's elevations.
    FakeMagellanUnit waypoints;
    waypoints.waypoints = {"$PMGNWPL,4600.000,N,00700.000,W,00050,F,Lake,,a"};
    serial::setSerialPortPaths({waypoints.path()});
    waypoints.start();
    ASSERT_EQ(MagellanDownloadWaypoints(1, 9600, layer), 0);
    waypoints.finish();

    testing_support::TempDir dir;
    const std::string saved = dir.path() + "/download.gpx";
    ASSERT_EQ(writeTrack_GPX(saved, layer), 0);
    // Waypoints come first in a GPX file.
    EXPECT_EQ(elevationTexts(saved), (std::vector<std::string>{"15.240186", "100", "15.240186", "510.4"}));
}

TEST_F(MagellanOnAPty, DownloadsKeepTheirBoundAndReadTheRestToTheEnd)
{
    // sent is more than the engine keeps and kept is its bound, so a download that stopped reading
    // at the bound and one that stored everything would both fail.
    struct Case {
        const char* what;
        bool tracks;
        int sent;
        int kept;
    };
    const Case cases[] = {
        {"track log", true, kMagellanMaxTrackPoints + 10, kMagellanMaxTrackPoints},
        {"waypoints", false, kMagellanMaxWaypoints + 5, kMagellanMaxWaypoints},
    };
    for (const Case& c : cases) {
        // The fixture's TearDown looks after its own unit alone, so each case here finishes this
        // one and checks its error itself.
        FakeMagellanUnit big;
        serial::setSerialPortPaths({big.path()});
        for (int i = 0; i < c.sent; ++i) {
            // The latitude grows by a thousandth of a minute per sentence, 4700.000, 4700.001 and
            // so on, so neighbouring points differ.
            const std::string position = port::cformat("%.3f,N,00833.912,E,00100,M", 4700.0 + i * 0.001);
            if (c.tracks)
                big.trackLog.push_back("$PMGNTRK," + position + ",093512.00,A,,050726");
            else
                big.waypoints.push_back("$PMGNWPL," + position + ",W" + std::to_string(i) + ",,a");
        }
        big.start();
        Layer into;
        initLayer(into);
        const int result = c.tracks ? MagellanDownloadTracks(1, 9600, into) : MagellanDownloadWaypoints(1, 9600, into);
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(xferProgress.load(), 100) << c.what;
        // The empty check makes a download without a track report 0 points here; indexing
        // tracks[0] of an empty list would be undefined.
        const int got = c.tracks ? (into.tracks.empty() ? 0 : into.tracks[0].list.count()) : into.numWaypoints();
        EXPECT_EQ(got, c.kept) << c.what;
        big.finish();
        EXPECT_EQ(big.error(), "") << c.what << ": every sentence was acknowledged";
        // HANDOFF as the last sentence shows that the surplus was read through to the end of the
        // list and the exchange closed in the normal way.
        EXPECT_EQ(big.received().back(), "$PMGNCMD,HANDOFF") << c.what;
    }
}

// Every track goes to the unit, each point with its time of day to the hundredth, its track's
// name and its date (both empty for a point without a time), its elevation with its sign.
TEST_F(MagellanOnAPty, UploadsSendEveryTrackWithItsTimesAndCutWaypointTexts)
{
    Track first, second;
    initTrack(first);
    initTrack(second);
    first.name = "Ride";
    // Chosen for the signs: a negative elevation, then a southern latitude and a western
    // longitude, which go out unsigned with S and W. The third point, in the other track, has
    // neither elevation nor time to show.
    first.list.points = {pointAt(47.2852, 8.5652, -12.4), pointAt(-33.5, -70.25, 1500)};
    first.list.points[0].time = 1'780'000'000; // 2026-05-28 20:26:40 UTC
    // A quarter is exact in a float, so the hundredths must read .25 without rounding.
    first.list.points[0].fraction = 0.25f;
    first.list.points[1].time = 1'780'000'015;
    second.name = "Back";
    second.list.points = {pointAt(10, 10, 0)};
    second.list.points[0].time = kNoTime;
    layer.tracks = {first, second};
    Waypoint w;
    initWaypoint(w);
    // The first 20 characters are "A waypoint name long", which is where the text has to end.
    w.name = "A waypoint name longer than twenty";
    // A comma separates the fields and a star begins the checksum, so either one inside a text
    // would break the sentence. Each is sent as a blank, which keeps the text's length.
    w.cmt = "comma, and star*";
    w.position = pointAt(47.2852, 8.5652, 100);
    layer.waypoints = {w};
    unit.start();

    ASSERT_EQ(MagellanUploadTracks(1, 9600, layer), 0);
    EXPECT_EQ(xferProgress.load(), 100);
    ASSERT_EQ(MagellanUploadWaypoints(1, 9600, layer), 0);
    unit.finish();

    const std::vector<std::string> uploaded = unit.uploaded();
    ASSERT_EQ(uploaded.size(), 4u) << "the points of both tracks, one waypoint";
    // The elevation fills five places with its sign counted in, so -12.4 goes out as -0012 and
    // 1500 as 01500. The longitude's degrees are not padded here, unlike those in the sentences
    // the unit sends.
    EXPECT_EQ(uploaded[0], "$PMGNTRK,4717.112,N,833.912,E,-0012,M,202640.25,A,Ride,280526");
    EXPECT_EQ(uploaded[1], "$PMGNTRK,3330.000,S,7015.000,W,01500,M,202655.00,A,Ride,280526");
    EXPECT_EQ(uploaded[2], "$PMGNTRK,1000.000,N,1000.000,E,00000,M,,A,Back,");
    EXPECT_EQ(uploaded[3], "$PMGNWPL,4717.112,N,833.912,E,00100,M,A waypoint name long,comma  and star ,e");
    // One HANDOFF for each of the two uploads, which are separate exchanges with the same running
    // unit.
    EXPECT_EQ(unit.count("$PMGNCMD,HANDOFF"), 2);
}

// Beside the marks of both makers' units, names longer than the 20 characters a Magellan unit
// keeps that are one within them.
const std::vector<testing::UnitMark> kMagellanMarks = testing::codePageMarksAnd({
    {{"Weg über Brücke am Fluss Nord",
         "Weg \xFC"
         "ber Br\xFC"
         "cke am F"},
        {"5 €", "5 \x80"}},
    {{"Weg über Brücke am Fluss Süd",
         "Weg \xFC"
         "ber Br\xFC"
         "cke am 2"},
        {"Weg über Brücke am Fluss Süd",
            "Weg \xFC"
            "ber Br\xFC"
            "cke am F"}},
});

// The name and comment fields (7 and 8) of an uploaded PMGNWPL, as bytes.
std::pair<std::string, std::string> uploadedTexts(const std::string& body)
{
    // The fields are views, so the two wanted ones are copied into strings before they are
    // returned. A body with too few fields gives empty texts, which then fail the comparison
    // instead of reading past the list.
    const std::vector<std::string_view> f = nmeaFields(body);
    return {f.size() > 7 ? std::string(f[7]) : "", f.size() > 8 ? std::string(f[8]) : ""};
}

// Makes one waypoint for each mark, in the order of kMagellanMarks; the cases compare by index and
// rely on that order.
Layer magellanLayerWithTexts()
{
    Layer layer;
    initLayer(layer);
    double lat = 51.76;
    for (const testing::UnitMark& mark : kMagellanMarks) {
        Waypoint& w = layer.waypoints.emplace_back();
        initWaypoint(w);
        w.name = mark.name.layer;
        w.cmt = mark.comment.layer;
        // The latitude is raised before it is used, so the first waypoint lies at 51.77, the next
        // at 51.78, and no two share a position.
        w.position = pointAt(lat += 0.01, 19.45, 200);
    }
    return layer;
}

// The unit keeps texts in windows-1252, the code page its downloads are read in: an upload sends
// them so ('?' for a letter it lacks, two names that would be one there told apart within its 20
// characters), and a download of what it received gives the texts they stand for.
TEST_F(MagellanOnAPty, NamesTravelInTheUnitsCodePageBothWays)
{
    unit.start();
    ASSERT_EQ(MagellanUploadWaypoints(1, 9600, magellanLayerWithTexts()), 0);
    unit.finish();
    const std::vector<std::string> uploaded = unit.uploaded();
    ASSERT_EQ(uploaded.size(), std::size(kMagellanMarks));
    for (size_t i = 0; i < uploaded.size(); ++i) {
        SCOPED_TRACE(i);
        const auto [name, comment] = uploadedTexts(uploaded[i]);
        EXPECT_EQ(name, kMagellanMarks[i].name.unit);
        EXPECT_EQ(comment, kMagellanMarks[i].comment.unit);
    }

    // A second unit is given the very sentences the first one received, so the download starts
    // from the bytes of the upload and not from texts written for the purpose.
    FakeMagellanUnit holding;
    holding.waypoints = uploaded;
    // The literal is split after \xFC because a hex escape takes every hex digit that follows: the
    // b and e of "ber" would be read as part of the number.
    holding.trackLog = {"$PMGNTRK,4717.112,N,00833.912,E,00100,M,093512.00,A,Weg \xFC"
                        "ber Br\xFC"
                        "cke,050726"};
    serial::setSerialPortPaths({holding.path()});
    holding.start();
    Layer downloaded;
    initLayer(downloaded);
    ASSERT_EQ(MagellanDownloadWaypoints(1, 9600, downloaded), 0);
    ASSERT_EQ(MagellanDownloadTracks(1, 9600, downloaded), 0);
    holding.finish();
    EXPECT_EQ(holding.error(), "");
    // What the code page cannot hold stays lost on the way back, so "?" remains. The 20 characters
    // are counted in the unit's bytes, one to a letter: "Weg über Brücke am F" is exactly 20. Its
    // double is cut to 18 to make room for " 2", and the short "?ód?" simply gets it added.
    const std::vector<std::string> names = {"?ód?", "?ód? 2", "€ Bar", "Weg über Brücke am F", "Weg über Brücke am 2"};
    const std::vector<std::string> comments = {"Stare Miasto", "", "Grüße", "5 €", "Weg über Brücke am F"};
    ASSERT_EQ(downloaded.waypoints.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(downloaded.waypoints[i].name.str(), names[i]);
        EXPECT_EQ(downloaded.waypoints[i].cmt.str(), comments[i]);
    }
    EXPECT_EQ(downloaded.name, "Weg über Brücke") << "a track log's name";
}

// GPSBabel 1.8.0 reads a Magellan file of the sentences the unit received
// (data/gpsbabel/magellan-upload-texts.txt, written with their checksums as the unit got them) to
// data/gpsbabel/magellan-upload-texts.gpx; both were made by
//     MW_GPSBABEL_CAPTURE=tests/terrakit/devices/data/gpsbabel build/test/tests/terrakit_tests
//         --gtest_filter=MagellanOnAPty.CaptureWhatGpsBabelReadsOfAnUpload
// which runs "gpsbabel -i magellan -f magellan-upload-texts.txt -o gpx -F magellan-upload-texts.gpx".
TEST_F(MagellanOnAPty, CaptureWhatGpsBabelReadsOfAnUpload)
{
    const char* target = std::getenv("MW_GPSBABEL_CAPTURE");
    // Without the variable the case is skipped, so an ordinary run neither needs GPSBabel
    // installed nor overwrites the fixtures.
    if (!target)
        GTEST_SKIP() << "captures the fixtures from GPSBabel only when MW_GPSBABEL_CAPTURE names their folder";
    unit.start();
    ASSERT_EQ(MagellanUploadWaypoints(1, 9600, magellanLayerWithTexts()), 0);
    unit.finish();
    const std::string folder = target;
    {
        // The inner block closes the file, and so writes out its buffer, before GPSBabel opens it.
        // Binary mode keeps the line ends and the code page's bytes as they are.
        std::ofstream sentences(folder + "/magellan-upload-texts.txt", std::ios::binary);
        for (const std::string& body : unit.uploaded())
            sentences << nmeaFramed(body);
    }
    // True requires that GPSBabel could be started and exited with status 0.
    EXPECT_TRUE(testing::runGpsBabel({"-i", "magellan", "-f", folder + "/magellan-upload-texts.txt", "-o", "gpx", "-F",
        folder + "/magellan-upload-texts.gpx"}));
}

// GPSBabel reads the sentences of an upload as the engine's download of them does: the same
// positions and elevations, and the same names and comments but for the letters beyond ASCII,
// which it takes for UTF-8 and so reads each as U+FFFD. (It is no guide to the unit's code page.)
TEST_F(MagellanOnAPty, GpsBabelReadsTheSentencesOfAnUploadAsADownloadDoes)
{
    const std::vector<testing::PeerPoint> theirs =
        testing::peerWaypoints(testing::peerFixture("magellan-upload-texts.gpx"));
    FakeMagellanUnit holding;
    {
        // Each line is cut at its star, which drops the checksum and the line end and leaves a
        // bare body, the form a unit's script takes. The cut cannot fall inside a name or comment,
        // since an upload sends a star in a text as a blank.
        std::ifstream sentences(testing::peerFixture("magellan-upload-texts.txt"), std::ios::binary);
        for (std::string line; std::getline(sentences, line);)
            holding.waypoints.push_back(line.substr(0, line.find('*')));
    }
    serial::setSerialPortPaths({holding.path()});
    holding.start();
    ASSERT_EQ(MagellanDownloadWaypoints(1, 9600, layer), 0);
    holding.finish();
    // Turns the engine's UTF-8 into what GPSBabel makes of the same sentence: ASCII is copied and
    // each other letter becomes one U+FFFD. A letter is one byte in the unit's sentence, so it
    // must give one mark however many bytes it has in UTF-8.
    auto asGpsBabelReadsIt = [](const std::string& text) {
        std::string out;
        for (size_t at = 0; at < text.size(); ++at) {
            if (static_cast<unsigned char>(text[at]) < 0x80) {
                out.push_back(text[at]);
                continue;
            }
            // Skips the continuation bytes, those of the form 10xxxxxx: two bytes for ü and three
            // for € each end as a single mark.
            while (at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80)
                ++at;
            out += "\xEF\xBF\xBD";
        }
        return out;
    };
    // Both sizes are asserted before the loop, which indexes the two lists together.
    ASSERT_EQ(theirs.size(), std::size(kMagellanMarks));
    ASSERT_EQ(layer.waypoints.size(), theirs.size());
    for (size_t i = 0; i < theirs.size(); ++i) {
        SCOPED_TRACE(i);
        const Waypoint& w = layer.waypoints[i];
        EXPECT_NEAR(w.position.lat, theirs[i].lat, 1e-6);
        EXPECT_NEAR(w.position.lon, theirs[i].lon, 1e-6);
        ASSERT_TRUE(theirs[i].hasEle);
        EXPECT_NEAR(w.position.ele, theirs[i].ele, 1e-6);
        EXPECT_EQ(asGpsBabelReadsIt(w.name.str()), theirs[i].name);
        // GPSBabel fills an empty comment with the name.
        EXPECT_EQ(asGpsBabelReadsIt(w.cmt.empty() ? w.name.str() : w.cmt.str()), theirs[i].comment);
    }
}

TEST_F(MagellanOnAPty, AUnitThatNeverAcknowledgesIsGivenUpAfterBoundedResends)
{
    // The unit does answer, but with acknowledgements that do not match, so the engine has to
    // count its attempts; it is not a matter of waiting for silence.
    unit.wrongAcknowledgements = true;
    unit.start();
    EXPECT_EQ(MagellanDownloadTracks(1, 9600, layer), -1);
    EXPECT_EQ(xferProgress.load(), kXferSendFailed);
    EXPECT_FALSE(gpsJob.gpsTransferActive);
    EXPECT_EQ(layer.numTracks(), 0);
    unit.finish();
    // The bound counts every sending of the command, the first included.
    EXPECT_EQ(unit.count("$PMGNCMD,TRACK,2"), kMagellanMaxResends);
    EXPECT_EQ(unit.count("$PMGNCMD,HANDOFF"), 0) << "a failed exchange ends without HANDOFF";

    // A single blank waypoint gives the upload a sentence to send and so something to wait for.
    Waypoint w;
    initWaypoint(w);
    layer.waypoints = {w};
    FakeMagellanUnit deaf;
    deaf.wrongAcknowledgements = true;
    serial::setSerialPortPaths({deaf.path()});
    deaf.start();
    EXPECT_EQ(MagellanUploadWaypoints(1, 9600, layer), -1);
    EXPECT_EQ(xferProgress.load(), kXferSendFailed);
    deaf.finish();
}

TEST_F(MagellanOnAPty, FailuresReportTheirStatus)
{
    testing_support::TempDir dir;
    const std::string log = dir.path() + "/Mapwright.log";
    // The log has to be open before the failing download and closed before it is read, so that the
    // message is in the file.
    ASSERT_TRUE(initLogFile(log));
    serial::setSerialPortPaths({"/nonexistent/magellan-port"});
    EXPECT_EQ(MagellanDownloadTracks(1, 9600, layer), -1);
    EXPECT_EQ(xferProgress.load(), kXferNoLink);
    closeLogFile();
    EXPECT_NE(
        testing_support::readFile(log).find("Port 1 (/nonexistent/magellan-port) has no device\n"), std::string::npos);

    serial::setSerialPortPaths({unit.path()});
    // The good point comes first, so the failure arrives with part of a track already read. The
    // assertions below show that this part reaches neither the layer nor the points being drawn.
    unit.trackLog = {"$PMGNTRK,4717.112,N,00833.912,E,00100,M,093512.00,A,,050726", "$GPGGA,1,2,3"};
    unit.start();
    EXPECT_EQ(MagellanDownloadTracks(1, 9600, layer), -1);
    EXPECT_EQ(xferProgress.load(), kXferNoReply) << "an unexpected sentence";
    EXPECT_EQ(layer.numTracks(), 0);
    EXPECT_EQ(gpsDownloadPoints.count(), 0) << "the arriving track is no longer drawn";
}

TEST_F(MagellanOnAPty, AnAbortMidTransferStopsWithItsStatus)
{
    for (int i = 0; i < 10; ++i)
        unit.trackLog.push_back("$PMGNTRK,4717.112,N,00833.912,E,00100,M,093512.00,A,,050726");
    // Raises the abort from the unit's side while the download is running in the test's own
    // thread, and does so in the middle of the log, so that there is a partial track to discard.
    unit.beforeSending = [](int i) {
        if (i == 5)
            jobFlags.gpsAbort = true;
    };
    unit.start();
    EXPECT_EQ(MagellanDownloadTracks(1, 9600, layer), -1);
    EXPECT_EQ(xferProgress.load(), kXferCancelled);
    EXPECT_EQ(layer.numTracks(), 0);
    EXPECT_FALSE(gpsJob.gpsTransferActive);
}

// The NMEA live loop against a streamer. The pauses are cut to nothing; each case ends the loop
// with five unreadable lines, so it stops after every sentence before them was taken.
class NmeaLive : public MagellanOnAPty {
protected:
    // The live state is shared with the engine's loop and is written under its lock. The satellite
    // count starts at -1 and not 0, because 0 is a real result that one of the cases waits for.
    void SetUp() override
    {
        MagellanOnAPty::SetUp();
        setNmeaLivePauses(0, 0);
        gpsJob.livePositionActive = false;
        EngineGuard live(liveTrackLock);
        liveState.liveNumSats = -1;
        liveState.livePosition = TrackPoint{};
        liveState.liveTrackRecording = 0;
    }
    // Gives the pauses real lengths again, since they are global and would otherwise stay at zero
    // for later cases.
    void TearDown() override
    {
        setNmeaLivePauses(1000, 900);
        gpsJob.livePositionActive = false;
        MagellanOnAPty::TearDown();
    }
    static std::string line(const std::string& body) { return nmeaFramed(body); }
    // Has no star and checksum, and runs on for 300 characters of filler before its line end.
    static std::string unreadable() { return "$GPTXT," + std::string(300, 'x') + "\r\n"; }
    void endWithFailures(FakeMagellanUnit& streamer)
    {
        for (int i = 0; i < 5; ++i)
            streamer.write(unreadable());
    }
    // Returns a copy made under the lock, so a case can compare its fields while the loop goes on
    // writing.
    static TrackPoint position()
    {
        EngineGuard live(liveTrackLock);
        return liveState.livePosition;
    }
    static int16_t satellites()
    {
        EngineGuard live(liveTrackLock);
        return liveState.liveNumSats;
    }
};

// The good fix the cases start from: 47.2852 N, 8.5652 E, 8 satellites, and 1789.4 feet, which is
// 1789.4 / 3.2808 = 545.4157 metres.
const char* const kFixA = "$GPGGA,093512.00,4717.112,N,00833.912,E,1,08,0.9,1789.4,F,48.0,M,,";

TEST_F(NmeaLive, FixesAreCheckedAndUnusableSentencesLeaveThePosition)
{
    // The two halves of a sentence are judged apart. A GGA with a fix but an unusable position
    // still updates the satellite count, one without a fix sets it to 0 whatever number it lists,
    // and a good RMC, which has no count, leaves the 8 of the fix before it.
    struct Case {
        const char* what;
        std::string sentence;
        int16_t satellites;
        double lat, lon; // the position after it
    };
    const Case cases[] = {
        {"RMC with status V", "$GPRMC,093520.00,V,4720.000,N,00840.000,E,0.0,0.0,050726,,,", 0, 47.2852, 8.5652},
        {"GGA without a fix", "$GPGGA,093520.00,4720.000,N,00840.000,E,0,05,0.9,100.0,M,,,,", 0, 47.2852, 8.5652},
        {"GGA at latitude 0.0", "$GPGGA,093520.00,0.0,N,00840.000,E,1,06,0.9,100.0,M,,,,", 6, 47.2852, 8.5652},
        {"longitude field 0.000004", "$GPGGA,093520.00,4720.000,N,0.000004,E,1,07,0.9,100.0,M,,,,", 7, 47.2852, 8.5652},
        {"latitude beyond 90", "$GPGGA,093520.00,9100.000,N,00840.000,E,1,09,0.9,100.0,M,,,,", 9, 47.2852, 8.5652},
        {"a good RMC", "$GPRMC,093520.00,A,4720.000,N,00840.000,W,0.0,0.0,050726,,,", 8, 47 + 20 / 60.0,
            -(8 + 40 / 60.0)},
        {"a receiver of several constellations", "$GNGGA,093520.00,4720.000,S,00840.000,E,1,11,0.9,1789.4,F,,,,", 11,
            -(47 + 20 / 60.0), 8 + 40 / 60.0},
        {"another sentence type", "$GPGSV,3,1,11,01,02,03,04", 8, 47.2852, 8.5652},
    };
    for (const Case& c : cases) {
        FakeMagellanUnit streamer;
        serial::setSerialPortPaths({streamer.path()});
        // The good fix goes first in every case, so what the previous case left in the live state
        // is overwritten before the sentence under test arrives.
        streamer.write(line(kFixA)).write(line(c.sentence));
        endWithFailures(streamer);
        streamer.start();
        EXPECT_EQ(NmeaLivePosition(1, 4800, false), -1) << c.what;
        EXPECT_EQ(xferProgress.load(), kXferNoReply) << c.what;
        EXPECT_EQ(satellites(), c.satellites) << c.what;
        const TrackPoint p = position();
        EXPECT_NEAR(p.lat, c.lat, 1e-9) << c.what;
        EXPECT_NEAR(p.lon, c.lon, 1e-9) << c.what;
        // One value serves every case: the sentences that must be refused say 100 metres, which
        // would show here, and the accepted GGA repeats the 1789.4 feet.
        EXPECT_NEAR(p.ele, 545.4157, 1e-3) << c.what << ": the last GGA's altitude, from feet";
        EXPECT_GT(p.time, 1'700'000'000) << c.what << ": the time of taking it";
        streamer.finish();
        EXPECT_EQ(streamer.count("$PMGNCMD,NMEAON"), 0) << c.what << ": a unit with a fix is not restarted";
    }
}

// 30 seconds of a receiver at 1 Hz, each second an RMC, a GGA and a GSV, all in the line at
// once: the loop reads them as they come, takes each second as one fix, and shows the last
// second's position; a sentence with a wrong checksum after them changes nothing.
TEST_F(NmeaLive, AtOneHertzTheShownPositionIsTheLastSecondsAndEachSecondIsOneFix)
{
    FakeMagellanUnit streamer;
    serial::setSerialPortPaths({streamer.path()});
    constexpr int kSeconds = 30;
    std::string feed;
    double lastLat = 0, lastLon = 0;
    for (int second = 0; second < kSeconds; ++second) {
        // Minutes run from 17 to 31.5 and from 33 to 40.25, below 60 throughout. The last second
        // is therefore at 47 + 31.5 / 60 = 47.525 and 8 + 40.25 / 60 = 8.6708.
        const double latMinutes = 17.0 + second * 0.5, lonMinutes = 33.0 + second * 0.25;
        const std::string time = port::cformat("0935%02d.00", second);
        const std::string where = port::cformat("47%06.3f,N,008%06.3f,E", latMinutes, lonMinutes);
        feed += line("$GPRMC," + time + ",A," + where + ",0.0,0.0,050726,,,");
        feed += line("$GPGGA," + time + "," + where + ",1,08,0.9,500.0,M,48.0,M,,");
        feed += line("$GPGSV,3,1,11,01,02,03,04");
        lastLat = 47 + latMinutes / 60;
        lastLon = 8 + lonMinutes / 60;
    }
    std::string damaged = line("$GPRMC,093530.00,A,5000.000,N,01000.000,E,0.0,0.0,050726,,,");
    // The sentence ends in two checksum digits, a carriage return and a line feed, so the third
    // character from the end is the last digit. Swapping it for 1 if it is 0, and for 0 otherwise,
    // makes it wrong whatever it was. Its position, 50 N 10 E, would stand out if it were taken.
    char& digit = damaged[damaged.size() - 3];
    digit = digit == '0' ? '1' : '0';
    feed += damaged;
    // A GGA without a fix, which sets the satellite count to 0: when it shows, all is read.
    feed += line("$GPGGA,093531.00,5000.000,N,01000.000,E,0,00,0.9,500.0,M,,,,");
    streamer.write(feed);
    streamer.start();

    // Neither 0 nor -1, so the check after the join shows that the loop itself set the result.
    int result = 99;
    std::thread loop([&] { result = NmeaLivePosition(1, 4800, true); });
    // Waits on the engine's state, not on the clock; the bound only keeps a broken loop from
    // hanging the suite.
    for (int i = 0; i < 6000 && satellites() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Expected and not asserted: an assertion would return from the test with the thread still
    // joinable, and destroying such a thread ends the whole program.
    EXPECT_EQ(satellites(), 0);
    jobFlags.gpsAbort = true;
    loop.join();
    EXPECT_EQ(result, 0);
    const TrackPoint shown = position();
    EXPECT_NEAR(shown.lat, lastLat, 1e-9) << "the last second's position, the damaged sentence refused";
    EXPECT_NEAR(shown.lon, lastLon, 1e-9);
    EngineGuard live(liveTrackLock);
    // Sixty sentences with a position went in, two for each second, and thirty fixes must come
    // out.
    EXPECT_EQ(liveState.liveTrackCount, kSeconds) << "RMC and GGA of one second are one fix";
    EXPECT_EQ(liveTrack.list.count(), kSeconds);
}

TEST_F(NmeaLive, AUnitWithoutAFixIsRestartedAfterFourFailures)
{
    FakeMagellanUnit streamer;
    serial::setSerialPortPaths({streamer.path()});
    for (int i = 0; i < 4; ++i)
        streamer.write(unreadable());
    // The fix is held back until the restart command arrives, so it cannot be taken before the
    // four failures have had their effect.
    streamer.waitFor("$PMGNCMD,NMEAON").write(line(kFixA));
    endWithFailures(streamer);
    streamer.start();

    EXPECT_EQ(NmeaLivePosition(1, 4800, true), -1);
    EXPECT_NEAR(position().lat, 47.2852, 1e-9) << "the fix after the restart was taken";
    {
        EngineGuard live(liveTrackLock);
        EXPECT_EQ(liveState.liveTrackCount, 1) << "recorded";
        EXPECT_EQ(liveTrack.list.count(), 1);
    }
    streamer.finish();
    EXPECT_TRUE(streamer.scriptDone());
    const std::vector<std::string> sent = streamer.received();
    // The five failures at the end also pass through a fourth, yet add no second pair of commands.
    ASSERT_EQ(sent.size(), 2u) << "restarted once: the unit had its fix when the last failures came";
    EXPECT_EQ(sent[0], "$PMGNCMD,NMEAOFF");
    EXPECT_EQ(sent[1], "$PMGNCMD,NMEAON");
    EXPECT_FALSE(gpsJob.gpsTransferActive);
}

TEST_F(NmeaLive, AUserStopEndsTheLoopWithoutFailure)
{
    FakeMagellanUnit streamer;
    serial::setSerialPortPaths({streamer.path()});
    streamer.write(line(kFixA));
    streamer.start();
    int result = 99;
    std::thread loop([&] { result = NmeaLivePosition(1, 4800, false); });
    // Waits for the loop to report itself live, for at most 2000 pauses of 10 ms, so that the stop
    // reaches a running loop and not one still opening the port.
    for (int i = 0; i < 2000 && !gpsJob.livePositionActive; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gpsJob.livePositionActive);
    // A value of the test's own, set once the loop is live and before the stop, so that any status
    // written on the way out would replace it and be seen.
    xferProgress = 42;
    jobFlags.gpsAbort = true;
    loop.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(gpsJob.livePositionActive);
    EXPECT_EQ(xferProgress.load(), 42) << "a user stop leaves the status";
    EXPECT_EQ(satellites(), 8);
}

} // namespace
} // namespace terrakit
