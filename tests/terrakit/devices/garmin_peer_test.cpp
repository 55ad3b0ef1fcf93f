// The engine against GPSBabel, with the project's fake Garmin unit between them; last, names with
// letters beyond ASCII between the engine and the unit.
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "platform/port/text_encoding.h"

#include "terrakit/core/gps_job_state.h"
#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/model/geodesy.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/devices/gpsbabel_peer.h"
#include "tests/terrakit/devices/unit_text_marks.h"

namespace terrakit {
namespace {

using testing::answerStartUp;
using testing::Bytes;
using testing::FakeGarminReceiver;
using testing::GarminPeer;
using testing::peerFixture;
using testing::PeerPoint;
using testing::PeerTrack;
using testing::peerTracks;
using testing::peerWaypoints;
using testing::recordText;
using testing::runGpsBabel;
using testing::serve;
using testing::UnitContents;
using testing::UnitRecord;

// ---- What the fake unit holds ------------------------------------------------------------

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

// The unit GPSBabel and the engine upload to: it names D108 waypoints, A201 routes and D301
// tracks, then takes whatever it is sent.
const std::vector<std::string> kUploadProtocols = {
    "A100", "D108", "A201", "D202", "D108", "D210", "A301", "D310", "D301"};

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

// ---- Names with letters beyond ASCII ---------------------------------------------------------
//
// What the unit receives, byte by byte, what the engine downloads from it again, and what GPSBabel
// reads from it. GPSBabel's readings (texts-waypoints-d108.gpx, texts-tracks-d301.gpx) were made by
//     MW_GPSBABEL_CAPTURE=tests/terrakit/devices/data/gpsbabel build/test/tests/terrakit_tests
//         --gtest_filter=GarminTexts.CaptureWhatGpsBabelReads
// which has a fake unit serve what the engine uploaded to it to "gpsbabel [-t] -i garmin -f
// /dev/pts/N -o gpx -F <fixture>.gpx".

using testing::UnitMark;
using testing::UnitText;

const std::vector<UnitMark> kMarks = testing::codePageMarksAnd({
    {{"Weg über Brücke",
         "Weg \xFC"
         "ber Br\xFC"
         "cke"},
        {"5 €", "5 \x80"}},
});
// The tracks' names, in the same way.
const UnitText kTrackNames[] = {
    {"Weg über Brücke",
        "Weg \xFC"
        "ber Br\xFC"
        "cke"},
    {"Łódź",
        "?\xF3"
        "d?"},
    {"Żódź",
        "?\xF3"
        "d? 2"},
};

TrackPoint wgs84Point(double lat, double lon)
{
    TrackPoint p{};
    p.lat = lat;
    p.lon = lon;
    int zone = 0;
    latLongToUTM(23, lat, lon, p.northing, p.easting, zone);
    p.zone = static_cast<uint8_t>(zone);
    p.ele = kNoElevation;
    p.time = kNoTime;
    return p;
}

Layer layerWithTexts()
{
    Layer layer;
    initLayer(layer);
    layer.path = "/tracks/Brücke.gpx";
    double lat = 51.76;
    for (const UnitMark& mark : kMarks) {
        Waypoint& w = layer.waypoints.emplace_back();
        initWaypoint(w);
        w.name = mark.name.layer;
        w.cmt = mark.comment.layer;
        w.position = wgs84Point(lat += 0.01, 19.45);
    }
    for (const UnitText& name : kTrackNames) {
        Track& t = layer.tracks.emplace_back();
        initTrack(t);
        t.name = name.layer;
        t.list.points = {wgs84Point(lat += 0.01, 19.5), wgs84Point(lat + 0.001, 19.51)};
    }
    return layer;
}

std::string fixedText(const Bytes& record, size_t at, size_t width)
{
    std::string text(
        record.begin() + static_cast<std::ptrdiff_t>(at), record.begin() + static_cast<std::ptrdiff_t>(at + width));
    return text.substr(0, text.find('\0'));
}

class GarminTexts : public testing::GarminPeer {
protected:
    // What a unit naming `protocols` received from an upload, after its start-up exchange.
    std::vector<testing::GarminWireFrame> uploadTo(
        const std::vector<std::string>& protocols, const std::function<int()>& upload)
    {
        FakeGarminReceiver unit;
        testing::answerStartUp(unit, protocols);
        unit.start();
        serial::setSerialPortPaths({unit.path()});
        EXPECT_EQ(upload(), 0);
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        std::vector<testing::GarminWireFrame> frames;
        for (const testing::GarminWireFrame& f : unit.received)
            if (f.id != 254)
                frames.push_back(f);
        return frames;
    }
    // A unit holding the records the engine uploaded, as it serves them to a download.
    UnitContents unitHolding(const std::vector<testing::GarminWireFrame>& uploaded, bool tracks)
    {
        UnitContents unit{tracks ? "texts-tracks-d301" : "texts-waypoints-d108", {},
            tracks ? std::vector<std::string>{"A301", "D310", "D301"} : std::vector<std::string>{"A100", "D108"},
            tracks ? kCmdTransferTracks : kCmdTransferWaypoints, {}};
        if (tracks)
            unit.gpsbabel = {"-t"};
        for (const testing::GarminWireFrame& f : uploaded)
            if (f.id == kPidWaypoint || f.id == kPidTrackHeader || f.id == kPidTrackPoint)
                unit.records.push_back({f.id, f.data});
        return unit;
    }
    std::vector<testing::GarminWireFrame> uploadWaypoints()
    {
        const Layer layer = layerWithTexts();
        return uploadTo({"A100", "D108"}, [&] { return GarminUploadWaypoints(1, layer, false); });
    }
    std::vector<testing::GarminWireFrame> uploadTracks()
    {
        const Layer layer = layerWithTexts();
        return uploadTo({"A301", "D310", "D301"}, [&] { return GarminUploadTracks(1, layer, false, false); });
    }
    // The engine's download from a unit holding the contents, into a fresh layer.
    Layer download(const UnitContents& contents)
    {
        FakeGarminReceiver unit;
        testing::serve(unit, contents);
        unit.start();
        serial::setSerialPortPaths({unit.path()});
        Layer layer;
        initLayer(layer);
        const bool tracks = contents.command == kCmdTransferTracks;
        EXPECT_EQ(
            tracks ? GarminDownloadTracks(1, layer, false, false, false) : GarminDownloadWaypoints(1, layer, false), 0);
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        return layer;
    }
};

// Every name goes in the unit's code page ('?' for a letter it lacks), and two names that would
// be one there are told apart by a number within the unit's name length, so that the second
// does not replace the first on the unit.
TEST_F(GarminTexts, WaypointNamesReachTheUnitInItsCodePageAndDistinct)
{
    struct Case {
        const char* layout;
        size_t nameWidth; // 0: the texts follow the record's fixed part, each ending in a zero
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"D108", 0, {kMarks[0].name.unit, kMarks[1].name.unit, kMarks[2].name.unit, kMarks[3].name.unit}},
        {"D103", 6,
            {kMarks[0].name.unit, kMarks[1].name.unit, kMarks[2].name.unit,
                "Weg \xFC"
                "b"}},
    };
    const Layer layer = layerWithTexts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const auto frames = uploadTo({"A100", c.layout}, [&] { return GarminUploadWaypoints(1, layer, false); });
        ASSERT_EQ(frames.size(), std::size(kMarks) + 2) << "count, the waypoints, transfer complete";
        for (size_t i = 0; i < std::size(kMarks); ++i) {
            SCOPED_TRACE(i);
            const Bytes& record = frames[1 + i].data;
            ASSERT_EQ(frames[1 + i].id, kPidWaypoint);
            if (c.nameWidth == 0) {
                size_t at = kNewerWaypointFixed;
                EXPECT_EQ(recordText(record, at), c.names[i]);
                EXPECT_EQ(recordText(record, at), kMarks[i].comment.unit);
            } else {
                EXPECT_EQ(fixedText(record, 0, c.nameWidth), c.names[i]);
                EXPECT_EQ(fixedText(record, 18, 40), kMarks[i].comment.unit);
            }
        }
    }
}

