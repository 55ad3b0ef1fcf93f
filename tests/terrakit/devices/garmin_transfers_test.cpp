/*
 * Runs whole transfers of tracks, waypoints, routes and courses against a scripted unit. A test
 * queues what the unit expects and sends, starts it, calls the download or upload, finishes the
 * unit and then reads what it received. Outcomes are checked in the return value, the global
 * xferProgress, the layer and the message boxes caught by the scripted host. Downloads are fed
 * records built byte by byte here, so they do not lean on the encoders that the uploads use. The
 * course test replaces the serial receiver with a fake USB transport on port 0.
 */
#include "terrakit/devices/garmin_transfers.h"

#include <cstring>
#include <gtest/gtest.h>

#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/model/geodesy.h"

#include "tests/terrakit/devices/fake_garmin_receiver.h"
#include "tests/terrakit/devices/fake_garmin_usb.h"

namespace terrakit {
namespace {

using testing::FakeGarminReceiver;
using Bytes = std::vector<uint8_t>;

// Writes low byte first whatever the host's byte order, and grows the buffer with zeros when the
// value would end past it. With a width of 2, 8246 (0x2036) becomes 0x36, 0x20.
void putLe(Bytes& bytes, size_t at, uint32_t value, int width = 4)
{
    if (bytes.size() < at + static_cast<size_t>(width))
        bytes.resize(at + static_cast<size_t>(width), 0);
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void putFloat(Bytes& bytes, size_t at, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    putLe(bytes, at, bits);
}

// A track point record of `size` bytes at (lat, lon) degrees, Garmin time `time`, with the given
// byte at the layout's flag offset and an altitude where the layout has one.
struct PointSpec {
    // The time is in Garmin seconds, so 1000 must come back as 1000 + kGarminEpoch. A heart rate
    // of 0 and a cadence of 255 mean no reading: a log holding nothing else leaves hasHr and
    // hasCad false.
    double lat = 45.0, lon = -111.0;
    uint32_t time = 1000;
    float alt = 1500;
    bool flag = false;
    uint8_t hr = 0, cad = 255;
};

// The layouts share position and time in the first 12 bytes and then part: D300 puts its flag at
// 12 and has no altitude, D301 has the flag at 20, D302 at 24. D303 and D304 drop p.flag and carry
// heart rate at 16 and 20; their logs are split by header records instead.
Bytes trackPoint(const std::string& layout, const PointSpec& p)
{
    Bytes r(12, 0);
    putLe(r, 0, static_cast<uint32_t>(degreesToSemicircles(p.lat)));
    putLe(r, 4, static_cast<uint32_t>(degreesToSemicircles(p.lon)));
    putLe(r, 8, p.time);
    if (layout == "D300") {
        r.push_back(p.flag ? 1 : 0);
        return r;
    }
    putFloat(r, 12, p.alt);
    if (layout == "D301") {
        r.resize(21, 0);
        r[20] = p.flag ? 1 : 0;
    } else if (layout == "D302") {
        r.resize(25, 0);
        r[24] = p.flag ? 1 : 0;
    } else if (layout == "D303") {
        r.resize(17, 0);
        r[16] = p.hr;
    } else if (layout == "D304") {
        r.resize(24, 0);
        r[20] = p.hr;
        r[21] = p.cad;
    }
    return r;
}

// A track header as the unit sends it under id 99: two leading bytes, the second a colour code,
// then the name and its zero byte.
Bytes header(const std::string& name)
{
    Bytes h{1, 9};
    h.insert(h.end(), name.begin(), name.end());
    h.push_back(0);
    return h;
}

struct Record {
    uint8_t id;
    Bytes data;
};

Record point(const std::string& layout, PointSpec p) { return {34, trackPoint(layout, p)}; }
// Takes the spec by value, so setting the flag leaves the caller's shared point unflagged for the
// next record.
Record flagged(const std::string& layout, PointSpec p)
{
    p.flag = true;
    return point(layout, p);
}

// Every case runs against a receiver on a pseudo-terminal that port 1 maps to.
class GarminTransfer : public ::testing::Test {
protected:
    // Ports, timeouts, host services and the abort flag are global, so they are set here for each
    // test. The old port paths are saved first because TearDown has to put them back.
    void SetUp() override
    {
        jobFlags.gpsAbort = false;
        savedPaths_ = serial::serialPortPaths();
        serial::setSerialPortPaths({unit->path()});
        setGarminSerialTimeouts(testing::patientTimeouts());
        setHostServices(&host);
    }
    // The receiver is finished before the settings it runs under change. The host pointer must be
    // dropped here, since it points at a member that dies with the fixture.
    void TearDown() override
    {
        unit->finish();
        setHostServices(nullptr);
        serial::setSerialPortPaths(savedPaths_);
        setGarminSerialTimeouts(serial::Timeouts{});
        jobFlags.gpsAbort = false;
    }
    // Queues a whole download and starts the unit: product query, command, record count, records,
    // then the closing packet or a hang-up. A negative `announced` means the true count; a larger
    // one scripts a log that ends short. With no protocols the unit sends its product data alone,
    // and the download must work out the point layout without being told.
    void scriptTrackLog(const std::vector<std::string>& protocols, const std::vector<Record>& records,
        int announced = -1, bool closing = true)
    {
        if (!protocols.empty())
            unit->answerProductQuery("Test Unit", protocols);
        else {
            unit->expect(254);
            unit->send(255, {1, 0, 1, 0, 'T', 'e', 's', 't', ' ', 'U', 'n', 'i', 't', 0});
        }
        unit->expect(10);
        const int count = announced < 0 ? static_cast<int>(records.size()) : announced;
        unit->send(27, {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
        for (const Record& r : records)
            unit->send(r.id, r.data);
        if (closing)
            unit->send(12, {6, 0});
        else
            unit->hangUp();
        unit->start();
    }

    // A receiver of its own for the next case of a table.
    void renew()
    {
        // A receiver runs one script and has its own path, so the old one is finished, replaced,
        // and port 1 is mapped again. Without the new mapping the next case would open the path of
        // the old unit.
        unit->finish();
        unit = std::make_unique<FakeGarminReceiver>();
        serial::setSerialPortPaths({unit->path()});
    }

    std::unique_ptr<FakeGarminReceiver> unit = std::make_unique<FakeGarminReceiver>();
    ScriptedHost host;

private:
    std::vector<std::string> savedPaths_;
};

TEST_F(GarminTransfer, TrackLogInEveryPointLayout)
{
    struct TrackWant {
        std::string name;
        int points;
        std::vector<int> segmentStarts;
    };
    struct Case {
        const char* what;
        std::vector<std::string> protocols;
        std::vector<Record> records;
        bool mergeActive, downloadSaved, mergeSaved;
        std::vector<TrackWant> tracks;
        bool hasEle, hasHr, hasCad;
    };
    const std::string d300 = "D300", d301 = "D301", d302 = "D302", d303 = "D303", d304 = "D304";
    PointSpec at{};
    PointSpec bogus{};
    // A latitude of almost 180 degrees, which no place has. The record still counts towards the
    // announced number, but its point must be dropped: track ONE gets 2 points from 3 records.
    bogus.lat = semicirclesToDegrees(0x7FFFFFFF);
    PointSpec pulse{};
    pulse.hr = 120;
    pulse.cad = 80;
    // A flag opens a new track, except that one on the very first point must not leave an empty
    // track before it: flags at 0 and 3 of 5 points give tracks of 3 and 2. With mergeActive the
    // flags become segment starts in one track instead, here at 0 and 2. With mergeSaved the later
    // header TWO opens no track and the name ONE stays.
    const Case cases[] = {
        {"D300 splits at the flag, first flag makes no empty track", {"A301", d300},
            {flagged(d300, at), point(d300, at), point(d300, at), flagged(d300, at), point(d300, at)}, false, false,
            false, {{"", 3, {}}, {"", 2, {}}}, false, false, false},
        {"D301 with mergeActive keeps one track with segments", {"A301", "D310", d301},
            {flagged(d301, at), point(d301, at), flagged(d301, at), point(d301, at)}, true, false, false,
            {{"", 4, {0, 2}}}, true, false, false},
        {"D302 flag at 24", {"A301", d302}, {point(d302, at), flagged(d302, at), point(d302, at)}, false, false, false,
            {{"", 1, {}}, {"", 2, {}}}, true, false, false},
        {"D303 heart rate", {"A301", d303}, {{99, header("RIDE")}, point(d303, pulse), point(d303, pulse)}, false,
            false, false, {{"RIDE", 2, {}}}, true, true, false},
        {"D304 headers name tracks, bogus record skipped", {"A301", d301, d304},
            {{99, header("ONE")}, point(d304, pulse), point(d304, bogus), point(d304, pulse), {99, header("TWO")},
                point(d304, at)},
            false, false, false, {{"ONE", 2, {}}, {"TWO", 1, {}}}, true, true, true},
        {"saved tracks merged into one", {"A301", d304},
            {{99, header("ONE")}, point(d304, at), {99, header("TWO")}, point(d304, at)}, false, true, true,
            {{"ONE", 2, {}}}, true, false, false},
        {"no protocol array: flag at 12, no altitude", {}, {point(d300, at), flagged(d300, at), point(d300, at)}, false,
            false, false, {{"", 1, {}}, {"", 2, {}}}, false, false, false},
        {"other layouts named: flag at 24", {"A301", "D999"}, {point(d302, at), flagged(d302, at)}, false, false, false,
            {{"", 1, {}}, {"", 1, {}}}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        scriptTrackLog(c.protocols, c.records);
        Layer layer;
        EXPECT_EQ(GarminDownloadTracks(1, layer, c.mergeActive, c.downloadSaved, c.mergeSaved), 0);
        EXPECT_EQ(xferProgress.load(), 100);
        unit->finish();
        EXPECT_EQ(unit->error(), "");
        EXPECT_EQ(layer.desc, "Downloaded from Test Unit");
        ASSERT_EQ(layer.tracks.size(), c.tracks.size());
        for (size_t t = 0; t < c.tracks.size(); ++t) {
            const PointList& list = layer.tracks[t].list;
            EXPECT_EQ(layer.tracks[t].name, c.tracks[t].name) << t;
            ASSERT_EQ(list.count(), c.tracks[t].points) << t;
            std::vector<int> starts;
            for (int i = 0; i < list.count(); ++i) {
                if (list.points[static_cast<size_t>(i)].newSegment)
                    starts.push_back(i);
            }
            EXPECT_EQ(starts, c.tracks[t].segmentStarts) << t;
            const TrackPoint& p = list.points[0];
            EXPECT_NEAR(p.lat, 45.0, 1e-6);
            EXPECT_EQ(p.time, 1000 + kGarminEpoch);
            EXPECT_DOUBLE_EQ(p.ele, c.hasEle ? 1500.0 : -1.0);
            // The records hold degrees alone, so a positive easting shows that the download also
            // worked out the grid position.
            EXPECT_GT(p.easting, 0);
            // These flags describe the whole log, not the single track: in the D304 case TWO has
            // one point without heart rate or cadence, yet both flags are expected there because
            // ONE had readings.
            EXPECT_EQ(list.hasEle, c.hasEle);
            EXPECT_EQ(list.hasHr, c.hasHr);
            EXPECT_EQ(list.hasCad, c.hasCad);
            EXPECT_EQ(list.hasTime, 1);
        }
        EXPECT_EQ(layer.tracks.back().list.activeLog, 1);
    }
}

// A unit that stops short of the count it announced: every record that arrived is kept, and the
// user is told once how many of how many that is. One that sent all it announced is complete,
// whatever follows.
TEST_F(GarminTransfer, ALogEndedShortOfItsCountKeepsWhatArrivedAndSaysHowMuch)
{
    struct Case {
        const char* what;
        int records, announced;
        bool closing;
        std::string box; // empty: none
    };
    // A short log is still a success, with result 0 and progress 100; the box alone tells the
    // user. In the last case 12 of 12 arrived, so a missing closing packet is not worth a message.
    const Case cases[] = {
        {"the unit ends 10 records early", 30, 40, true,
            "The GPS transfer ended early: 30 of 40 track records arrived."},
        {"the unit ends 30 records early", 30, 60, true,
            "The GPS transfer ended early: 30 of 60 track records arrived."},
        {"the unit goes away after 85 of 100", 85, 100, false,
            "The GPS transfer ended early: 85 of 100 track records arrived."},
        {"all records but no word that the transfer is done", 12, 12, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        host.boxes.clear();
        std::vector<Record> records(static_cast<size_t>(c.records), point("D301", PointSpec{}));
        scriptTrackLog({"A301", "D301"}, records, c.announced, c.closing);
        Layer layer;
        EXPECT_EQ(GarminDownloadTracks(1, layer, false, false, false), 0);
        EXPECT_EQ(xferProgress.load(), 100);
        ASSERT_EQ(layer.tracks.size(), 1u);
        EXPECT_EQ(layer.tracks[0].list.count(), c.records);
        EXPECT_EQ(layer.tracks[0].list.activeLog, 1);
        // This buffer is global and outlives the download, so no points may be left in it for the
        // next one.
        EXPECT_TRUE(gpsDownloadPoints.points.empty());
        if (c.box.empty()) {
            // The streamed text is evaluated only when the check fails, so boxes[0] is not touched
            // while the list is empty.
            EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
            continue;
        }
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, c.box);
        EXPECT_EQ(host.boxes[0].style, static_cast<unsigned>(MB_OK | MB_ICONWARNING));
    }
}

// The unit announces 60 records and ends at once. With nothing to keep this is a failure, and the
// status is kXferNoReply, unlike a unit that announces 0 and gets kXferNoRecords. The active flag
// must be cleared on this way out too.
TEST_F(GarminTransfer, ALogThatEndsBeforeItsFirstRecordFails)
{
    scriptTrackLog({"A301", "D301"}, {}, 60);
    Layer layer;
    EXPECT_EQ(GarminDownloadTracks(1, layer, false, false, false), -1);
    EXPECT_EQ(xferProgress.load(), kXferNoReply);
    EXPECT_TRUE(layer.tracks.empty());
    EXPECT_FALSE(gpsJob.gpsTransferActive);
    EXPECT_TRUE(gpsDownloadPoints.points.empty());
    EXPECT_TRUE(host.boxes.empty()) << "the read failure is the one message";
}

// Tracks are appended after those the layer already has, even when the log stops early. Headers
// count as records, so 4 of the 60 announced arrive here and PART is kept with its single point.
TEST_F(GarminTransfer, ACutShortDownloadAddsToALayersOwnTracks)
{
    std::vector<Record> records{
        {99, header("NEW")}, point("D304", PointSpec{}), {99, header("PART")}, point("D304", PointSpec{})};
    scriptTrackLog({"A301", "D304"}, records, 60);
    Layer layer;
    layer.tracks.resize(1);
    layer.tracks[0].name = "OLD";
    EXPECT_EQ(GarminDownloadTracks(1, layer, false, false, false), 0);
    ASSERT_EQ(layer.tracks.size(), 3u);
    EXPECT_EQ(layer.tracks[0].name, "OLD");
    EXPECT_EQ(layer.tracks[1].name, "NEW");
    EXPECT_EQ(layer.tracks[2].name, "PART");
    EXPECT_EQ(layer.tracks[2].list.count(), 1);
}

TEST_F(GarminTransfer, NoRecordsAndNoLink)
{
    // A count of 0 must end the download without waiting for more: the unit hangs up straight
    // after it. The second call is given a path that does not exist, so it fails on opening the
    // port and reports a different status.
    scriptTrackLog({"A301", "D301"}, {}, 0, false);
    Layer layer;
    EXPECT_EQ(GarminDownloadTracks(1, layer, false, false, false), -1);
    EXPECT_EQ(xferProgress.load(), kXferNoRecords);
    serial::setSerialPortPaths({unit->path() + "-missing"});
    EXPECT_EQ(GarminDownloadTracks(1, layer, false, false, false), -1);
    EXPECT_EQ(xferProgress.load(), kXferNoLink);
}

// The older layout has fixed fields: six name bytes with no room for a terminator, latitude at 6,
// longitude at 10, comment at 18 and a one-byte symbol at 58. CAMPSITE is therefore sent as
// CAMPSI.
Bytes olderWaypoint(const std::string& name, uint8_t symbol)
{
    Bytes r(62, 0);
    std::memcpy(r.data(), name.data(), std::min<size_t>(name.size(), 6));
    putLe(r, 6, static_cast<uint32_t>(degreesToSemicircles(-33.9)));
    putLe(r, 10, static_cast<uint32_t>(degreesToSemicircles(-70.6)));
    const std::string comment = "a comment";
    std::memcpy(r.data() + 18, comment.data(), comment.size());
    r[58] = symbol;
    return r;
}

// The newer layout has a two-byte symbol and an altitude, and its texts follow the 48 fixed bytes,
// each ended by a zero.
Bytes newerWaypoint(const std::string& name, int16_t symbol)
{
    Bytes r(48, 0);
    putLe(r, 4, static_cast<uint16_t>(symbol), 2);
    putLe(r, 24, static_cast<uint32_t>(degreesToSemicircles(-33.9)));
    putLe(r, 28, static_cast<uint32_t>(degreesToSemicircles(-70.6)));
    putFloat(r, 32, 812.0f);
    r.insert(r.end(), name.begin(), name.end());
    r.push_back(0);
    const std::string comment = "a comment";
    r.insert(r.end(), comment.begin(), comment.end());
    r.push_back(0);
    return r;
}

TEST_F(GarminTransfer, WaypointsInBothLayouts)
{
    struct Case {
        const char* what;
        bool older;
        std::vector<Bytes> records;
        std::vector<std::string> names;
        std::string firstSymbol;
        double ele;
    };
    // The older records have no altitude, so -1 is expected. Of the two waypoints named SPRING the
    // first must stay: its symbol 154 reads as Drinking Water, while the later one carries 18.
    const Case cases[] = {
        {"older layout", true, {olderWaypoint("CAMPSITE", 152), olderWaypoint("TH", 175)}, {"CAMPSI", "TH"},
            "Rest Area", -1.0},
        {"newer layout, duplicate name removed", false,
            {newerWaypoint("SPRING", 154), newerWaypoint("PEAK", 8246), newerWaypoint("SPRING", 18)},
            {"SPRING", "PEAK"}, "Drinking Water", 812.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        unit->answerProductQuery("Test Unit", {"A100", c.older ? "D103" : "D108"});
        unit->expect(10);
        unit->send(27, {static_cast<uint8_t>(c.records.size()), 0});
        for (const Bytes& r : c.records)
            unit->send(35, r);
        unit->send(12, {7, 0});
        unit->start();
        Layer layer;
        EXPECT_EQ(GarminDownloadWaypoints(1, layer, c.older), 0);
        EXPECT_EQ(xferProgress.load(), 100);
        unit->finish();
        EXPECT_EQ(unit->error(), "");
        ASSERT_EQ(unit->receivedIds(), (std::vector<uint16_t>{254, 10}));
        // The payload of the command says what is wanted: 7 asks for waypoints. The same number
        // comes back in the closing packet, where tracks use 6 and routes 4.
        EXPECT_EQ(unit->received[1].data, (Bytes{7, 0}));
        std::vector<std::string> names;
        for (const Waypoint& w : layer.waypoints)
            names.push_back(w.name.str());
        EXPECT_EQ(names, c.names);
        ASSERT_FALSE(layer.waypoints.empty());
        const Waypoint& first = layer.waypoints[0];
        EXPECT_EQ(first.symbol.str(), c.firstSymbol);
        EXPECT_EQ(first.cmt.str(), "a comment");
        EXPECT_DOUBLE_EQ(first.position.ele, c.ele);
        EXPECT_NEAR(first.position.lat, -33.9, 1e-6);
        EXPECT_NEAR(first.position.lon, -70.6, 1e-6);
        double lat = 0, lon = 0;
        // Converts the stored grid position back to degrees, which proves that northing, easting
        // and zone agree with the latitude read from the record.
        utmToWgs84LatLon(first.position.northing, first.position.easting, first.position.zone, lat, lon);
        EXPECT_NEAR(lat, -33.9, 1e-6);
        EXPECT_LT(layer.south, 0);
    }
}

TEST_F(GarminTransfer, WaypointDownloadsThroughNoiseAndCutShort)
{
    struct Case {
        const char* what;
        int announced;
        int sentBeforeTrouble;
        std::function<void(FakeGarminReceiver&)> trouble;
        int result;
        std::vector<std::string> names;
        std::string box; // empty: none
    };
    // Sent raw, so these bytes reach the download outside any packet frame; the stray packet below
    // is properly framed and merely has another id.
    auto junk = [](FakeGarminReceiver& u) { u.sendRaw({'$', 'G', 'P', 0x03, 0xFF, 0x00, 'x', '\r', '\n'}); };
    auto strayPacket = [](FakeGarminReceiver& u) { u.send(114, Bytes(10, 0)); };
    auto hangUp = [](FakeGarminReceiver& u) { u.hangUp(); };
    auto endNow = [](FakeGarminReceiver& u) { u.send(12, {7, 0}); };
    const std::vector<std::string> seven = {"WP0", "WP1", "WP2", "WP3", "WP4", "WP5", "WP6"};
    const Case cases[] = {
        {"junk bytes between the records are passed over", 7, 3, junk, 0, seven, ""},
        {"a packet of another kind between the records is no record", 7, 3, strayPacket, 0, seven, ""},
        {"the unit goes away after 3 of 7", 7, 3, hangUp, 0, {"WP0", "WP1", "WP2"},
            "The GPS transfer ended early: 3 of 7 waypoints arrived."},
        {"the unit ends after 3 of 7", 7, 3, endNow, 0, {"WP0", "WP1", "WP2"},
            "The GPS transfer ended early: 3 of 7 waypoints arrived."},
        {"a count of 65,535 and 2 records", 65535, 2, endNow, 0, {"WP0", "WP1"},
            "The GPS transfer ended early: 2 of 65535 waypoints arrived."},
        {"all 7, then the unit goes away without its closing word", 7, 7, hangUp, 0, seven, ""},
        {"the unit goes away before its first waypoint", 7, 0, hangUp, -1, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        host.boxes.clear();
        unit->answerProductQuery("Test Unit", {"A100", "D108"});
        unit->expect(10);
        unit->send(27, {static_cast<uint8_t>(c.announced), static_cast<uint8_t>(c.announced >> 8)});
        // Tells trouble to be passed over from trouble that ends the transfer. The junk case
        // breaks off at 3 of 7 yet wants seven names, so all 7 are sent with the junk ahead of
        // WP3, then the closing packet. The hang-up at 3 of 7 wants three names, so the loop stops
        // at 3 and the trouble follows it. With 7 of 7 the trouble also comes last.
        const bool noiseOnly = c.sentBeforeTrouble < c.announced && c.names.size() == seven.size();
        const int total = noiseOnly ? c.announced : c.sentBeforeTrouble;
        for (int i = 0; i < total; ++i) {
            if (i == c.sentBeforeTrouble)
                c.trouble(*unit);
            unit->send(35, newerWaypoint("WP" + std::to_string(i), 18));
        }
        if (noiseOnly)
            unit->send(12, {7, 0});
        else
            c.trouble(*unit);
        unit->start();
        Layer layer;
        EXPECT_EQ(GarminDownloadWaypoints(1, layer, false), c.result);
        unit->finish();
        std::vector<std::string> names;
        for (const Waypoint& w : layer.waypoints)
            names.push_back(w.name.str());
        EXPECT_EQ(names, c.names) << "every waypoint that arrived is kept";
        EXPECT_EQ(xferProgress.load(), c.result == 0 ? 100 : kXferNoReply);
        if (c.box.empty()) {
            EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
        } else {
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0].text, c.box);
        }
    }
}

// Positions whose semicircles lie half-way between two whole values, so that the grid round
// trip of the upload cannot move them across a truncation.
TrackPoint gridPoint(double latSemicircles, double lonSemicircles, double ele, int64_t time)
{
    TrackPoint p{};
    // 0x10101010 + 0.5 is about 22.6 degrees and goes out as 0x10101010; -(0x0B000000 + 0.5) goes
    // out as -0x0B000000, in bytes 00 00 00 F5.
    p.lat = latSemicircles * 180.0 / 2147483648.0;
    p.lon = lonSemicircles * 180.0 / 2147483648.0;
    int zone = 0;
    latLongToUTM(23, p.lat, p.lon, p.northing, p.easting, zone);
    p.zone = static_cast<uint8_t>(zone);
    // Callers pass -1 for no elevation and -1 for no time, which the uploads send as the unknown
    // altitude and as time 0.
    p.ele = ele;
    p.time = time;
    return p;
}

TEST_F(GarminTransfer, WaypointUploadSendsTheRecordsAUnitExpects)
{
    Layer layer;
    layer.waypoints.resize(2);
    initWaypoint(layer.waypoints[0]);
    initWaypoint(layer.waypoints[1]);
    layer.waypoints[0].name = "HUT";
    layer.waypoints[0].cmt = "dry";
    layer.waypoints[0].symbol = "Hotel";
    // The four latitude bytes are all 0x10, the link's DLE, which has to be doubled inside a
    // packet. A transfer that missed the doubling would still look right with most other
    // positions.
    layer.waypoints[0].position = gridPoint(0x10101010 + 0.5, -(0x0B000000 + 0.5), -1, -1);
    // Texts of 254 letters each cannot both fit, so this record must be cut to 255 bytes, the most
    // one packet carries.
    layer.waypoints[1].name = std::string(254, 'n');
    layer.waypoints[1].cmt = std::string(254, 'c');
    layer.waypoints[1].position = gridPoint(0x10101010 + 0.5, -(0x0B000000 + 0.5), 100, -1);
    unit->answerProductQuery("Test Unit", {"A100", "D108"});
    unit->expect(27).expect(35).expect(35).expect(12).start();
    EXPECT_EQ(GarminUploadWaypoints(1, layer, false), 0);
    EXPECT_EQ(xferProgress.load(), 100);
    unit->finish();
    EXPECT_EQ(unit->error(), "");
    ASSERT_EQ(unit->receivedIds(), (std::vector<uint16_t>{254, 27, 35, 35, 12}));
    EXPECT_EQ(unit->received[1].data, (Bytes{2, 0}));
    // The subclass unset (six zeros, twelve 0xFF), the altitude and depth unknown (1.0e25), and
    // the six texts: name, comment and four empty ones.
    const Bytes hut = {0, 0, 1, 0x60, 173, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0x10, 0x10, 0x10, 0x10, 0x00, 0x00, 0x00, 0xF5, 0x51, 0x59, 0x04, 0x69, 0x51, 0x59, 0x04,
        0x69, 0, 0, 0, 0, 0, 0, 0, 0, 'H', 'U', 'T', 0, 'd', 'r', 'y', 0, 0, 0, 0, 0};
    EXPECT_EQ(unit->received[2].data, hut);
    EXPECT_EQ(unit->received[3].data.size(), 255u);
    EXPECT_EQ(unit->received[4].data, (Bytes{7, 0})) << "the command id is 16 bits wide";
    // On the wire every DLE of the position goes twice.
    EXPECT_EQ(unit->received[2].raw, testing::fakeFrame(35, hut));
}

TEST_F(GarminTransfer, OlderWaypointUpload)
{
    Layer layer;
    layer.waypoints.resize(1);
    initWaypoint(layer.waypoints[0]);
    layer.waypoints[0].name = "SADDLE PASS";
    layer.waypoints[0].symbol = "Summit";
    layer.waypoints[0].position = gridPoint(0x10101010 + 0.5, -(0x0B000000 + 0.5), -1, -1);
    // The unit names no waypoint layout, so the `true` passed below is what selects the older
    // 62-byte records.
    unit->answerProductQuery("Test Unit", {"A100"});
    unit->expect(27).expect(35).expect(12).start();
    EXPECT_EQ(GarminUploadWaypoints(1, layer, true), 0);
    unit->finish();
    ASSERT_EQ(unit->receivedIds(), (std::vector<uint16_t>{254, 27, 35, 12}));
    Bytes expected(62, 0);
    const std::string name = "SADDLE";
    std::memcpy(expected.data(), name.data(), 6);
    putLe(expected, 6, 0x10101010);
    putLe(expected, 10, static_cast<uint32_t>(-0x0B000000));
    // Summit is 8246, or 0x2036. The older record has one byte for the symbol, so only 0x36 is
    // sent.
    expected[58] = static_cast<uint8_t>(8246 & 0xFF);
    EXPECT_EQ(unit->received[2].data, expected);
}

// Units keep texts in windows-1252, the code page a download's texts are read in: the upload
// sends that, '?' for what it cannot hold, and a text as a unit sent it goes back unchanged.
TEST_F(GarminTransfer, WaypointTextsGoInTheCodePageDownloadsAreReadIn)
{
    struct Text {
        std::string layer, sent;
    };
    const std::pair<Text, Text> texts[] = {
        {{"Café Zürich", "Caf\xE9 Z\xFCrich"},
            {"Grüße, 5 €",
                "Gr\xFC\xDF"
                "e, 5 \x80"}},
        {{"Łódź",
             "?\xF3"
             "d?"},
            {"日本 ½", "?? \xBD"}},
        {{"Caf\xE9", "Caf\xE9"}, {"", ""}},
    };
    Layer layer;
    for (const auto& [name, comment] : texts) {
        Waypoint& w = layer.waypoints.emplace_back();
        initWaypoint(w);
        w.name = name.layer;
        w.cmt = comment.layer;
        w.position = gridPoint(0x10101010 + 0.5, -(0x0B000000 + 0.5), -1, -1);
    }
    const std::string zero(1, '\0');
    struct Case {
        const char* layout;
        size_t nameWidth; // 0: the texts follow the fixed part, each ending in a zero byte
    };
    // Both uploads pass false for the older layout, yet D103 must get older records: a layout the
    // unit names outweighs the argument.
    for (const Case c : {Case{"D108", 0}, Case{"D103", 6}}) {
        SCOPED_TRACE(c.layout);
        renew();
        unit->answerProductQuery("Test Unit", {"A100", c.layout});
        unit->expect(27).expect(35).expect(35).expect(35).expect(12).start();
        ASSERT_EQ(GarminUploadWaypoints(1, layer, false), 0);
        unit->finish();
        ASSERT_EQ(unit->received.size(), 6u);
        for (size_t i = 0; i < std::size(texts); ++i) {
            // The product query and the record count come first, so the waypoint records start at
            // index 2.
            const Bytes& record = unit->received[2 + i].data;
            const std::string bytes(record.begin(), record.end());
            const Text& name = texts[i].first;
            const Text& comment = texts[i].second;
            if (c.nameWidth == 0) {
                EXPECT_EQ(bytes.substr(48), name.sent + zero + comment.sent + zero + std::string(4, '\0'));
            } else {
                // The name is cut after conversion: "Café Zürich" keeps "Caf\xE9 Z", six code page
                // bytes. Shorter names are filled up with zeros.
                EXPECT_EQ(bytes.substr(0, c.nameWidth), (name.sent + std::string(6, '\0')).substr(0, c.nameWidth));
                EXPECT_EQ(bytes.substr(18, comment.sent.size() + 1), comment.sent + zero);
            }
        }
    }
}

TEST_F(GarminTransfer, TrackUploadSendsHeaderPointsAndClosing)
{
    Layer layer;
    layer.path = "/tracks/ride.gpx";
    layer.tracks.resize(1);
    initTrack(layer.tracks[0]);
    layer.tracks[0].name = "Ride";
    layer.tracks[0].list.color = 0x00FF00;
    layer.tracks[0].list.points = {gridPoint(0x10101010 + 0.5, -(0x0B000000 + 0.5), 1500, 1000000000),
        gridPoint(0x10101010 + 0.5, -(0x0B000000 + 0.5), -1, -1)};
    unit->answerProductQuery("Test Unit", {"A301", "D301"});
    unit->expect(27).expect(99).expect(34).expect(34).expect(12).start();
    EXPECT_EQ(GarminUploadTracks(1, layer, false, false), 0);
    EXPECT_EQ(xferProgress.load(), 100);
    unit->finish();
    EXPECT_EQ(unit->error(), "");
    ASSERT_EQ(unit->receivedIds(), (std::vector<uint16_t>{254, 27, 99, 34, 34, 12}));
    // The header counts as a record, so two points make 3.
    EXPECT_EQ(unit->received[1].data, (Bytes{3, 0}));
    // 10 is the colour code that garminColourCode gives for the list's 0x00FF00.
    EXPECT_EQ(unit->received[2].data, (Bytes{1, 10, 'R', 'i', 'd', 'e', 0, 0}));
    // The time is 1000000000 - 631065600 = 368934400, or 0x15FD7E00, the altitude 0x44BB8000 is
    // 1500, and the final 1 marks the first point as the start of a track.
    const Bytes first = {
        0x10, 0x10, 0x10, 0x10, 0x00, 0x00, 0x00, 0xF5, 0x00, 0x7E, 0xFD, 0x15, 0x00, 0x80, 0xBB, 0x44, 0, 0, 0, 0, 1};
    EXPECT_EQ(unit->received[3].data, first);
    // Without elevation or time: the altitude unknown (1.0e25), the time 0.
    const Bytes second = {
        0x10, 0x10, 0x10, 0x10, 0x00, 0x00, 0x00, 0xF5, 0, 0, 0, 0, 0x51, 0x59, 0x04, 0x69, 0, 0, 0, 0, 0};
    EXPECT_EQ(unit->received[4].data, second);
    EXPECT_EQ(unit->received[5].data, (Bytes{6, 0}));
}

// The name in a route point record of the layout.
std::string routePointName(const Bytes& record, int layout)
{
    Waypoint w;
    initWaypoint(w);
    // Reads by layout number, since route points come in several layouts. EXPECT is used because a
    // gtest ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(decodeWaypointRecord(record.data(), static_cast<int>(record.size()), layout, w));
    return w.name.str();
}

TEST_F(GarminTransfer, RouteUploadLaysOutHeaderPointsAndLinksAsTheUnitNamesThem)
{
    struct Case {
        const char* what;
        std::vector<std::string> protocols;
        int pointLayout;
        std::vector<uint16_t> ids;
        Bytes header;
        std::vector<std::string> names;
    };
    // The 201 header holds the route number 1 and 20 name bytes, the unused ones zero. The dot of
    // the file name becomes a space here, while the point names keep it.
    Bytes d201(21, 0);
    d201[0] = 1;
    std::memcpy(&d201[1], "loop gpx", 8);
    // In the ids, 29 is the header, 30 a point and 98 a link. Links go between points, so three
    // points have two of them, and a unit that names no route protocol gets them as with A201.
    // Point names are numbered from 1, and in six characters the stem is shortened so that the
    // number survives: "loop 1", not "loop.g".
    const Case cases[] = {
        {"links between the points (A201)", {"A201", "D202", "D108", "D210"}, 108,
            {254, 27, 29, 30, 98, 30, 98, 30, 12}, {'l', 'o', 'o', 'p', ' ', 'g', 'p', 'x', 0},
            {"loop.gpx 1", "SPRING", "loop.gpx 3"}},
        {"no links (A200), numbered header with a comment", {"A200", "D201", "D110"}, 110,
            {254, 27, 29, 30, 30, 30, 12}, d201, {"loop.gpx 1", "SPRING", "loop.gpx 3"}},
        {"six-character names", {"A200", "D200", "D100"}, 100, {254, 27, 29, 30, 30, 30, 12}, {1},
            {"loop 1", "SPRING", "loop 3"}},
        {"a unit naming no route protocol", {"A100", "D108"}, 108, {254, 27, 29, 30, 98, 30, 98, 30, 12},
            {'l', 'o', 'o', 'p', ' ', 'g', 'p', 'x', 0}, {"loop.gpx 1", "SPRING", "loop.gpx 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        Layer layer;
        layer.path = "/tracks/loop.gpx";
        layer.tracks.resize(1);
        initTrack(layer.tracks[0]);
        layer.tracks[0].list.points = {gridPoint(0x10101010 + 0.5, -(0x0B000000 + 0.5), -1, -1),
            gridPoint(0x10201010 + 0.5, -(0x0B000000 + 0.5), 250, -1),
            gridPoint(0x10301010 + 0.5, -(0x0B000000 + 0.5), -1, -1)};
        layer.waypoints.resize(1);
        initWaypoint(layer.waypoints[0]);
        layer.waypoints[0].name = "SPRING";
        // The waypoint lies exactly on the second point, so that route point takes its name,
        // SPRING, in place of a numbered one.
        layer.waypoints[0].position = layer.tracks[0].list.points[1];
        unit->answerProductQuery("Test Unit", c.protocols);
        // Starts at 1 because answerProductQuery has already scripted the query, id 254.
        for (size_t i = 1; i < c.ids.size(); ++i)
            unit->expect(static_cast<uint8_t>(c.ids[i]));
        unit->start();
        EXPECT_EQ(GarminUploadTracks(1, layer, false, true), 0);
        EXPECT_EQ(xferProgress.load(), 100);
        unit->finish();
        EXPECT_EQ(unit->error(), "");
        ASSERT_EQ(unit->receivedIds(), c.ids);
        const int announced = unit->received[1].data[0] | unit->received[1].data[1] << 8;
        // The query, the count packet and the closing are not records. With links 9 ids leave 6:
        // one header, three points and two links; without them 7 leave 4.
        EXPECT_EQ(announced, static_cast<int>(c.ids.size()) - 3) << "the count is the records sent";
        EXPECT_EQ(unit->received[2].data, c.header);
        std::vector<std::string> names;
        for (const auto& frame : unit->received) {
            if (frame.id == 30) {
                names.push_back(routePointName(frame.data, c.pointLayout));
            } else if (frame.id == 98) {
                EXPECT_EQ(frame.data, Bytes(21, 0)) << "a straight link, no subclass, no name";
            }
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(unit->received.back().data, (Bytes{4, 0}));
    }
}

TEST_F(GarminTransfer, SizeWarningsAndLimits)
{
    struct Case {
        const char* what;
        int points;
        bool asRoute, toActiveLog;
        std::vector<int> answers;
        int result;
        int16_t status;
        size_t boxes;
    };
    // The first two cases ask the user, and a refusal must end as cancelled. In the third no box
    // appears: 65,535 points alone would fit the 16-bit count, but the header makes 65,536
    // records, so the upload has to fail instead of sending a count that wrapped to 0.
    const Case cases[] = {
        {"route of 251 points, answer No", 251, true, false, {IDNO}, -1, kXferCancelled, 1},
        {"track of 501 points, answer Cancel", 501, false, false, {IDCANCEL}, -1, kXferCancelled, 1},
        {"more records than the count can hold", 65535, false, true, {}, -1, kXferSendFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        host.answers.clear();
        host.boxes.clear();
        host.answers = c.answers;
        Layer layer;
        layer.tracks.resize(1);
        initTrack(layer.tracks[0]);
        layer.tracks[0].list.points.assign(static_cast<size_t>(c.points), gridPoint(1e8 + 0.5, 1e8 + 0.5, -1, -1));
        unit->answerProductQuery("Test Unit", {"A301", "D301"});
        unit->start();
        EXPECT_EQ(GarminUploadTracks(1, layer, c.toActiveLog, c.asRoute), c.result);
        EXPECT_EQ(xferProgress.load(), c.status);
        EXPECT_EQ(host.boxes.size(), c.boxes);
        unit->finish();
        // The unit has seen the product query and nothing more, so the upload stops before
        // announcing any records.
        EXPECT_EQ(unit->receivedIds(), (std::vector<uint16_t>{254}));
    }
}

TEST_F(GarminTransfer, CoursesGoOverUsbWithFabricatedTimes)
{
    auto usbUnit = std::make_shared<testing::FakeUsbUnit>();
    // The factory shares ownership of the unit, so the packets written to it can still be read
    // after the transport is gone.
    setGarminUsbTransportFactory([usbUnit] { return std::make_unique<testing::FakeGarminTransport>(usbUnit); });
    usbUnit->interruptReads.push_back({0});
    testing::queueInterruptPacket(*usbUnit, testing::usbPacket(20, 255, {1, 0, 1, 0, 'E', 'd', 'g', 'e', 0}));
    // Protocol entries are a letter and a 16-bit number, low byte first: 0x03EE is A1006 and
    // 0x012D is D301. Naming A1006 is what turns this track upload into a course upload.
    testing::queueInterruptPacket(*usbUnit, testing::usbPacket(20, 253, {'A', 0xEE, 0x03, 'D', 0x2D, 0x01}));
    Layer layer;
    layer.name = "Loop";
    layer.tracks.resize(1);
    initTrack(layer.tracks[0]);
    layer.tracks[0].list.length = 1234.5;
    // The second point goes back in time: the course gets made-up times.
    layer.tracks[0].list.points = {
        gridPoint(1e8 + 0.5, 1e8 + 0.5, 10, 1000000000), gridPoint(1e8 + 0.5, 1e8 + 0.5, 10, 999999000)};
    EXPECT_EQ(GarminUploadTracks(0, layer, false, false), 0);
    // The factory is global, so the real one goes back right after the upload, before an ASSERT
    // can leave the test early.
    setGarminUsbTransportFactory([] { return usb::makeLibusbGarminTransport(); });
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].style, static_cast<unsigned>(MB_OK | MB_ICONWARNING));

    std::vector<uint16_t> ids;
    std::vector<Bytes> data;
    for (const Bytes& w : usbUnit->writes) {
        ASSERT_GE(w.size(), 12u);
        // A USB packet has its id at bytes 4 and 5 and its payload from 12 on, which is why the
        // size is asserted first.
        ids.push_back(static_cast<uint16_t>(w[4] | w[5] << 8));
        data.emplace_back(w.begin() + 12, w.end());
    }
    // The protocol array's ACK goes as an ordinary packet on USB.
    EXPECT_EQ(ids, (std::vector<uint16_t>{5, 254, 6, 27, 1061, 12, 27, 1062, 12, 27, 1064, 1065, 1065, 12}));
    // The indexes follow the id list above. The upload runs in three groups, each opened by a
    // count (27) and closed by a 12: the course at 4, its lap at 7, and the track with its header
    // at 10 and points at 11 and 12.
    EXPECT_EQ(data[4].size(), 22u);
    EXPECT_EQ(std::string(data[4].begin() + 4, data[4].begin() + 8), "Loop");
    EXPECT_EQ(data[5], (Bytes{0x31, 0x02}));
    ASSERT_EQ(data[7].size(), 30u);
    EXPECT_EQ(data[7][4], 200); // two points, one second each, in hundredths
    float length = 0;
    std::memcpy(&length, &data[7][8], 4);
    EXPECT_FLOAT_EQ(length, 1234.5f);
    // The track header and two points make the count 3.
    EXPECT_EQ(data[9], (Bytes{3, 0}));
    EXPECT_EQ(data[10], (Bytes{0, 0}));
    ASSERT_EQ(data[11].size(), 22u);
    uint32_t first = 0, second = 0;
    std::memcpy(&first, &data[11][8], 4);
    std::memcpy(&second, &data[12][8], 4);
    // The made-up times begin at a fixed moment, not at the first point's own 1000000000, and
    // advance one second per point. Subtracting 631065600 turns Unix time into the unit's.
    EXPECT_EQ(first, 1129898688u - 631065600u);
    EXPECT_EQ(second, first + 1);
    // The closing payload names the group that ended: 0x0234 for the track, where the course above
    // had 0x0231.
    EXPECT_EQ(data[13], (Bytes{0x34, 0x02}));
}

} // namespace
} // namespace terrakit
