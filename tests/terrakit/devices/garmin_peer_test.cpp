// The engine against GPSBabel, with the project's fake Garmin unit between them.
//
// GPSBabel 1.8.0 (Debian 12) was run once against the fake unit on a pseudo-terminal, reading
// what it holds and uploading tests/terrakit/devices/data/gpsbabel/upload.gpx to it; what it read
// (GPX) and what it sent (one packet a line) are the fixtures in that folder. They were made by
//     MW_GPSBABEL_CAPTURE=tests/terrakit/devices/data/gpsbabel build/dev/tests/terrakit_tests
//         --gtest_filter=GarminPeer.CaptureWhatGpsBabelReadsAndSends
// which runs "gpsbabel [-t|-r] -i garmin -f /dev/pts/N -o gpx -F <fixture>.gpx" for each unit
// below and "gpsbabel [-t|-r] -i gpx -f upload.gpx -o garmin -F /dev/pts/N" for the uploads.
// The cases compare the engine, served by the same unit, with those fixtures record by record;
// they need no GPSBabel and no clock.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/formats/gpx_reader.h"

#include "tests/support/source_tree.h"
#include "tests/terrakit/devices/fake_garmin_receiver.h"

extern char** environ;

namespace terrakit {
namespace {

using testing::FakeGarminReceiver;
using Bytes = std::vector<uint8_t>;

std::string peerFixture(const std::string& name)
{
    return testing_support::sourcePath("tests/terrakit/devices/data/gpsbabel/" + name);
}

// ---- What the fake unit holds ------------------------------------------------------------

struct UnitRecord {
    uint8_t id;
    Bytes data;
};

struct UnitContents {
    std::string name;                   // of the fixture
    std::vector<std::string> gpsbabel;  // GPSBabel's options before "-i garmin"
    std::vector<std::string> protocols; // the unit's protocol array
    uint16_t command;                   // the transfer the host asks for
    std::vector<UnitRecord> records;
};

constexpr float kUnknown = 1.0e25f;
constexpr uint32_t kNoGarminTime = 0xFFFFFFFF;

Bytes waypointRecord(
    int layout, const char* name, const char* comment, double lat, double lon, float alt, uint32_t garminTime)
{
    WaypointRecordFields f;
    f.name = name;
    f.comment = comment;
    f.lat = lat;
    f.lon = lon;
    f.symbol = 8246;
    Bytes record = encodeWaypointRecord(f, layout);
    std::memcpy(record.data() + 32, &alt, 4); // the altitude as the unit has it, unknown included
    if (layout == kD110)
        std::memcpy(record.data() + 56, &garminTime, 4);
    return record;
}

UnitContents waypointUnit(int layout)
{
    UnitContents unit{
        "waypoints-d" + std::to_string(layout), {}, {"A100", "D" + std::to_string(layout)}, kCmdTransferWaypoints, {}};
    struct Mark {
        const char* name;
        const char* comment;
        double lat, lon;
        float alt;
        uint32_t time;
    };
    const Mark marks[] = {
        {"SUMMIT", "top of the hill", 45.5, -111.25, 812.5f, 1'000'000'000},
        {"-DASH", "", 45.51, -111.26, kUnknown, kNoGarminTime},
        {"~TILDE", "wavy", 45.52, -111.27, 100.0f, 1'000'000'100},
        {"", "no name", 45.53, -111.28, kUnknown, kNoGarminTime},
    };
    for (const Mark& m : marks)
        unit.records.push_back({35, waypointRecord(layout, m.name, m.comment, m.lat, m.lon, m.alt, m.time)});
    return unit;
}

Bytes trackPointRecord(double lat, double lon, uint32_t time, float alt, bool newTrack)
{
    Bytes record = encodeTrackPoint(lat, lon, time + kGarminEpoch, 0, newTrack, 301);
    std::memcpy(record.data() + 12, &alt, 4);
    return record;
}

Bytes trackHeaderRecord(const std::string& name)
{
    Bytes record{1, 0};
    record.insert(record.end(), name.begin(), name.end());
    record.push_back(0);
    return record;
}

// Two tracks, the first of two segments, with points of unknown altitude.
UnitContents trackUnit()
{
    UnitContents unit{"tracks-d301", {"-t"}, {"A301", "D310", "D301"}, kCmdTransferTracks, {}};
    const uint32_t t = 1'000'000'000;
    unit.records = {{99, trackHeaderRecord("WALK")}, {34, trackPointRecord(45.6, -111.1, t, 1500, true)},
        {34, trackPointRecord(45.61, -111.11, t + 60, kUnknown, false)},
        {34, trackPointRecord(45.62, -111.12, t + 3600, 1510, true)},
        {34, trackPointRecord(45.63, -111.13, t + 3660, kUnknown, false)}, {99, trackHeaderRecord("RIDE")},
        {34, trackPointRecord(45.7, -111.2, t + 7200, kUnknown, true)},
        {34, trackPointRecord(45.71, -111.21, t + 7260, 1600, false)}};
    return unit;
}

// A route of three points with links between them.
UnitContents routeUnit()
{
    UnitContents unit{"routes-d108", {"-r"}, {"A201", "D202", "D108", "D210"}, kCmdTransferRoute, {}};
    const Bytes link = encodeRouteLink();
    unit.records = {{29, encodeRouteHeader(1, "TO LAKE", 202)},
        {30, waypointRecord(kD108, "SUMMIT", "top", 45.5, -111.25, kUnknown, 0)}, {98, link},
        {30, waypointRecord(kD108, "LAKE", "", 45.51, -111.26, kUnknown, 0)}, {98, link},
        {30, waypointRecord(kD108, "CAMP", "", 45.52, -111.27, 1200.0f, 0)}};
    return unit;
}

// The unit's start-up exchange, then the transfer the host asks for: its count, its records and
// the closing packet. The unit has no extended product data, which GPSBabel does not take.
void answerStartUp(FakeGarminReceiver& unit, const std::vector<std::string>& protocols)
{
    // Every unit names its physical, link and command protocols first.
    std::vector<std::string> array = {"P000", "L001", "A010"};
    array.insert(array.end(), protocols.begin(), protocols.end());
    unit.answerProductQuery("Peer Unit", array, false);
}

void serve(FakeGarminReceiver& unit, const UnitContents& contents)
{
    answerStartUp(unit, contents.protocols);
    unit.expect(10);
    const size_t count = contents.records.size();
    unit.send(27, {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
    for (const UnitRecord& r : contents.records)
        unit.send(r.id, r.data);
    unit.send(12, {static_cast<uint8_t>(contents.command), static_cast<uint8_t>(contents.command >> 8)});
}

// The unit GPSBabel and the engine upload to: it names D108 waypoints, A201 routes and D301
// tracks, then takes whatever it is sent.
const std::vector<std::string> kUploadProtocols = {
    "A100", "D108", "A201", "D202", "D108", "D210", "A301", "D310", "D301"};

// ---- GPSBabel's output, read back ---------------------------------------------------------

struct PeerPoint {
    double lat = 0, lon = 0;
    bool hasEle = false;
    double ele = 0;
    int64_t time = kNoTime;
    std::string name, comment;
    bool segmentStart = false;
};
struct PeerTrack {
    std::string name;
    std::vector<PeerPoint> points;
};

std::string tagText(const std::string& block, const std::string& tag, bool& found)
{
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const size_t at = block.find(open);
    found = at != std::string::npos;
    if (!found)
        return {};
    const size_t from = at + open.size();
    return block.substr(from, block.find(close, from) - from);
}

double attribute(const std::string& block, const std::string& name)
{
    const size_t at = block.find(name + "=\"");
    return std::strtod(block.c_str() + at + name.size() + 2, nullptr);
}

int64_t isoSeconds(const std::string& text)
{
    std::tm tm{};
    strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    return timegm(&tm);
}

// The point in a <wpt>, <trkpt> or <rtept> element (its inner text, attributes included).
PeerPoint peerPoint(const std::string& element)
{
    PeerPoint p;
    p.lat = attribute(element, "lat");
    p.lon = attribute(element, "lon");
    bool found = false;
    const std::string ele = tagText(element, "ele", found);
    p.hasEle = found;
    p.ele = found ? std::strtod(ele.c_str(), nullptr) : 0;
    const std::string time = tagText(element, "time", found);
    p.time = found ? isoSeconds(time) : kNoTime;
    p.name = tagText(element, "name", found);
    p.comment = tagText(element, "cmt", found);
    return p;
}

// The elements named tag in text, each from its start tag to its end tag.
std::vector<std::string> elements(const std::string& text, const std::string& tag)
{
    std::vector<std::string> found;
    const std::string open = "<" + tag, close = "</" + tag + ">";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const char after = text[at + open.size()];
        if (after != ' ' && after != '>')
            continue;
        const size_t end = text.find(close, at);
        found.push_back(text.substr(at, end - at));
    }
    return found;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<PeerPoint> peerWaypoints(const std::string& path)
{
    std::vector<PeerPoint> points;
    for (const std::string& w : elements(fileText(path), "wpt"))
        points.push_back(peerPoint(w));
    return points;
}

std::vector<PeerTrack> peerTracks(const std::string& path, const std::string& trackTag, const std::string& pointTag)
{
    std::vector<PeerTrack> tracks;
    for (const std::string& t : elements(fileText(path), trackTag)) {
        PeerTrack track;
        bool found = false;
        track.name = tagText(t.substr(0, t.find("<" + pointTag)), "name", found);
        for (const std::string& segment : trackTag == "trk" ? elements(t, "trkseg") : std::vector<std::string>{t}) {
            bool first = true;
            for (const std::string& point : elements(segment, pointTag)) {
                track.points.push_back(peerPoint(point));
                track.points.back().segmentStart = first;
                first = false;
            }
        }
        tracks.push_back(track);
    }
    return tracks;
}

// Packets as the fixtures hold them: the id, a space, the data in hexadecimal.
struct PeerPacket {
    int id = 0;
    Bytes data;
};

std::vector<PeerPacket> peerPackets(const std::string& path)
{
    std::vector<PeerPacket> packets;
    std::ifstream in(path);
    int id = 0;
    std::string hex;
    while (in >> id) {
        PeerPacket packet{id, {}};
        if (in.peek() == ' ' && (in >> hex)) {
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                packet.data.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        packets.push_back(packet);
    }
    return packets;
}

// Every packet the host sent after its start-up exchange.
std::vector<PeerPacket> hostPackets(const FakeGarminReceiver& unit)
{
    std::vector<PeerPacket> packets;
    for (const testing::GarminWireFrame& f : unit.received) {
        if (f.id != 254)
            packets.push_back({f.id, f.data});
    }
    return packets;
}

// ---- The cases ------------------------------------------------------------------------------

class GarminPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobFlags.gpsAbort = false;
        savedPaths_ = serial::serialPortPaths();
        setGarminSerialTimeouts(testing::patientTimeouts());
        setHostServices(&host);
    }
    void TearDown() override
    {
        setHostServices(nullptr);
        serial::setSerialPortPaths(savedPaths_);
        setGarminSerialTimeouts(serial::Timeouts{});
    }
    ScriptedHost host;

private:
    std::vector<std::string> savedPaths_;
};

bool runGpsBabel(std::vector<std::string> args)
{
    args.insert(args.begin(), "gpsbabel");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "gpsbabel", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void writePackets(const std::string& path, const std::vector<PeerPacket>& packets)
{
    std::ofstream out(path);
    for (const PeerPacket& p : packets) {
        out << p.id;
        if (!p.data.empty()) {
            out << ' ';
            for (uint8_t b : p.data)
                out << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
        }
        out << '\n';
    }
}

TEST_F(GarminPeer, CaptureWhatGpsBabelReadsAndSends)
{
    const char* target = std::getenv("MW_GPSBABEL_CAPTURE");
    if (!target)
        GTEST_SKIP() << "captures the fixtures from GPSBabel only when MW_GPSBABEL_CAPTURE names their folder";
    const std::string folder = target;
    for (const UnitContents& contents :
        {waypointUnit(kD108), waypointUnit(kD109), waypointUnit(kD110), trackUnit(), routeUnit()}) {
        SCOPED_TRACE(contents.name);
        FakeGarminReceiver unit;
        serve(unit, contents);
        unit.start();
        std::vector<std::string> args = contents.gpsbabel;
        for (const char* a : {"-i", "garmin", "-f"})
            args.push_back(a);
        args.push_back(unit.path());
        for (const char* a : {"-o", "gpx", "-F"})
            args.push_back(a);
        args.push_back(folder + "/" + contents.name + ".gpx");
        EXPECT_TRUE(runGpsBabel(args));
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        EXPECT_TRUE(unit.scriptDone());
    }
    for (const std::string kind : {"waypoints", "route", "track"}) {
        SCOPED_TRACE(kind);
        FakeGarminReceiver unit;
        answerStartUp(unit, kUploadProtocols);
        unit.start();
        std::vector<std::string> args;
        if (kind != "waypoints")
            args.push_back(kind == "route" ? "-r" : "-t");
        for (const std::string& a : {std::string("-i"), std::string("gpx"), std::string("-f"),
                 peerFixture("upload.gpx"), std::string("-o"), std::string("garmin"), std::string("-F"), unit.path()})
            args.push_back(a);
        EXPECT_TRUE(runGpsBabel(args));
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        writePackets(folder + "/upload-" + kind + ".txt", hostPackets(unit));
    }
}

TEST_F(GarminPeer, WaypointDownloadsEqualWhatGpsBabelRead)
{
    for (int layout : {kD108, kD109, kD110}) {
        const UnitContents contents = waypointUnit(layout);
        SCOPED_TRACE(contents.name);
        const std::vector<PeerPoint> theirs = peerWaypoints(peerFixture(contents.name + ".gpx"));
        FakeGarminReceiver unit;
        serve(unit, contents);
        unit.start();
        serial::setSerialPortPaths({unit.path()});
        Layer ours;
        initLayer(ours);
        ASSERT_EQ(GarminDownloadWaypoints(1, ours, false), 0);
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        ASSERT_EQ(ours.waypoints.size(), theirs.size());
        ASSERT_EQ(theirs.size(), 4u);
        for (size_t i = 0; i < theirs.size(); ++i) {
            SCOPED_TRACE(i);
            const Waypoint& w = ours.waypoints[i];
            const PeerPoint& p = theirs[i];
            EXPECT_EQ(w.name.str(), p.name);
            // GPSBabel fills an empty comment with the name.
            EXPECT_EQ(w.cmt.empty() ? w.name.str() : w.cmt.str(), p.comment);
            EXPECT_NEAR(w.position.lat, p.lat, 1e-8);
            EXPECT_NEAR(w.position.lon, p.lon, 1e-8);
            EXPECT_EQ(w.position.ele != kNoElevation, p.hasEle);
            if (p.hasEle) {
                EXPECT_NEAR(w.position.ele, p.ele, 1e-3);
            }
            EXPECT_EQ(w.position.time, p.time);
        }
    }
}

TEST_F(GarminPeer, TrackDownloadEqualsWhatGpsBabelRead)
{
    const UnitContents contents = trackUnit();
    const std::vector<PeerTrack> theirs = peerTracks(peerFixture(contents.name + ".gpx"), "trk", "trkpt");
    FakeGarminReceiver unit;
    serve(unit, contents);
    unit.start();
    serial::setSerialPortPaths({unit.path()});
    Layer ours;
    initLayer(ours);
    // The new-track flag inside a track makes a segment, as GPSBabel reads it ("Merge Active
    // Log to Single Track").
    ASSERT_EQ(GarminDownloadTracks(1, ours, true, false, false), 0);
    unit.finish();
    EXPECT_EQ(unit.error(), "");
    ASSERT_EQ(ours.tracks.size(), theirs.size());
    ASSERT_EQ(theirs.size(), 2u);
    for (size_t t = 0; t < theirs.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(ours.tracks[t].name, theirs[t].name);
        const std::vector<TrackPoint>& points = ours.tracks[t].list.points;
        ASSERT_EQ(points.size(), theirs[t].points.size()) << "points of unknown altitude kept";
        for (size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            const PeerPoint& p = theirs[t].points[i];
            EXPECT_NEAR(points[i].lat, p.lat, 1e-8);
            EXPECT_NEAR(points[i].lon, p.lon, 1e-8);
            EXPECT_EQ(points[i].time, p.time);
            EXPECT_EQ(i == 0 || points[i].newSegment != 0, p.segmentStart);
            // GPSBabel 1.8.0 writes the unit's "unknown" (1.0e25) as an elevation; the engine keeps
            // the point with none.
            ASSERT_TRUE(p.hasEle);
            if (p.ele > 1e24) {
                EXPECT_DOUBLE_EQ(points[i].ele, kNoElevation);
            } else {
                EXPECT_NEAR(points[i].ele, p.ele, 1e-3);
            }
        }
    }
}

// The fake's routes as GPSBabel read them. (The engine downloads no routes; its route upload is
// compared below.)
TEST_F(GarminPeer, TheFakeUnitsRoutesAreWhatGpsBabelRead)
{
    const std::vector<PeerTrack> theirs = peerTracks(peerFixture("routes-d108.gpx"), "rte", "rtept");
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0].name, "TO LAKE");
    std::vector<std::string> names;
    for (const PeerPoint& p : theirs[0].points)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"SUMMIT", "LAKE", "CAMP"}));
}

// One packet of ours against GPSBabel's, field by field; what may differ is said where it does.
void expectSamePacket(const PeerPacket& ours, const PeerPacket& theirs)
{
    ASSERT_EQ(ours.id, theirs.id);
    auto semicircles = [](const Bytes& d, size_t at) {
        int32_t v = 0;
        std::memcpy(&v, d.data() + at, 4);
        return v;
    };
    switch (ours.id) {
    case kPidWaypoint:
    case kPidRoutePoint: {
        ASSERT_EQ(ours.data.size(), theirs.data.size());
        Waypoint a, b;
        initWaypoint(a);
        initWaypoint(b);
        ASSERT_TRUE(decodeWaypointRecord(ours.data.data(), static_cast<int>(ours.data.size()), kD108, a));
        ASSERT_TRUE(decodeWaypointRecord(theirs.data.data(), static_cast<int>(theirs.data.size()), kD108, b));
        EXPECT_EQ(a.name.str(), b.name.str());
        EXPECT_EQ(a.cmt.str(), b.cmt.str());
        EXPECT_EQ(a.symbol.str(), b.symbol.str());
        // Bytes 0 to 2 are class, colour and display: GPSBabel marks route points as class 0x80
        // and uses the unit's default colour and display; ours are user waypoints shown by their
        // symbol. From the symbol on the records are the same, but for the position's last bit.
        EXPECT_EQ(Bytes(ours.data.begin() + 3, ours.data.begin() + 24),
            Bytes(theirs.data.begin() + 3, theirs.data.begin() + 24));
        EXPECT_NEAR(semicircles(ours.data, 24), semicircles(theirs.data, 24), 1);
        EXPECT_NEAR(semicircles(ours.data, 28), semicircles(theirs.data, 28), 1);
        EXPECT_EQ(Bytes(ours.data.begin() + 32, ours.data.end()), Bytes(theirs.data.begin() + 32, theirs.data.end()));
        break;
    }
    case kPidTrackPoint:
        ASSERT_EQ(ours.data.size(), theirs.data.size());
        EXPECT_NEAR(semicircles(ours.data, 0), semicircles(theirs.data, 0), 1);
        EXPECT_NEAR(semicircles(ours.data, 4), semicircles(theirs.data, 4), 1);
        EXPECT_EQ(Bytes(ours.data.begin() + 8, ours.data.end()), Bytes(theirs.data.begin() + 8, theirs.data.end()));
        break;
    case kPidTrackHeader: {
        // Display and colour are the user's; the name follows. Ours ends with one zero more.
        const std::string a(ours.data.begin() + 2, ours.data.end()), b(theirs.data.begin() + 2, theirs.data.end());
        EXPECT_EQ(std::string(a.c_str()), std::string(b.c_str()));
        break;
    }
    default: EXPECT_EQ(ours.data, theirs.data);
    }
}

TEST_F(GarminPeer, UploadsEqualWhatGpsBabelSent)
{
    Layer file;
    initLayer(file);
    ASSERT_EQ(readTrack_GPX(peerFixture("upload.gpx"), file), 0);
    file.path = peerFixture("upload.gpx");
    // The engine sends a layer's waypoints, or its tracks as routes or as tracks; GPSBabel its
    // waypoints (no option), its routes (-r) or its tracks (-t).
    Layer routes = file, tracks = file;
    std::erase_if(routes.tracks, [](const Track& t) { return !t.isRoute; });
    std::erase_if(tracks.tracks, [](const Track& t) { return t.isRoute; });
    ASSERT_EQ(routes.numTracks(), 1);
    ASSERT_EQ(tracks.numTracks(), 1);
    struct Case {
        std::string kind;
        std::function<int()> upload;
    };
    const Case cases[] = {
        {"waypoints", [&] { return GarminUploadWaypoints(1, file, false); }},
        {"route", [&] { return GarminUploadTracks(1, routes, false, true); }},
        {"track", [&] { return GarminUploadTracks(1, tracks, false, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<PeerPacket> theirs = peerPackets(peerFixture("upload-" + c.kind + ".txt"));
        ASSERT_FALSE(theirs.empty());
        FakeGarminReceiver unit;
        answerStartUp(unit, kUploadProtocols);
        unit.start();
        serial::setSerialPortPaths({unit.path()});
        ASSERT_EQ(c.upload(), 0);
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        const std::vector<PeerPacket> ours = hostPackets(unit);
        ASSERT_EQ(ours.size(), theirs.size());
        if (c.kind == "route") {
            // GPSBabel closes a route upload naming the waypoint transfer (7); the units' protocol
            // names the route transfer (4), which the engine sends.
            ASSERT_EQ(theirs.back().data, (Bytes{7, 0}));
            EXPECT_EQ(ours.back().data, (Bytes{4, 0}));
            theirs.back().data = ours.back().data;
        }
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(i);
            expectSamePacket(ours[i], theirs[i]);
        }
    }
}

} // namespace
} // namespace terrakit