// Track and route headers name their tracks in the unit's code page too, told apart the same way;
// a route point without a waypoint on it is named after the file.
TEST_F(GarminTexts, TrackAndRouteNamesReachTheUnitInItsCodePage)
{
    struct Case {
        const char* what;
        std::vector<std::string> protocols;
        bool asRoute;
        uint16_t headerId;
        size_t nameAt;
    };
    const Case cases[] = {
        {"tracks", {"A301", "D310", "D301"}, false, kPidTrackHeader, 2},
        {"routes", {"A201", "D202", "D108", "D210"}, true, kPidRouteHeader, 0},
    };
    const Layer layer = layerWithTexts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto frames = uploadTo(c.protocols, [&] { return GarminUploadTracks(1, layer, false, c.asRoute); });
        std::vector<std::string> headers;
        std::string firstRoutePoint;
        for (const testing::GarminWireFrame& f : frames) {
            size_t at = f.id == c.headerId ? c.nameAt : kNewerWaypointFixed;
            if (f.id == c.headerId)
                headers.push_back(recordText(f.data, at));
            else if (f.id == kPidRoutePoint && firstRoutePoint.empty())
                firstRoutePoint = recordText(f.data, at);
        }
        EXPECT_EQ(headers, (std::vector<std::string>{kTrackNames[0].unit, kTrackNames[1].unit, kTrackNames[2].unit}));
        if (c.asRoute) {
            EXPECT_EQ(firstRoutePoint,
                "Br\xFC"
                "cke.gpx 1");
        }
    }
}

