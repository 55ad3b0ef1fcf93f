/*
 * Fills a TrackPoint from the tags between a point's start and closing tags. A new point is
 * appended first and read in place, each tag going through one dispatch that stores its value and
 * marks the list as having that kind of sample; a point that turns out to lack a coordinate is
 * then taken off again. The last latitude and longitude live in the walk, not in the point, so
 * they outlast dropped points.
 */
#include "terrakit/formats/tcx_track_walk.h"

#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

// A sensor value outside 0-254 is no sample rather than its value modulo 256.
uint8_t crsSensorByte(long long value, uint8_t none) { return value >= 0 && value < 255 ? uint8_t(value) : none; }

constexpr long long kCrsMostWatts = 32767;

} // namespace

// A self-closing element gives 0, which the callers store as a reading of 0, not as no sample.
long long CrsTrackWalk::integer()
{
    long long value = 0;
    if (!x_.isSelfClosing()) {
        x_.readInt(value);
        x_.skipOwnClosingTag();
    }
    return value;
}

bool CrsTrackWalk::readPosition()
{
    bool latHere = false, lonHere = false;
    walkUntil("/Position", [&] {
        if (x_.isSelfClosing())
            return;
        if (x_.is("LatitudeDegrees")) {
            // The |= still calls readDouble when latHere is already true, so a repeated tag is
            // read too.
            latHere |= x_.readDouble(lat);
            x_.skipOwnClosingTag();
        } else if (x_.is("LongitudeDegrees")) {
            lonHere |= x_.readDouble(lon);
            x_.skipOwnClosingTag();
        }
    });
    latRead_ |= latHere;
    lonRead_ |= lonHere;
    return latHere && lonHere;
}

// The has flags are set once a tag is met, even if it is empty or its point is later dropped.
void CrsTrackWalk::readPointValue(PointList& list, TrackPoint& p, bool& positionSeen)
{
    double value = 0;
    if (x_.is("AltitudeMeters")) {
        if (!x_.isSelfClosing()) {
            if (x_.readDouble(value))
                p.ele = static_cast<float>(value);
            x_.skipOwnClosingTag();
        }
        list.hasEle = 1;
    } else if (x_.is("Time")) {
        if (!x_.isSelfClosing()) {
            p.time = x_.readTimeAt(p.fraction);
            x_.skipOwnClosingTag();
        }
        list.hasTime = 1;
    } else if (x_.is("HeartRateBpm")) {
        walkUntil("/HeartRateBpm", [&] {
            if (x_.is("Value")) {
                p.hr = crsSensorByte(integer(), kNoHeartRateAlt);
                list.hasHr = 1;
            }
        });
    } else if (x_.is("Cadence")) {
        p.cad = crsSensorByte(integer(), kNoCadence);
        list.hasCad = 1;
    } else if (x_.is("Extensions")) {
        walkUntil("/Extensions", [&] {
            if (x_.is("Watts") || x_.is("ns3:Watts")) {
                const long long watts = integer();
                // The range is checked before the cast: 32768 does not fit int16_t and becomes
                // kNoPower.
                p.power = watts >= 0 && watts <= kCrsMostWatts ? static_cast<int16_t>(watts) : kNoPower;
                list.hasPower = 1;
            }
        });
    } else if (x_.is("Position")) {
        // A coordinate taken from the point before would put this one where it never was.
        positionSeen = readPosition();
    }
}

void CrsTrackWalk::readTrackPoint(PointList& list, bool& segmentPending)
{
    if (countAllocations_)
        noteReaderAllocation();
    std::vector<TrackPoint>& points = list.points.edit();
    // With 5 points kept, a dropped point and the kept one after it both get index 5.
    const size_t index = points.size();
    if (!readTrackPointInto(points.emplace_back(noSamplePoint()), index, list, segmentPending))
        points.pop_back();
}

bool CrsTrackWalk::readTrackPointInto(TrackPoint& p, size_t index, PointList& flags, bool& segmentPending)
{
    bool positionSeen = false;
    walkUntil("/Trackpoint", [&] { readPointValue(flags, p, positionSeen); });
    // A coordinate read counts for the walk's last one even when its point is dropped.
    if (latRead_ && latReadFrom == kNone)
        latReadFrom = index;
    if (lonRead_ && lonReadFrom == kNone)
        lonReadFrom = index;
    // Leaving before segmentPending is cleared hands the segment start on to the next point kept.
    if (!positionSeen)
        return false;
    p.lat = lat;
    p.lon = lon;
    p.newSegment = segmentPending ? 1 : 0;
    segmentPending = false;
    return true;
}

} // namespace terrakit
