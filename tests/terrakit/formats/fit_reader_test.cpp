#include "terrakit/formats/fit_reader.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/port/read_note.h"

#include "terrakit/core/log.h"
#include "terrakit/formats/fit_decoder.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/format_fixtures.h"

using namespace terrakit;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

// The fixtures are made by make_fit_fixtures.py beside them; START_TIME there.
constexpr int64_t kStart = 1000000000;

class FitReader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log"))); }
    void TearDown() override { closeLogFile(); }
    static std::string path(const std::string& name) { return (testing_support::kFitFixtures / name).string(); }
    TempDir dir_;
};

TEST(FitCrc, IsCrc16Arc)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(fitCrc(0, check, sizeof check), 0xBB3D);
    EXPECT_EQ(fitCrc(fitCrc(0, check, 4), check + 4, 5), 0xBB3D) << "continued in pieces";
}

TEST_F(FitReader, EdgesOfTheProtocol)
{
    struct Row {
        const char* file;
        int result;
        std::vector<int> counts; // points per track
    };
    const Row rows[] = {
        {"ten-records-14-byte-header.fit", kOk, {10}},
        {"ten-records-12-byte-header.fit", kOk, {10}},
        {"big-endian.fit", kOk, {10}},
        {"compressed-timestamps.fit", kOk, {3}},
        {"start-stop-all-start.fit", kOk, {3, 4}},
        {"no-positions.fit", kOk, {0}},
        {"no-heart-rate.fit", kOk, {3}},
        {"unknown-message-and-field.fit", kOk, {1}},
        {"repeated-fields.fit", kOk, {1}},
        {"cut-short.fit", kOk, {6}},
        {"bad-crc.fit", kFailed, {}},
        {"protocol-2.fit", kOk, {10}},
        {"developer-fields.fit", kOk, {5}},
        {"enhanced-altitude.fit", kOk, {4}},
        {"speeds.fit", kOk, {5}},
        {"device-relative-times.fit", kOk, {5}},
        {"camera-timestamp-correlation.fit", kOk, {3}},
        {"off-the-earth.fit", kOk, {2}},
        {"not-fit.fit", kFailed, {}},
    };
    for (const Row& row : rows) {
        Layer layer;
        ASSERT_EQ(ReadFitFile(path(row.file), layer), row.result) << row.file;
        if (row.result != kOk)
            continue;
        ASSERT_EQ(layer.numTracks(), static_cast<int>(row.counts.size())) << row.file;
        for (size_t i = 0; i < row.counts.size(); ++i) {
            EXPECT_EQ(layer.tracks[i].list.count(), row.counts[i]) << row.file << " track " << i;
            EXPECT_TRUE(layer.tracks[i].list.hasEle && layer.tracks[i].list.hasTime) << row.file;
        }
    }
}

