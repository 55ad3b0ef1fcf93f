#include "terrakit/formats/fit_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <optional>
#include <span>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/port/numbers.h"
#include "platform/port/read_note.h"

#include "terrakit/core/log.h"
#include "terrakit/core/side_by_side.h"
#include "terrakit/formats/fit_decoder.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr const char* kFitReaderName = "ReadFitFile";
constexpr uint16_t kFitRecordMessage = 20;
constexpr uint16_t kFitEventMessage = 21;
constexpr uint16_t kFitTimestampCorrelationMessage = 162;
constexpr uint8_t kFitEventStart = 0;
constexpr uint8_t kFitEventStopAll = 4;
constexpr int32_t kFitNoLatitude = 0x7FFFFFFF;
constexpr double kDegreesPerSemicircle = 180.0 / 2147483648.0;
constexpr uint16_t kFitNoAltitude = 0xFFFF;
constexpr uint32_t kFitNoEnhancedAltitude = 0xFFFFFFFFu;
constexpr uint16_t kFitNoSpeed = 0xFFFF;
constexpr uint32_t kFitNoEnhancedSpeed = 0xFFFFFFFFu;
// Speeds are stored in millimetres per second.
constexpr double kFitSpeedScale = 1000.0;
constexpr uint32_t kFitRecordWithoutTimestamp = 0xFFFFFFFFu;
// Timestamps below this count seconds from the device's power-on, not from the FIT epoch: they
// give a time of day only where a timestamp_correlation message dates the power-on.
constexpr uint32_t kFitFirstAbsoluteTimestamp = 0x10000000u;
constexpr uint32_t kFitNoSystemTimestamp = 0xFFFFFFFFu;
// Altitudes are stored as (metres + 500) x 5; a 16-bit altitude above this is taken as none.
constexpr int64_t kFitHighestAltitude = 9000;
// Beside the decoder's results: the file decoded to its end, but its CRC does not match.
constexpr int kFitWrongCrc = -2;

// Offsets of the fields the reader uses in the structures of the record and event messages.
struct FitRecordLayout {
    int timestamp, lat, lon, altitude, enhancedAltitude, power, hr, cad, temp, speed, enhancedSpeed;
};

template <typename T>
T fitFieldValue(const uint8_t* structure, int offset)
{
    T value;
    std::memcpy(&value, structure + offset, sizeof value);
    return value;
}

Track& startFitTrack(Layer& layer)
{
    Track& track = appendItem(layer.tracks);
    initTrack(track);
    track.list.hasEle = 1;
    track.list.hasTime = 1;
    return track;
}

// The sensors a piece of the fill found in one track, gathered apart so that pieces on several
// threads never write the same list.
struct FitSensorsSeen {
    bool temp = false, cad = false, hr = false, power = false, time = false;
};

// Whole metres; the 32-bit altitude of newer devices wins over the 16-bit one when it is there.
double fitElevation(const uint8_t* s, const FitRecordLayout& at)
{
    const uint32_t enhanced = fitFieldValue<uint32_t>(s, at.enhancedAltitude);
    if (enhanced != kFitNoEnhancedAltitude)
        return static_cast<double>(int64_t(enhanced / 5) - 500);
    const uint16_t altitude = fitFieldValue<uint16_t>(s, at.altitude);
    const int64_t elevation = altitude / 5 - 500;
    return altitude == kFitNoAltitude || elevation > kFitHighestAltitude ? kNoElevation : double(elevation);
}

// The recorded speed: the 16-bit one, or where a newer device left it out, the 32-bit one.
void setFitSpeed(const uint8_t* s, const FitRecordLayout& at, TrackPoint& p)
{
    const uint16_t speed = fitFieldValue<uint16_t>(s, at.speed);
    const uint32_t enhanced = fitFieldValue<uint32_t>(s, at.enhancedSpeed);
    if (speed != kFitNoSpeed)
        p.speed = static_cast<float>(speed / kFitSpeedScale);
    else if (enhanced != kFitNoEnhancedSpeed)
        p.speed = static_cast<float>(enhanced / kFitSpeedScale);
    else
        return;
    p.hasSpeed = 1;
}