// What the unit received comes back as the texts it stands for: every waypoint (none lost to a
// name another had), every track name, and the same texts a download saved and opened again has.
TEST_F(GarminTexts, WhatTheUnitReceivedDownloadsAsTheTextsItStandsFor)
{
    Layer downloaded = download(unitHolding(uploadWaypoints(), false));
    const Layer tracks = download(unitHolding(uploadTracks(), true));
    ASSERT_EQ(downloaded.waypoints.size(), std::size(kMarks));
    const std::vector<std::string> names = {"?ód?", "?ód? 2", "€ Bar", "Weg über Brücke"};
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(downloaded.waypoints[i].name.str(), names[i]);
        EXPECT_EQ(downloaded.waypoints[i].cmt.str(), kMarks[i].comment.layer);
    }
    ASSERT_EQ(tracks.tracks.size(), std::size(kTrackNames));
    EXPECT_EQ(tracks.tracks[0].name, "Weg über Brücke");
    EXPECT_EQ(tracks.tracks[1].name, "?ód?");
    EXPECT_EQ(tracks.tracks[2].name, "?ód? 2");

    for (const Track& t : tracks.tracks)
        downloaded.tracks.push_back(t);
    testing_support::TempDir dir;
    const std::string saved = dir.file("download.gpx");
    ASSERT_EQ(writeTrack_GPX(saved, downloaded), 0);
    Layer reopened;
    ASSERT_EQ(readTrack_GPX(saved, reopened), 0);
    ASSERT_EQ(reopened.waypoints.size(), downloaded.waypoints.size());
    for (size_t i = 0; i < downloaded.waypoints.size(); ++i) {
        EXPECT_EQ(reopened.waypoints[i].name.str(), downloaded.waypoints[i].name.str());
        EXPECT_EQ(reopened.waypoints[i].cmt.str(), downloaded.waypoints[i].cmt.str());
    }
    ASSERT_EQ(reopened.tracks.size(), downloaded.tracks.size());
    for (size_t i = 0; i < downloaded.tracks.size(); ++i)
        EXPECT_EQ(reopened.tracks[i].name, downloaded.tracks[i].name);
}

TEST_F(GarminTexts, CaptureWhatGpsBabelReads)
{
    const char* target = std::getenv("MW_GPSBABEL_CAPTURE");
    if (!target)
        GTEST_SKIP() << "captures the fixtures from GPSBabel only when MW_GPSBABEL_CAPTURE names their folder";
    for (const UnitContents& contents : {unitHolding(uploadWaypoints(), false), unitHolding(uploadTracks(), true)}) {
        SCOPED_TRACE(contents.name);
        FakeGarminReceiver unit;
        testing::serve(unit, contents);
        unit.start();
        std::vector<std::string> args = contents.gpsbabel;
        for (const std::string& a :
            {std::string("-i"), std::string("garmin"), std::string("-f"), unit.path(), std::string("-o"),
                std::string("gpx"), std::string("-F"), std::string(target) + "/" + contents.name + ".gpx"})
            args.push_back(a);
        EXPECT_TRUE(testing::runGpsBabel(args));
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        EXPECT_TRUE(unit.scriptDone());
    }
}

// GPSBabel, served the same records by the same unit, reads the same names and comments. It reads
// the unit's bytes as ISO-8859-1, which differs from windows-1252 only in 0x80 to 0x9F: the '€' a
// unit keeps as 0x80 is a control character to it.
TEST_F(GarminTexts, DownloadsReadTheNamesGpsBabelReads)
{
    auto asGpsBabelReadsIt = [](const std::string& text) { return port::latin1ToUtf8(port::utf8ToWindows1252(text)); };
    const UnitContents waypoints = unitHolding(uploadWaypoints(), false);
    const std::vector<PeerPoint> theirs = peerWaypoints(peerFixture(waypoints.name + ".gpx"));
    const Layer ours = download(waypoints);
    ASSERT_EQ(theirs.size(), std::size(kMarks));
    ASSERT_EQ(ours.waypoints.size(), theirs.size());
    for (size_t i = 0; i < theirs.size(); ++i) {
        SCOPED_TRACE(i);
        const Waypoint& w = ours.waypoints[i];
        EXPECT_EQ(asGpsBabelReadsIt(w.name.str()), theirs[i].name);
        // GPSBabel fills an empty comment with the name.
        EXPECT_EQ(asGpsBabelReadsIt(w.cmt.empty() ? w.name.str() : w.cmt.str()), theirs[i].comment);
    }
    EXPECT_EQ(ours.waypoints[2].name.str(), "€ Bar");
    EXPECT_EQ(theirs[2].name, "\xC2\x80 Bar");

    const UnitContents tracks = unitHolding(uploadTracks(), true);
    const std::vector<PeerTrack> theirTracks = peerTracks(peerFixture(tracks.name + ".gpx"), "trk", "trkpt");
    const Layer ourTracks = download(tracks);
    ASSERT_EQ(theirTracks.size(), std::size(kTrackNames));
    ASSERT_EQ(ourTracks.tracks.size(), theirTracks.size());
    for (size_t i = 0; i < theirTracks.size(); ++i)
        EXPECT_EQ(asGpsBabelReadsIt(ourTracks.tracks[i].name), theirTracks[i].name) << i;
}

} // namespace
} // namespace terrakit