TEST_F(FitReader, ValuesOfRecords)
{
    Layer ride, big;
    ASSERT_EQ(ReadFitFile(path("ten-records-14-byte-header.fit"), ride), kOk);
    ASSERT_EQ(ReadFitFile(path("big-endian.fit"), big), kOk);
    for (const Layer* layer : {&ride, &big}) {
        const PointList& list = layer->tracks[0].list;
        EXPECT_TRUE(list.hasHr && list.hasCad && list.hasPower && list.hasTemp);
        for (int i = 0; i < 10; ++i) {
            const TrackPoint& p = list.points[static_cast<size_t>(i)];
            EXPECT_NEAR(p.lat, 47.37 + 0.0002 * i, 1e-7) << i;
            EXPECT_NEAR(p.lon, 8.54 + 0.0003 * i, 1e-7) << i;
            EXPECT_EQ(p.ele, 410 + i) << i;
            EXPECT_EQ(p.time, kStart + 5 * i) << i;
            EXPECT_EQ(p.hr, 110 + i) << i;
            EXPECT_EQ(p.cad, 80 + i % 7) << i;
            EXPECT_EQ(p.power, 200 + i) << i;
            EXPECT_EQ(p.temp, 18) << i;
            EXPECT_GT(p.easting, 0) << i;
        }
    }

    Layer compressed;
    ASSERT_EQ(ReadFitFile(path("compressed-timestamps.fit"), compressed), kOk);
    const auto& points = compressed.tracks[0].list.points;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].time, kStart + 8);
    EXPECT_EQ(points[1].time, kStart + 37) << "offset 5 after a timestamp whose low bits are 8";
    EXPECT_EQ(points[2].time, kStart + 41);
    EXPECT_EQ(points[0].ele, 100) << "raw altitude 3000";
    EXPECT_EQ(points[1].ele, 0) << "raw altitude 2504: whole metres";
    EXPECT_EQ(points[2].ele, kNoElevation) << "the invalid altitude";
    EXPECT_EQ(points[2].power, kNoPower);
    EXPECT_EQ(points[2].temp, kNoTemperature);

    Layer noHr;
    ASSERT_EQ(ReadFitFile(path("no-heart-rate.fit"), noHr), kOk);
    EXPECT_FALSE(noHr.tracks[0].list.hasHr) << "heart rates 0 and 255 are none";
    EXPECT_FALSE(noHr.tracks[0].list.hasCad);
    EXPECT_FALSE(noHr.tracks[0].list.hasPower);
    EXPECT_FALSE(noHr.tracks[0].list.hasTemp);

    Layer unknown;
    ASSERT_EQ(ReadFitFile(path("unknown-message-and-field.fit"), unknown), kOk);
    const TrackPoint& u = unknown.tracks[0].list.points[0];
    EXPECT_EQ(u.ele, 100) << "the extra field before the altitude is skipped";
    EXPECT_EQ(u.hr, 130);
    EXPECT_EQ(u.power, 300);
}

// Files of newer devices: developer fields between the known ones' data, the 32-bit altitude,
// and times counted from the device's power-on before it learnt the time of day.
TEST_F(FitReader, FilesOfNewerDevices)
{
    Layer developer;
    ASSERT_EQ(ReadFitFile(path("developer-fields.fit"), developer), kOk);
    const auto& d = developer.tracks.at(0).list.points;
    ASSERT_EQ(d.size(), 5u);
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_NEAR(d[i].lat, 47.1 + 0.001 * double(i), 1e-7) << i << ": developer bytes skipped";
        EXPECT_EQ(d[i].ele, 100 + double(i)) << i;
        EXPECT_EQ(d[i].time, kStart + int64_t(i)) << i;
        EXPECT_EQ(d[i].power, 250) << i;
    }

    Layer enhanced;
    ASSERT_EQ(ReadFitFile(path("enhanced-altitude.fit"), enhanced), kOk);
    const auto& e = enhanced.tracks.at(0).list.points;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].ele, 1234);
    EXPECT_EQ(e[1].ele, 12000) << "above the 16-bit altitude's range";
    EXPECT_EQ(e[2].ele, 250) << "the 32-bit altitude wins over the 16-bit one";
    EXPECT_EQ(e[3].ele, kNoElevation);

    Layer relative;
    ASSERT_EQ(ReadFitFile(path("device-relative-times.fit"), relative), kOk);
    const auto& r = relative.tracks.at(0).list.points;
    ASSERT_EQ(r.size(), 5u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(r[i].time, kNoTime) << i << ": seconds from power-on are no time of day";
    EXPECT_EQ(r[3].time, kStart + 100);
    EXPECT_EQ(r[4].time, kStart + 105);
    EXPECT_TRUE(relative.tracks[0].list.hasTime);

    // A camera dates its power-on by a timestamp_correlation message after the records: second
    // 1,500 of its clock fell on kStart + 500, so its seconds 1,000, 1,005 and 1,010 are kStart on.
    Layer camera;
    ASSERT_EQ(ReadFitFile(path("camera-timestamp-correlation.fit"), camera), kOk);
    const auto& c = camera.tracks.at(0).list.points;
    ASSERT_EQ(c.size(), 3u);
    for (size_t i = 0; i < c.size(); ++i)
        EXPECT_EQ(c[i].time, kStart + 5 * int64_t(i)) << i;
    EXPECT_TRUE(camera.tracks[0].list.hasTime);
}