// powerOn: the FIT time of the device's power-on, when the file dates it.
int64_t fitTime(const uint8_t* s, const FitRecordLayout& at, std::optional<int64_t> powerOn)
{
    const uint32_t timestamp = fitFieldValue<uint32_t>(s, at.timestamp);
    if (timestamp == kFitRecordWithoutTimestamp)
        return kNoTime;
    if (timestamp >= kFitFirstAbsoluteTimestamp)
        return int64_t(timestamp) + kGarminEpoch;
    // A correlation that dates the power-on before the FIT epoch gives no time a device can hold.
    const int64_t dated = powerOn ? *powerOn + timestamp : -1;
    return dated >= 0 ? dated + kGarminEpoch : kNoTime;
}

// The FIT time of the power-on that a timestamp_correlation message gives: the time of day it
// names less the seconds the device's clock had counted then; nullopt when either is unset.
std::optional<int64_t> fitPowerOn(const uint8_t* s)
{
    static const FitMessageDef& def = *findFitDefinition(kFitTimestampCorrelationMessage);
    static const int timeOfDay = fitFieldOffset(def, 253), deviceClock = fitFieldOffset(def, 1);
    const uint32_t time = fitFieldValue<uint32_t>(s, timeOfDay);
    const uint32_t system = fitFieldValue<uint32_t>(s, deviceClock);
    if (time == kFitRecordWithoutTimestamp || time < kFitFirstAbsoluteTimestamp || system == kFitNoSystemTimestamp)
        return std::nullopt;
    return int64_t(time) - int64_t(system);
}

// blank: a point with no samples. The point is put together in its slot, which spares a copy of
// each fresh point.
void setRecordPoint(const uint8_t* s, const FitRecordLayout& at, std::optional<int64_t> powerOn,
    const TrackPoint& blank, TrackPoint& p, FitSensorsSeen& seen)
{
    p = blank;
    p.lat = fitFieldValue<int32_t>(s, at.lat) * kDegreesPerSemicircle;
    p.lon = fitFieldValue<int32_t>(s, at.lon) * kDegreesPerSemicircle;
    p.ele = fitElevation(s, at);
    p.time = fitTime(s, at, powerOn);
    setFitSpeed(s, at, p);
    p.hr = s[at.hr];
    p.cad = s[at.cad];
    const auto temperature = static_cast<int8_t>(s[at.temp]);
    p.temp = temperature == 127 ? kNoTemperature : temperature;
    p.power = fitFieldValue<int16_t>(s, at.power);
    seen.temp |= temperature != 127;
    seen.cad |= p.cad != kNoCadence;
    seen.hr |= hasHeartRate(p);
    seen.power |= p.power != kNoPower;
    seen.time |= p.time != kNoTime;
}

bool hasFitPosition(const uint8_t* s, const FitRecordLayout& at)
{
    return fitFieldValue<int32_t>(s, at.lat) != kFitNoLatitude;
}

// Where a piece of the walk starts: the decoder just before its first message, the track and
// the point its first record fills, and the event before it.
struct FitPieceStart {
    FitDecoder decoder;
    size_t track = 0;
    size_t point = 0;
    uint8_t previousEvent = 0;
};

// Walks the messages from a piece's start: record(structure) for each record message,
// newTrack() where a start follows a stop-all event and correlation(structure) for each
// timestamp_correlation message, until records record messages have been walked (0: to the
// end). The decoder's last result.
template <typename Record, typename NewTrack, typename Correlation>
int walkFitMessages(FitPieceStart& from, std::string_view bytes, size_t records, Record&& record, NewTrack&& newTrack,
    Correlation&& correlation)
{
    static const int eventType = fitFieldOffset(*findFitDefinition(kFitEventMessage), 1);
    FitDecoder& decoder = from.decoder;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int result = kFitChunkUsed;
    size_t walked = 0;
    while ((result = decoder.decode(data, bytes.size())) == kFitMessage) {
        if (decoder.global() == kFitRecordMessage) {
            record(decoder.structure());
            if (++walked == records)
                break;
        } else if (decoder.global() == kFitEventMessage) {
            const uint8_t type = decoder.structure()[eventType];
            if (type == kFitEventStart && from.previousEvent == kFitEventStopAll)
                newTrack();
            from.previousEvent = type;
        } else if (decoder.global() == kFitTimestampCorrelationMessage) {
            correlation(decoder.structure());
        }
    }
    return result;
}

