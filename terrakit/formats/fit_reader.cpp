#include "terrakit/formats/fit_reader.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include "terrakit/formats/fit_decoder.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr const char* kFitReaderName = "ReadFitFile";
constexpr uint16_t kFitRecordMessage = 20;
constexpr uint16_t kFitEventMessage = 21;
constexpr uint8_t kFitEventStart = 0;
constexpr uint8_t kFitEventStopAll = 4;
constexpr int32_t kFitNoLatitude = 0x7FFFFFFF;
constexpr double kDegreesPerSemicircle = 180.0 / 2147483648.0;

// Offsets of the fields the reader uses in the structures of the record and event messages.
struct FitRecordLayout {
    int timestamp, lat, lon, altitude, power, hr, cad, temp;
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

// blank: a point with no samples. The point is put together here and appended whole, which
// spares a call and a second write of each fresh point.
void addRecordPoint(const uint8_t* s, const FitRecordLayout& at, const TrackPoint& blank, PointList& list)
{
    const auto latitude = fitFieldValue<int32_t>(s, at.lat);
    if (latitude == kFitNoLatitude)
        return;
    noteReaderAllocation();
    TrackPoint p = blank;
    p.lat = latitude * kDegreesPerSemicircle;
    p.lon = fitFieldValue<int32_t>(s, at.lon) * kDegreesPerSemicircle;
    const int elevation = fitFieldValue<uint16_t>(s, at.altitude) / 5 - 500;
    p.ele = elevation > 9000 ? kNoElevation : elevation;
    p.time = int64_t(fitFieldValue<uint32_t>(s, at.timestamp)) + kGarminEpoch;
    p.hr = s[at.hr];
    p.cad = s[at.cad];
    const auto temperature = static_cast<int8_t>(s[at.temp]);
    p.temp = temperature == 127 ? kNoTemperature : temperature;
    p.power = fitFieldValue<int16_t>(s, at.power);
    if (temperature != 127)
        list.hasTemp = 1;
    if (p.cad != kNoCadence)
        list.hasCad = 1;
    if (hasHeartRate(p))
        list.hasHr = 1;
    if (p.power != kNoPower)
        list.hasPower = 1;
    list.points.push_back(p);
}

// The UTM positions of the points, in pieces on several threads (a few per million points): each
// piece starts at a whole batch, so the values are those of one pass.
void setFitUtmPositions(std::vector<TrackPoint>& points)
{
    constexpr size_t kPointsPerPiece = 250'000;
    constexpr size_t kMaxPieces = 4;
    const size_t pieces = std::clamp<size_t>(points.size() / kPointsPerPiece, 1, kMaxPieces);
    size_t pieceSize = (points.size() + pieces - 1) / pieces;
    pieceSize = (pieceSize + kUtmBatch - 1) / kUtmBatch * kUtmBatch;
    std::vector<std::future<void>> others;
    for (size_t start = pieceSize; start < points.size(); start += pieceSize) {
        TrackPoint* first = points.data() + start;
        const size_t count = std::min(pieceSize, points.size() - start);
        others.push_back(
            std::async(std::launch::async | std::launch::deferred, [first, count] { setUtmPositions(first, count); }));
    }
    setUtmPositions(points.data(), std::min(pieceSize, points.size()));
    for (std::future<void>& piece : others)
        piece.get();
}

// Walks the messages of the file: record(structure) for each record message, newTrack() where a
// start follows a stop-all event. The decoder's last result.
template <typename Record, typename NewTrack>
int walkFitMessages(
    FitDecoder& decoder, std::string_view bytes, uint64_t& stoppedAt, Record&& record, NewTrack&& newTrack)
{
    const int eventType = fitFieldOffset(*findFitDefinition(kFitEventMessage), 1);
    uint8_t previousEvent = 0;
    int result = kFitChunkUsed;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    while ((result = decoder.decode(data, bytes.size())) == kFitMessage) {
        if (decoder.global() == kFitRecordMessage) {
            record(decoder.structure());
        } else if (decoder.global() == kFitEventMessage) {
            const uint8_t type = decoder.structure()[eventType];
            if (type == kFitEventStart && previousEvent == kFitEventStopAll)
                newTrack();
            previousEvent = type;
        }
    }
    stoppedAt = decoder.consumed();
    return result;
}

// Two passes over the same bytes: the first counts the records of each track, so that the second
// sizes each track's points once, by its own count. Counting fills only the events, so it costs a
// small part of the second pass. Neither pass checks the CRC: it needs nothing the decoding finds,
// so a thread of its own works it out meanwhile.
int decodeFitLayer(std::string_view bytes, const std::string& path, Layer& layer, uint64_t& stoppedAt)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::future<bool> crcMatches = std::async(std::launch::async | std::launch::deferred,
        [data, size = bytes.size()] { return fitFileCrcMatches(data, size); });

    const FitMessageDef& record = *findFitDefinition(kFitRecordMessage);
    const FitRecordLayout at{fitFieldOffset(record, 253), fitFieldOffset(record, 0), fitFieldOffset(record, 1),
        fitFieldOffset(record, 2), fitFieldOffset(record, 7), fitFieldOffset(record, 3), fitFieldOffset(record, 4),
        fitFieldOffset(record, 13)};

    std::vector<size_t> counts(1, 0);
    FitDecoder counter;
    counter.leaveCrcToCaller();
    counter.fillOnly(kFitEventMessage);
    walkFitMessages(
        counter, bytes, stoppedAt, [&](const uint8_t*) { ++counts.back(); }, [&] { counts.push_back(0); });

    initLayer(layer);
    layer.path = path;
    layer.tracks.reserve(counts.size());
    size_t next = 0;
    Track* track = nullptr;
    std::vector<std::unique_ptr<PointPagesAhead>> pagesAhead;
    auto newTrack = [&] {
        track = &startFitTrack(layer);
        reservePoints(track->list, next < counts.size() ? counts[next] : 0);
        pagesAhead.push_back(std::make_unique<PointPagesAhead>(track->list));
        ++next;
    };
    newTrack();
    int32_t records = 0;
    const TrackPoint blank = noSamplePoint();
    FitDecoder decoder;
    decoder.leaveCrcToCaller();
    int result = walkFitMessages(
        decoder, bytes, stoppedAt,
        [&](const uint8_t* structure) {
            ++records;
            addRecordPoint(structure, at, blank, track->list);
        },
        newTrack);
    for (Track& t : layer.tracks)
        setFitUtmPositions(t.list.points);
    layer.stats.numPoints = records;
    if (!crcMatches.get() && result == kFitEnd)
        result = kFitError;
    return result;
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
    switch (result) {
    case kFitChunkUsed:
    case kFitEnd: return kOk;
    case kFitUnsupported:
        logReadStop(kFitReaderName, "Unsupported protocol version in", path, ReadPlace{1, {}});
        return kFailed;
    case kFitNotFit: logReadStop(kFitReaderName, "Not a FIT file:", path, ReadPlace{8, {}}); return kFailed;
    default: logReadStop(kFitReaderName, "Unable to decode", path, ReadPlace{stoppedAt, {}}); return kFailed;
    }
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