// Speeds in metres per second, from the 16-bit field or, where a newer device wrote only the
// 32-bit one, from that. GPSBabel (speeds.fit.gpsbabel.csv) agrees on the 32-bit speed within the
// 16-bit range and where both are given; it drops a 16-bit speed written beside an unset 32-bit
// one and cuts 70 m/s to 16 bits (4.46).
TEST_F(FitReader, SpeedsOfOldAndNewDevices)
{
    struct Row {
        const char* file;
        size_t point;
        bool has;
        float speed;
    };
    const Row rows[] = {
        {"speeds.fit", 0, true, 4.25f},
        {"speeds.fit", 1, true, 7.125f},
        {"speeds.fit", 2, true, 70.0f},
        {"speeds.fit", 3, true, 3.0f},
        {"speeds.fit", 4, false, 0.0f},
        {"enhanced-altitude.fit", 0, true, 5.5f},
        {"enhanced-altitude.fit", 1, false, 0.0f},
        {"enhanced-altitude.fit", 2, false, 0.0f},
        {"ten-records-14-byte-header.fit", 0, false, 0.0f},
    };
    for (const Row& row : rows) {
        Layer layer;
        ASSERT_EQ(ReadFitFile(path(row.file), layer), kOk) << row.file;
        const TrackPoint& p = layer.tracks.at(0).list.points.at(row.point);
        EXPECT_EQ(p.hasSpeed, row.has ? 1 : 0) << row.file << " " << row.point;
        EXPECT_FLOAT_EQ(p.speed, row.speed) << row.file << " " << row.point;
    }
}

// A speed read from FIT is kept when the track is saved as GPX and read back.
TEST_F(FitReader, SpeedsSurviveASaveAsGpx)
{
    Layer fit, again;
    ASSERT_EQ(ReadFitFile(path("speeds.fit"), fit), kOk);
    ASSERT_EQ(writeTrack_GPX(dir_.file("speeds.gpx"), fit), kOk);
    ASSERT_EQ(readTrack_GPX(dir_.file("speeds.gpx"), again), kOk);
    const auto& points = again.tracks.at(0).list.points;
    ASSERT_EQ(points.size(), 5u);
    EXPECT_FLOAT_EQ(points[2].speed, 70.0f);
    EXPECT_EQ(points[2].hasSpeed, 1);
    EXPECT_EQ(points[4].hasSpeed, 0);
}

