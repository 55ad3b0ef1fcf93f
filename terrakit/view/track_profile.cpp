#include "terrakit/view/track_profile.h"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/track_analysis.h"
#include "terrakit/model/track_elevations.h"
#include "terrakit/model/unit_texts.h"

namespace terrakit {
namespace {

// minEle of the second returnMinMax: tells the host that record holds the track's sensor flags.
constexpr double kSensorRecordMarker = -999999;

// The host reads a time as 32 bits: the low half of the 64-bit seconds.
int32_t lowTime(int64_t time) { return static_cast<int32_t>(static_cast<uint32_t>(time)); }

void fireRanges(const PointList& list)
{
    ShadeRange r;
    {
        EngineGuard lock(sceneLock);
        r = shadeRange;
    }
    raise(EventId::returnMinMax, r.rangeMinElevation, r.rangeMaxElevation, r.rangeMinSpeed, r.rangeMaxSpeed,
        r.rangeMinGrade, r.rangeMaxGrade, int16_t(r.rangeMinHeartRate), int16_t(r.rangeMaxHeartRate),
        int16_t(r.rangeMinCadence), int16_t(r.rangeMaxCadence), r.rangeMinPower, r.rangeMaxPower,
        float(r.rangeMinTemperature), float(r.rangeMaxTemperature));
    raise(EventId::returnMinMax, kSensorRecordMarker, double(anyPointMeasured(list)), double(list.hasTime),
        double(list.hasHr), double(list.hasCad), double(list.hasPower), int16_t(list.hasTemp), int16_t(0), int16_t(0),
        int16_t(0), 0.0, 0.0, 0.0f, 0.0f);
}

// The time texts of successive points with one local time conversion a minute: within a minute of
// UTC the local offset stays the same (zones and their changes move by whole minutes), so only the
// seconds differ. A minute whose text shows other seconds than the time's own (an offset with
// seconds, as old local mean times have) is converted point by point.
class MinuteTimeTexts {
public:
    // Writes the text into out, in the room out already has.
    void write(int64_t time, std::string& out)
    {
        if (time == kNoTime) {
            out = timeToText(time);
            return;
        }
        const int64_t seconds = ((time % 60) + 60) % 60;
        const int64_t minute = (time - seconds) / 60;
        if (minute != minute_) {
            minute_ = minute;
            text_ = timeToText(time);
            patchable_ = text_.size() >= kSecondsAt + 2 && text_[kSecondsAt - 1] == ':' &&
                text_[kSecondsAt] == static_cast<char>('0' + seconds / 10) &&
                text_[kSecondsAt + 1] == static_cast<char>('0' + seconds % 10);
            out = text_;
            return;
        }
        if (!patchable_) {
            out = timeToText(time);
            return;
        }
        out = text_;
        out[kSecondsAt] = static_cast<char>('0' + seconds / 10);
        out[kSecondsAt + 1] = static_cast<char>('0' + seconds % 10);
    }

private:
    // "Tue Jun  1 14:30:45 2010": the seconds' two digits.
    static constexpr size_t kSecondsAt = 17;
    int64_t minute_ = std::numeric_limits<int64_t>::min();
    std::string text_;
    bool patchable_ = false;
};

// The elevation sent for point i: the figures' smoothed one (TrackElevations, which the statistics
// walk too), so a point inside a gap is sent on the line the chart draws there and one before the
// first or after the last measured point without an elevation; a list without elevations sends
// its points' own.
double shownElevation(const PointList& list, TrackElevations& elevations, size_t i)
{
    if (!list.hasEle)
        return list.points[i].ele;
    return elevations.at(i).value_or(kNoElevation);
}

void fireSamples(const PointList& list, const std::string& title)
{
    const auto& points = list.points;
    if (points.empty()) {
        raise(EventId::ReturnProfile, int32_t(-1), 0.0, 0.0, int32_t(0), title, int16_t(0), int16_t(0), 0.0f, 0.0f);
        return;
    }
    const TrackPoint& first = points.front();
    TrackElevations elevations(list);
    raise(EventId::ReturnProfile, -list.count(), shownElevation(list, elevations, 0), 0.0,
        list.hasTime ? lowTime(first.time) : int32_t(0), title, int16_t(first.hr), int16_t(first.cad),
        float(first.power), first.temp);
    // One sample's arguments, refilled in place for each point: the stream allocates nothing a
    // point, not even for the time text.
    std::array<EventArg, 9> sample{int32_t(0), 0.0, 0.0, int32_t(0), std::string(), int16_t(0), int16_t(0), 0.0f, 0.0f};
    std::string& timeText = std::get<std::string>(sample[4]);
    double distance = 0;
    MinuteTimeTexts times;
    for (size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& p = points[i];
        if (i > 0)
            distance += elevations.stepTo(points[i - 1], i);
        // Each argument keeps its kind: written in place, not assigned as a new alternative.
        std::get<int32_t>(sample[0]) = int32_t(i);
        std::get<double>(sample[1]) = shownElevation(list, elevations, i);
        std::get<double>(sample[2]) = distance;
        std::get<int32_t>(sample[3]) = list.hasTime ? lowTime(p.time) : int32_t(0);
        if (list.hasTime)
            times.write(p.time, timeText);
        std::get<int16_t>(sample[5]) = int16_t(p.hr);
        std::get<int16_t>(sample[6]) = int16_t(p.cad);
        std::get<float>(sample[7]) = float(p.power);
        std::get<float>(sample[8]) = p.temp;
        raiseEvent(EventId::ReturnProfile, sample);
    }
}

} // namespace

void sendProfile(const PointList& points, const std::string& title)
{
    fireRanges(points);
    fireSamples(points, title);
}

} // namespace terrakit
