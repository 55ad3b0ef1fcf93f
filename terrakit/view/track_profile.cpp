#include "terrakit/view/track_profile.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/track_analysis.h"
#include "terrakit/model/unit_texts.h"

namespace terrakit {
namespace {

constexpr int kProfileSmoothingHalfWidth = 2;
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
    raise(EventId::returnMinMax, kSensorRecordMarker, double(list.hasEle), double(list.hasTime), double(list.hasHr),
        double(list.hasCad), double(list.hasPower), int16_t(list.hasTemp), int16_t(0), int16_t(0), int16_t(0), 0.0, 0.0,
        0.0f, 0.0f);
}

void fireSamples(const PointList& list, const std::string& title)
{
    const auto& points = list.points;
    if (points.empty()) {
        raise(EventId::ReturnProfile, int32_t(-1), 0.0, 0.0, int32_t(0), title, int16_t(0), int16_t(0), 0.0f, 0.0f);
        return;
    }
    const TrackPoint& first = points.front();
    raise(EventId::ReturnProfile, -list.count(), first.ele, 0.0, list.hasTime ? lowTime(first.time) : int32_t(0), title,
        int16_t(first.hr), int16_t(first.cad), float(first.power), first.temp);
    double distance = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& p = points[i];
        if (i > 0)
            distance += pointDistance(points[i - 1], p);
        raise(EventId::ReturnProfile, int32_t(i), p.ele, distance, list.hasTime ? lowTime(p.time) : int32_t(0),
            list.hasTime ? timeToText(p.time) : std::string(), int16_t(p.hr), int16_t(p.cad), float(p.power), p.temp);
    }
}

} // namespace

void sendProfile(const PointList& points, const std::string& title)
{
    PointList smoothed;
    const PointList& shown = smoothProfile(points, smoothed, kProfileSmoothingHalfWidth) < 0 ? points : smoothed;
    fireRanges(shown);
    fireSamples(shown, title);
}

} // namespace terrakit