// A file that cannot be read says why, in the log with the place and for the user in the read
// note; one read whole that holds no position is listed with one empty track, and says why it
// shows nothing.
TEST_F(FitReader, FilesThatShowNothingSayWhy)
{
    const std::string size = std::to_string(std::filesystem::file_size(path("bad-crc.fit")));
    const struct {
        std::string file;
        int result;
        std::string logged, note;
    } cases[] = {
        {path("bad-crc.fit"), kFailed, "ReadFitFile: Wrong check sum in '%s' at byte " + size,
            "The file is damaged: its check sum does not match its contents."},
        {path("unknown-base-type.fit"), kFailed, "ReadFitFile: Unable to decode '%s' at byte 127",
            "The file is damaged: it cannot be decoded from byte 127 on."},
        {path("not-fit.fit"), kFailed, "ReadFitFile: Not a FIT file: '%s' at byte 8",
            "The file is not a FIT file: its header lacks the \".FIT\" mark."},
        {path("heart-rate-without-positions.fit"), kOk, "ReadFitFile: no positions in '%s' (4 records)",
            "The file holds no positions: none of its 4 recorded points has one."},
        {dir_.file("missing.fit"), kFailed, "ReadFitFile: Unable to open '%s'", ""},
        {path("ten-records-14-byte-header.fit"), kOk, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        port::forgetReadNote();
        Layer layer;
        EXPECT_EQ(ReadFitFile(c.file, layer), c.result);
        EXPECT_EQ(port::lastReadNote(), c.note);
        if (c.result == kOk && !c.note.empty()) {
            ASSERT_EQ(layer.numTracks(), 1);
            EXPECT_EQ(layer.tracks[0].list.count(), 0);
        }
        suspendLogFile();
        const std::string log = readFile(dir_.file("Mapwright.log"));
        ASSERT_TRUE(resumeLogFile());
        if (c.logged.empty())
            continue;
        std::string line = c.logged;
        line.replace(line.find("%s"), 2, c.file);
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << log;
    }
}

// The decoder takes the file in chunks of any length with the same messages.
TEST(FitDecoderChunks, AnyChunkLengthGivesTheSameMessages)
{
    const std::string bytes = readFile((testing_support::kFitFixtures / "start-stop-all-start.fit").string());
    auto messages = [&](size_t chunk) {
        FitDecoder decoder;
        std::ostringstream seen;
        int result = kFitChunkUsed;
        for (size_t at = 0; at < bytes.size() && result != kFitEnd && result != kFitError; at += chunk) {
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.data() + at);
            const size_t length = std::min(chunk, bytes.size() - at);
            while ((result = decoder.decode(data, length)) == kFitMessage)
                seen << decoder.global() << ':' << int(decoder.structure()[0]) << ' ';
        }
        seen << "end " << result;
        return seen.str();
    };
    const std::string whole = messages(bytes.size());
    EXPECT_NE(whole.find("end 3"), std::string::npos) << whole;
    for (size_t chunk : {1, 2, 7, 8, 13}) {
        EXPECT_EQ(messages(chunk), whole) << chunk;
    }
}

// Every message of a fixture as global:first byte, decoded by a decoder set up by prepare.
std::string decodedMessages(
    const std::string& bytes, const std::function<void(FitDecoder&)>& prepare, uint16_t filledGlobal = 0xFFFF)
{
    FitDecoder decoder;
    prepare(decoder);
    std::ostringstream seen;
    int result = kFitChunkUsed;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    while ((result = decoder.decode(data, bytes.size())) == kFitMessage) {
        seen << decoder.global();
        if (filledGlobal == 0xFFFF || decoder.global() == filledGlobal)
            seen << ':' << int(decoder.structure()[0]) << ':' << int(decoder.structure()[4]);
        seen << ' ';
    }
    seen << "end " << result;
    return seen.str();
}

// A CRC left to the caller: the same messages, the end answered whatever the CRC, and the file's
// CRC checked on its own as the decoder checks it.
TEST(FitDecoderCrc, LeftToTheCallerGivesTheSameMessagesAndTheSameVerdict)
{
    struct Row {
        const char* file;
        bool crcMatches;
        const char* uncheckedEnd; // the last result of the decoder that leaves the CRC
    };
    const Row rows[] = {
        {"ten-records-14-byte-header.fit", true, "end 3"}, {"ten-records-12-byte-header.fit", true, "end 3"},
        {"big-endian.fit", true, "end 3"}, {"start-stop-all-start.fit", true, "end 3"}, {"bad-crc.fit", false, "end 3"},
        {"cut-short.fit", false, "end 0"},
        {"not-fit.fit", true, "end 5"}, // a right CRC; the signature is not the CRC's business
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string bytes = readFile((testing_support::kFitFixtures / row.file).string());
        EXPECT_EQ(fitFileCrcMatches(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), row.crcMatches);
        const std::string checked = decodedMessages(bytes, [](FitDecoder&) {});
        const std::string unchecked = decodedMessages(bytes, [](FitDecoder& d) { d.leaveCrcToCaller(); });
        EXPECT_EQ(unchecked.substr(0, unchecked.rfind("end ")), checked.substr(0, checked.rfind("end ")));
        EXPECT_TRUE(unchecked.ends_with(row.uncheckedEnd)) << unchecked;
    }
    EXPECT_FALSE(fitFileCrcMatches(nullptr, 0));
}