// Record messages per piece of the fill: a few dozen pieces per million records, so that the
// threads finish close together.
constexpr size_t kFitPieceRecords = 32768;

// What the first pass learns: the points of each track, the starts of the pieces of the fill and
// the decoder's last result and place, which the fill, walking the same bytes the same way, would
// come to as well.
struct FitLayout {
    std::vector<size_t> points{0};
    std::vector<FitPieceStart> pieces;
    int32_t records = 0;
    int result = kFitChunkUsed;
    uint64_t stoppedAt = 0;
    // The device's power-on as the file's first timestamp_correlation dates it, wherever it
    // stands: a camera may write it only once it has learnt the time.
    std::optional<int64_t> powerOn;
};

FitLayout layOutFit(std::string_view bytes, const FitRecordLayout& at)
{
    FitLayout layout;
    FitPieceStart walker;
    walker.decoder.leaveCrcToCaller();
    layout.pieces.push_back(walker);
    layout.result = walkFitMessages(
        walker, bytes, 0,
        [&](const uint8_t* structure) {
            if (hasFitPosition(structure, at)) {
                noteReaderAllocation();
                ++layout.points.back();
            }
            if (++layout.records % kFitPieceRecords == 0) {
                walker.track = layout.points.size() - 1;
                walker.point = layout.points.back();
                layout.pieces.push_back(walker);
            }
        },
        [&] { layout.points.push_back(0); },
        [&](const uint8_t* structure) {
            if (!layout.powerOn)
                layout.powerOn = fitPowerOn(structure);
        });
    layout.stoppedAt = walker.decoder.consumed();
    return layout;
}

// The points of every track, taken for the change once before the pieces fill them side by side:
// taking a track's points for a change counts the change, which pieces on several threads must
// not do at once.
using FitTrackPoints = std::vector<std::span<TrackPoint>>;

FitTrackPoints takeFitTrackPoints(Layer& layer)
{
    FitTrackPoints taken;
    taken.reserve(layer.tracks.size());
    for (Track& track : layer.tracks)
        taken.emplace_back(track.list.points.edit());
    return taken;
}

// Fills the points of one piece into the slots the first pass counted for them, then works out
// their UTM positions (batches give the values of one point at a time, so pieces may start
// anywhere). seen has an entry for each track the piece reaches, from its first.
void fillFitPiece(FitPieceStart from, std::string_view bytes, const FitRecordLayout& at, std::optional<int64_t> powerOn,
    const FitTrackPoints& tracks, std::vector<FitSensorsSeen>& seen)
{
    const size_t firstTrack = from.track;
    const TrackPoint blank = noSamplePoint();
    size_t track = from.track;
    size_t first = from.point;
    size_t next = from.point;
    auto finishTrackPart = [&] { setUtmPositions(tracks[track].data() + first, next - first); };
    walkFitMessages(
        from, bytes, kFitPieceRecords,
        [&](const uint8_t* structure) {
            const std::span<TrackPoint> points = tracks[track];
            if (hasFitPosition(structure, at) && next < points.size())
                setRecordPoint(structure, at, powerOn, blank, points[next++], seen[track - firstTrack]);
        },
        [&] {
            finishTrackPart();
            if (track + 1 < tracks.size() && track + 1 - firstTrack < seen.size())
                ++track;
            first = next = 0;
        },
        [](const uint8_t*) {});
    finishTrackPart();
}

// Runs fill(piece) for every piece, on this thread and, for a long file, helper threads that
// take the next piece as they finish one.
template <typename Fill>
void fillFitPieces(size_t pieces, Fill&& fill)
{
    std::atomic<size_t> nextPiece{0};
    auto work = [&] {
        for (size_t piece; (piece = nextPiece.fetch_add(1)) < pieces;)
            fill(piece);
    };
    if (pieces > 0)
        runSideBySide(std::min(pieces, sideBySideThreads()) - 1, work);
}

// Has the kernel supply the fresh pages of the tracks' points (clearing new memory is much of
// the cost of filling it) in parts side by side, before anything is written to them.
void populateFitPoints(const Layer& layer)
{
    constexpr uintptr_t kPage = 4096;
    constexpr uintptr_t kPartBytes = 4u << 20;
    std::vector<std::pair<uintptr_t, uintptr_t>> parts;
    for (const Track& track : layer.tracks) {
        const auto start = reinterpret_cast<uintptr_t>(track.list.points.data());
        const uintptr_t end = start + track.list.points.capacity() * sizeof(TrackPoint);
        for (uintptr_t from = (start + kPage - 1) & ~(kPage - 1); from + kPage <= end; from += kPartBytes)
            parts.emplace_back(from, std::min(from + kPartBytes, end & ~(kPage - 1)));
    }
    if (parts.size() < 2)
        return;
    // The call fills in page tables only; a kernel without it answers an error and the pages
    // come as the points are written.
    fillFitPieces(parts.size(), [&](size_t part) {
        ::madvise(
            reinterpret_cast<void*>(parts[part].first), parts[part].second - parts[part].first, MADV_POPULATE_WRITE);
    });
}

// Two passes over the same bytes: the first counts the points of each track and notes where
// pieces of the second start, so that each track is sized once by its own count and the pieces
// fill their points side by side. Neither pass checks the CRC: it needs nothing the decoding
// finds, so a thread of its own works it out meanwhile.
int decodeFitLayer(std::string_view bytes, const std::string& path, Layer& layer, uint64_t& stoppedAt)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::future<bool> crcMatches = std::async(std::launch::async | std::launch::deferred,
        [data, size = bytes.size()] { return fitFileCrcMatches(data, size); });

    const FitMessageDef& record = *findFitDefinition(kFitRecordMessage);
    const FitRecordLayout at{fitFieldOffset(record, 253), fitFieldOffset(record, 0), fitFieldOffset(record, 1),
        fitFieldOffset(record, 2), fitFieldOffset(record, 78), fitFieldOffset(record, 7), fitFieldOffset(record, 3),
        fitFieldOffset(record, 4), fitFieldOffset(record, 13), fitFieldOffset(record, 6), fitFieldOffset(record, 73)};

    const FitLayout layout = layOutFit(bytes, at);
    stoppedAt = layout.stoppedAt;

    initLayer(layer);
    layer.path = path;
    layer.tracks.reserve(layout.points.size());
    for (size_t count : layout.points)
        reservePoints(startFitTrack(layer).list, count);
    populateFitPoints(layer);
    // Sizing a list writes all its points once; the lists are sized side by side.
    fillFitPieces(layer.tracks.size(), [&](size_t t) { layer.tracks[t].list.points.resize(layout.points[t]); });

    // A piece reaches from its own first track to the next piece's: a file of many short tracks
    // costs an entry a track and a piece, not one for every pair.
    const size_t pieces = layout.pieces.size();
    std::vector<std::vector<FitSensorsSeen>> seen(pieces);
    for (size_t piece = 0; piece < pieces; ++piece) {
        const size_t last = piece + 1 < pieces ? layout.pieces[piece + 1].track : layer.tracks.size() - 1;
        seen[piece].resize(last - layout.pieces[piece].track + 1);
    }
    const FitTrackPoints tracks = takeFitTrackPoints(layer);
    fillFitPieces(pieces,
        [&](size_t piece) { fillFitPiece(layout.pieces[piece], bytes, at, layout.powerOn, tracks, seen[piece]); });
    std::vector<char> timed(layer.tracks.size(), 0);
    for (size_t piece = 0; piece < pieces; ++piece) {
        for (size_t k = 0; k < seen[piece].size(); ++k) {
            PointList& list = layer.tracks[layout.pieces[piece].track + k].list;
            list.hasTemp |= seen[piece][k].temp;
            list.hasCad |= seen[piece][k].cad;
            list.hasHr |= seen[piece][k].hr;
            list.hasPower |= seen[piece][k].power;
            timed[layout.pieces[piece].track + k] |= seen[piece][k].time;
        }
    }
    // Points of a device that never learnt the time of day, nor dated its power-on, have none.
    for (size_t t = 0; t < layer.tracks.size(); ++t)
        if (!timed[t] && !layer.tracks[t].list.points.empty())
            layer.tracks[t].list.hasTime = 0;
    layer.stats.numPoints = layout.records;
    dropOffEarthPositions(kFitReaderName, path, layer);
    int result = layout.result;
    if (!crcMatches.get() && result == kFitEnd)
        result = kFitWrongCrc;
    return result;
}