// A counting decoder reports every message a full one does, and fills those it is asked to.
TEST(FitDecoderCrc, FillingOnlyOneMessageKeepsEveryMessage)
{
    for (const char* file : {"start-stop-all-start.fit", "compressed-timestamps.fit", "big-endian.fit"}) {
        SCOPED_TRACE(file);
        const std::string bytes = readFile((testing_support::kFitFixtures / file).string());
        const uint16_t event = 21;
        EXPECT_EQ(decodedMessages(
                      bytes, [&](FitDecoder& d) { d.fillOnly(event); }, event),
            decodedMessages(
                bytes, [](FitDecoder&) {}, event));
    }
}

// A FIT file of record messages with time and position only, as the reader's large-file path
// sees it (several threads work out the positions of a long track).
std::string recordsOnlyFit(int records)
{
    std::string data("\x40\x00\x00\x14\x00\x03\xFD\x04\x86\x00\x04\x85\x01\x04\x85", 15);
    auto put32 = [](std::string& out, uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            out += static_cast<char>((v >> shift) & 0xFF);
    };
    for (int i = 0; i < records; ++i) {
        data += '\x00';
        put32(data, static_cast<uint32_t>(kStart - 631065600 + i));
        put32(data, static_cast<uint32_t>(static_cast<int32_t>((-33.0 + 1e-5 * i) * 2147483648.0 / 180)));
        put32(data, static_cast<uint32_t>(static_cast<int32_t>((151.0 + 2e-5 * i) * 2147483648.0 / 180)));
    }
    std::string file("\x0E\x10\x54\x08", 4);
    put32(file, static_cast<uint32_t>(data.size()));
    file += ".FIT";
    const uint16_t headerCrc = fitCrc(0, reinterpret_cast<const uint8_t*>(file.data()), 12);
    file += static_cast<char>(headerCrc & 0xFF);
    file += static_cast<char>(headerCrc >> 8);
    file += data;
    const uint16_t crc = fitCrc(0, reinterpret_cast<const uint8_t*>(file.data()), file.size());
    file += static_cast<char>(crc & 0xFF);
    file += static_cast<char>(crc >> 8);
    return file;
}