bool fitLayerHasPoints(const Layer& layer)
{
    for (const Track& track : layer.tracks)
        if (!track.list.points.empty())
            return true;
    return false;
}

// A file read whole that has no point to show (a wrist heart-rate recording, a device's settings)
// is listed, with one empty track; the user is told why it shows nothing.
void noteFitWithoutPositions(const std::string& path, const Layer& layer)
{
    if (fitLayerHasPoints(layer))
        return;
    const int32_t records = layer.stats.numPoints;
    logPrintf("%s: no positions in '%s' (%d records)\n", kFitReaderName, path.c_str(), records);
    port::noteRead(records > 0
            ? port::cformat("The file holds no positions: none of its %d recorded points has one.", records)
            : std::string("The file holds no recorded points."));
}

// Why the file cannot be read, in the log (with the place) and for the user.
int refuseFit(int result, const std::string& path, std::string_view bytes, uint64_t stoppedAt)
{
    switch (result) {
    case kFitUnsupported: {
        const int major = bytes.size() > 1 ? static_cast<uint8_t>(bytes[1]) >> 4 : 0;
        logReadStop(kFitReaderName, "Unsupported protocol version in", path, ReadPlace{1, {}});
        port::noteRead(
            port::cformat("The file is written in version %d of the FIT protocol, which is not read here.", major));
        break;
    }
    case kFitNotFit:
        logReadStop(kFitReaderName, "Not a FIT file:", path, ReadPlace{8, {}});
        port::noteRead("The file is not a FIT file: its header lacks the \".FIT\" mark.");
        break;
    case kFitWrongCrc:
        logReadStop(kFitReaderName, "Wrong check sum in", path, ReadPlace{bytes.size(), {}});
        port::noteRead("The file is damaged: its check sum does not match its contents.");
        break;
    default:
        logReadStop(kFitReaderName, "Unable to decode", path, ReadPlace{stoppedAt, {}});
        port::noteRead(port::cformat("The file is damaged: it cannot be decoded from byte %llu on.",
            static_cast<unsigned long long>(stoppedAt)));
    }
    return kFailed;
}

const FormatRegistration fitFormat{".fit", {.read = ReadFitFile}};

} // namespace

int readFitBytes(std::string_view bytes, const std::string& path, Layer& layer)
{
    uint64_t stoppedAt = 0;
    int result = kFitChunkUsed;
    const int guarded = guardReaderMemory(
        kFitReaderName, path,
        [&] {
            return ReadPlace{static_cast<size_t>(stoppedAt), {}};
        },
        [&] {
            result = decodeFitLayer(bytes, path, layer, stoppedAt);
            return kOk;
        });
    if (guarded != kOk)
        return guarded;
    if (result != kFitChunkUsed && result != kFitEnd)
        return refuseFit(result, path, bytes, stoppedAt);
    noteFitWithoutPositions(path, layer);
    return kOk;
}

int ReadFitFile(const std::string& path, Layer& layer)
{
    // Read once, so that every look at the file sees the same bytes.
    FileBytes bytes;
    if (loadFileBytes(kFitReaderName, path, bytes) != kOk)
        return kFailed;
    return readFitBytes(bytes.view(), path, layer);
}

} // namespace terrakit