TEST_F(FitReader, LongTracksGetThePositionsOfOnePass)
{
    constexpr int kRecords = 1'100'003;
    std::string bytes = recordsOnlyFit(kRecords);
    Layer layer;
    ASSERT_EQ(readFitBytes(bytes, "long.fit", layer), kOk);
    ASSERT_EQ(layer.numTracks(), 1);
    const std::vector<TrackPoint>& points = layer.tracks[0].list.points;
    ASSERT_EQ(points.size(), static_cast<size_t>(kRecords));
    size_t wrong = 0;
    for (size_t i = 0; i < points.size(); i += 97) {
        TrackPoint single = points[i];
        setUtmFromLatLon(single);
        wrong += single.easting != points[i].easting || single.northing != points[i].northing ||
            single.zone != points[i].zone || points[i].time != kStart + static_cast<int64_t>(i);
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(points.back().time, kStart + kRecords - 1);

    bytes[bytes.size() / 2] ^= 0x01; // a wrong CRC, found beside the decoding
    Layer damaged;
    EXPECT_EQ(readFitBytes(bytes, "long.fit", damaged), kFailed);
}

// A long FIT file whose walk has something at every turn: records with compressed timestamps,
// records without a position, a record definition that changes halfway, and stop-all/start
// pairs (each starting a track) close to every multiple of 32768 records. Keeps what a reader
// should make of it and where each record ends.
struct EventfulFit {
    struct Point {
        int64_t time;
        int32_t lat;
        uint8_t hr;
    };
    std::string bytes;
    std::vector<std::vector<Point>> tracks{{}};
    std::vector<size_t> recordEnds; // offset in bytes just after each record message
    std::vector<int> trackStarts;   // records that a stop-all/start pair comes before
};

EventfulFit eventfulFit(int records)
{
    EventfulFit fit;
    std::string data;
    auto put32 = [](std::string& out, uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            out += static_cast<char>((v >> shift) & 0xFF);
    };
    // Local 0: timestamp, latitude, longitude, heart rate. Local 1: the same without timestamp,
    // for compressed headers. Local 2: events (timestamp, event, event type).
    const std::string timed("\x40\x00\x00\x14\x00\x04\xFD\x04\x86\x00\x04\x85\x01\x04\x85\x03\x01\x02", 18);
    data += timed;
    data += std::string("\x41\x00\x00\x14\x00\x03\x00\x04\x85\x01\x04\x85\x03\x01\x02", 15);
    data += std::string("\x42\x00\x00\x15\x00\x03\xFD\x04\x86\x00\x01\x00\x01\x01\x00", 15);
    fit.trackStarts = {32767, 32768, 65536, 100000, 131071, 131072};
    const uint32_t base = static_cast<uint32_t>(kStart - 631065600);
    for (int i = 0; i < records; ++i) {
        const uint32_t time = base + static_cast<uint32_t>(i);
        if (std::find(fit.trackStarts.begin(), fit.trackStarts.end(), i) != fit.trackStarts.end()) {
            for (char type : {'\x04', '\x00'}) {
                data += '\x02';
                put32(data, time);
                data += '\x00';
                data += type;
            }
            fit.tracks.emplace_back();
        }
        if (i == 98309) // the same local type, now with the heart rate before the position
            data += std::string("\x40\x00\x00\x14\x00\x04\xFD\x04\x86\x03\x01\x02\x00\x04\x85\x01\x04\x85", 18);
        const bool compressed = i % 7 == 3;
        const bool placed = i % 1000 != 999;
        const int32_t lat =
            placed ? static_cast<int32_t>((40.0 + 1e-5 * (i % 90000)) * 2147483648.0 / 180) : 0x7FFFFFFF;
        const auto lon = static_cast<int32_t>((7.0 + 1e-5 * (i % 70000)) * 2147483648.0 / 180);
        const auto hr = static_cast<uint8_t>(60 + i % 120);
        if (compressed) {
            data += static_cast<char>(0xA0 | (time & 0x1F));
        } else {
            data += '\x00';
            if (i < 98309)
                put32(data, time);
        }
        if (!compressed && i >= 98309) {
            put32(data, time);
            data += static_cast<char>(hr);
            put32(data, static_cast<uint32_t>(lat));
            put32(data, static_cast<uint32_t>(lon));
        } else {
            put32(data, static_cast<uint32_t>(lat));
            put32(data, static_cast<uint32_t>(lon));
            data += static_cast<char>(hr);
        }
        fit.recordEnds.push_back(14 + data.size());
        if (placed)
            fit.tracks.back().push_back({kStart + i, lat, hr});
    }
    fit.bytes = std::string("\x0E\x10\x54\x08", 4);
    put32(fit.bytes, static_cast<uint32_t>(data.size()));
    fit.bytes += ".FIT";
    const uint16_t headerCrc = fitCrc(0, reinterpret_cast<const uint8_t*>(fit.bytes.data()), 12);
    fit.bytes += static_cast<char>(headerCrc & 0xFF);
    fit.bytes += static_cast<char>(headerCrc >> 8);
    fit.bytes += data;
    const uint16_t crc = fitCrc(0, reinterpret_cast<const uint8_t*>(fit.bytes.data()), fit.bytes.size());
    fit.bytes += static_cast<char>(crc & 0xFF);
    fit.bytes += static_cast<char>(crc >> 8);
    return fit;
}

// Records are read in pieces on several threads; every point lands where one walk from the start
// would put it, whole or cut short.
TEST_F(FitReader, LongEventfulFilesReadAsOneWalk)
{
    constexpr int kRecords = 200'003;
    const EventfulFit fit = eventfulFit(kRecords);
    struct Row {
        const char* name;
        size_t length;
        int records; // record messages wholly inside the bytes
    };
    const Row rows[] = {
        {"whole", fit.bytes.size(), kRecords},
        {"cut short inside a record", fit.recordEnds[150'000] - 3, 150'000},
        {"cut short after the event of a new track", fit.recordEnds[131'070] + 12, 131'071},
    };
    for (const Row& row : rows) {
        Layer layer;
        ASSERT_EQ(readFitBytes(std::string_view(fit.bytes).substr(0, row.length), "eventful.fit", layer), kOk)
            << row.name;
        EXPECT_EQ(layer.stats.numPoints, row.records) << row.name;
        const auto started = std::count_if(
            fit.trackStarts.begin(), fit.trackStarts.end(), [&](int start) { return start < row.records; });
        ASSERT_EQ(layer.numTracks(), 1 + started) << row.name;
        size_t tracks = 0, wrong = 0;
        for (const std::vector<EventfulFit::Point>& expected : fit.tracks) {
            if (tracks == static_cast<size_t>(layer.numTracks()))
                break;
            const std::vector<TrackPoint>& points = layer.tracks[tracks++].list.points;
            size_t kept = 0;
            while (kept < expected.size() && expected[kept].time - kStart < row.records)
                ++kept;
            EXPECT_EQ(points.size(), kept) << row.name << ", track " << tracks - 1;
            for (size_t i = 0; i < std::min(kept, points.size()); ++i) {
                const TrackPoint& p = points[i];
                TrackPoint single = p;
                setUtmFromLatLon(single);
                wrong += p.time != expected[i].time || p.lat != expected[i].lat * (180.0 / 2147483648.0) ||
                    p.hr != expected[i].hr || single.easting != p.easting || single.northing != p.northing;
            }
        }
        EXPECT_EQ(wrong, 0u) << row.name;
        for (const Track& track : layer.tracks)
            EXPECT_EQ(track.list.hasHr, track.list.points.empty() ? 0 : 1) << row.name;
    }
}

struct BabelPoint {
    double lat = 0, lon = 0;
    std::string ele, temp, hr, cad, power;
    int64_t time = 0;
};

// GPSBabel's reading kept beside each fixture (unicsv): exit status and points.
bool readBabelCsv(const std::string& path, int& status, std::vector<BabelPoint>& points)
{
    std::istringstream in(readFile(path));
    std::string line;
    if (!std::getline(in, line) || line.rfind("exit ", 0) != 0)
        return false;
    status = std::stoi(line.substr(5));
    std::vector<std::string> header;
    if (!std::getline(in, line))
        return true;
    for (std::istringstream cells(line); std::getline(cells, line, ',');)
        header.push_back(line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        for (std::istringstream row(line); std::getline(row, line, ',');)
            cells.push_back(line);
        BabelPoint p;
        std::string date, clock;
        for (size_t i = 0; i < header.size() && i < cells.size(); ++i) {
            const std::string& h = header[i];
            if (h == "Latitude")
                p.lat = std::stod(cells[i]);
            else if (h == "Longitude")
                p.lon = std::stod(cells[i]);
            else if (h == "Altitude")
                p.ele = cells[i];
            else if (h == "Temperature")
                p.temp = cells[i];
            else if (h == "Heartrate")
                p.hr = cells[i];
            else if (h == "Cadence")
                p.cad = cells[i];
            else if (h == "Power")
                p.power = cells[i];
            else if (h == "Date")
                date = cells[i];
            else if (h == "Time")
                clock = cells[i];
        }
        float fraction = 0;
        p.time = parseIsoTime(
            date.substr(0, 4) + "-" + date.substr(5, 2) + "-" + date.substr(8, 2) + "T" + clock + "Z", fraction);
        points.push_back(p);
    }
    return true;
}

// Where GPSBabel reads a fixture, it reads the same points with the same values. It refuses a
// file cut short (we keep its points), reads compressed timestamps otherwise, and takes times
// counted from the device's power-on as counted from the file's creation (we give them no time:
// that guess makes the track run backwards), also where a timestamp_correlation message dates the
// power-on (we take that date).
TEST_F(FitReader, AnotherProgramReadsTheSamePoints)
{
    for (const auto& entry : std::filesystem::directory_iterator(testing_support::kFitFixtures)) {
        if (entry.path().extension() != ".fit")
            continue;
        const std::string name = entry.path().filename().string();
        int status = -1;
        std::vector<BabelPoint> babel;
        ASSERT_TRUE(readBabelCsv(entry.path().string() + ".gpsbabel.csv", status, babel)) << name;
        // GPSBabel folds a latitude of 100 N over the pole to 80 S; we leave the point out.
        if (name == "off-the-earth.fit")
            babel.erase(babel.begin() + 1);
        Layer layer;
        const int result = ReadFitFile(entry.path().string(), layer);
        // GPSBabel reads a field of a base type the protocol does not have as 0; we refuse it.
        if (name == "unknown-base-type.fit") {
            EXPECT_EQ(result, kFailed);
            continue;
        }
        if (status != 0) {
            EXPECT_TRUE(result == kFailed || name == "cut-short.fit") << name;
            continue;
        }
        ASSERT_EQ(result, kOk) << name;
        std::vector<TrackPoint> ours;
        for (const Track& track : layer.tracks)
            ours.insert(ours.end(), track.list.points.begin(), track.list.points.end());
        ASSERT_EQ(ours.size(), babel.size()) << name;
        for (size_t i = 0; i < ours.size(); ++i) {
            const TrackPoint& p = ours[i];
            const BabelPoint& b = babel[i];
            EXPECT_NEAR(p.lat, b.lat, 1e-6) << name << " " << i;
            EXPECT_NEAR(p.lon, b.lon, 1e-6) << name << " " << i;
            // GPSBabel adds a compressed header's offset to the last timestamp as it stands, where
            // the protocol adds the offset's distance from the last timestamp's low five bits.
            if (name == "device-relative-times.fit" && i < 3) {
                EXPECT_EQ(p.time, kNoTime) << name << " " << i;
            } else if (name == "camera-timestamp-correlation.fit") {
                // The power-on is dated 1,000 s before the file's creation.
                EXPECT_EQ(p.time, b.time - 1000) << name << " " << i;
            } else if (name != "compressed-timestamps.fit") {
                EXPECT_EQ(p.time, b.time) << name << " " << i;
            }
            if (b.ele.empty()) {
                EXPECT_EQ(p.ele, kNoElevation) << name << " " << i;
            } else {
                EXPECT_NEAR(p.ele, std::stod(b.ele), 1.0) << name << " " << i << ": whole metres here";
            }
            EXPECT_EQ(hasHeartRate(p) ? std::to_string(p.hr) : "", b.hr) << name << " " << i;
            EXPECT_EQ(hasCadence(p) ? std::to_string(p.cad) : "", b.cad) << name << " " << i;
            EXPECT_EQ(hasPower(p) ? std::to_string(p.power) + ".0" : "", b.power) << name << " " << i;
            EXPECT_EQ(hasTemperature(p) ? std::to_string(int(p.temp)) + ".000" : "", b.temp) << name << " " << i;
        }
    }
}

// ride-with-sensors.fit is GPSBabel's FIT of ride-with-sensors.gpx (see MADE_WITH.txt).
TEST_F(FitReader, FileOfAnotherProgramReadsLikeItsSource)
{
    Layer gpx, fit;
    ASSERT_EQ(readTrack_GPX((testing_support::kOutsideFixtures / "ride-with-sensors.gpx").string(), gpx), kOk);
    ASSERT_EQ(ReadFitFile((testing_support::kOutsideFixtures / "ride-with-sensors.fit").string(), fit), kOk);
    std::vector<TrackPoint> points;
    for (const Track& track : fit.tracks)
        points.insert(points.end(), track.list.points.begin(), track.list.points.end());
    const PointList& source = gpx.tracks[0].list;
    ASSERT_EQ(points.size(), source.points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].lat, source.points[i].lat, 1e-6) << i;
        EXPECT_NEAR(points[i].lon, source.points[i].lon, 1e-6) << i;
        EXPECT_NEAR(points[i].ele, source.points[i].ele, 1.0) << i;
        EXPECT_EQ(points[i].time, source.points[i].time) << i;
        EXPECT_FALSE(hasHeartRate(points[i]) || hasCadence(points[i])) << i << ": GPSBabel writes neither";
    }
}

} // namespace
