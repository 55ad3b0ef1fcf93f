// Layers saved as Training Center activities or courses.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/port/numbers.h"
#include "platform/port/text_encoding.h"

#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/kml_writer.h"
#include "terrakit/formats/tcx_reader.h"
#include "terrakit/formats/text_mode_output.h"
#include "terrakit/formats/xml_output.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/file_results.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

constexpr const char* kTcxTimeWarning =
    "Warning, time values are not valid or not increasing--using fabricated time stamps.";
constexpr const char* kTcxActivityNeedsTimes =
    "This layer has track points without a time. A TCX activity needs a time on every point, so it "
    "was not saved: save it as a course (.crs) or in another format.";
// 2014-04-26 13:00:00 UTC: fabricated times start here, 10 seconds apart.
constexpr int64_t kFabricatedStart = 1398517200;
constexpr int64_t kFabricatedStep = 10;
constexpr size_t kCourseNameBase = 12;

// Deleted points are written as empty track points and have no time to give.
bool tcxPointWritten(const TrackPoint& p) { return p.isWalked(); }

bool hasIsoTime(const TrackPoint& p) { return !formatIsoTime(p.time).empty(); }

// True when every point written has a time of its own that is not earlier than the first.
bool trackTimesUsable(const PointList& list)
{
    if (!list.hasTime)
        return false;
    const TrackPoint* first = nullptr;
    for (const TrackPoint& p : list.points) {
        if (!tcxPointWritten(p))
            continue;
        if (!hasIsoTime(p) || (first && p.time < first->time))
            return false;
        if (!first)
            first = &p;
    }
    return true;
}

bool hasWrittenPoint(const PointList& list)
{
    return std::any_of(list.points.begin(), list.points.end(), tcxPointWritten);
}

// A track point of a TCX file must have a time. An activity records them and cannot be given
// made-up ones; a course, which a receiver follows, gets them made up for the tracks without.
bool everyTrackTimed(const Layer& layer)
{
    for (const Track& track : layer.tracks)
        if (hasWrittenPoint(track.list) && !trackTimesUsable(track.list))
            return false;
    return true;
}

// The times of one track as written: its own, or (a course without usable times of its own)
// times made up on a clock shared by all such tracks of the document.
class TrackClock {
public:
    TrackClock(const PointList& list, int64_t& fabricated) : list_(list), fabricated_(fabricated)
    {
        own_ = trackTimesUsable(list);
        for (const TrackPoint& p : list.points)
            if (tcxPointWritten(p)) {
                first_ = first_ ? first_ : &p;
                last_ = &p;
            }
    }

    bool own() const { return own_; }
    int64_t timeOf(const TrackPoint& p) { return own_ ? p.time : (fabricated_ += kFabricatedStep); }
    // The first point's time, taken before the points are written.
    int64_t startTime() { return own_ ? (first_ ? first_->time : kNoTime) : (fabricated_ + kFabricatedStep); }
    long long totalSeconds() const
    {
        if (own_)
            return first_ ? static_cast<long long>(last_->time - first_->time) : 0;
        return list_.count();
    }

private:
    const PointList& list_;
    int64_t& fabricated_;
    bool own_ = false;
    const TrackPoint* first_ = nullptr;
    const TrackPoint* last_ = nullptr;
};

class TcxDocument {
public:
    TcxDocument(TextModeFile& out, const Layer& layer, bool course, std::string nameBase)
        : out_(out), layer_(layer), course_(course), nameBase_(std::move(nameBase))
    {
    }

    void write()
    {
        if (course_ && !everyTrackTimed(layer_))
            hostMessageBox(kTcxTimeWarning, MB_OK | MB_ICONWARNING);
        out_.text("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                  "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\" "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xsi:schemaLocation=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2 "
                  "http://www.garmin.com/xmlschemas/TrainingCenterDatabasev2.xsd\">\n");
        out_.text(course_ ? "<Courses>\n" : "<Activities>\n");
        for (size_t i = 0; i < layer_.tracks.size(); ++i)
            if (hasWrittenPoint(layer_.tracks[i].list))
                writeTrack(layer_.tracks[i], i);
        out_.text(
            course_ ? "\n</Courses>\n</TrainingCenterDatabase>\n" : "\n</Activities>\n</TrainingCenterDatabase>\n");
    }

private:
    void writeTrack(const Track& track, size_t index)
    {
        const PointList& list = track.list;
        TrackClock clock(list, fabricated_);
        if (course_) {
            std::string name = "<Course>\n<Name>";
            std::string repaired;
            appendEscapedText(name, TextModeFile::asUtf8(nameBase_, repaired));
            out_.text(name);
            out_.printf("%zu</Name>\n<Lap>\n", index);
            out_.printf("<TotalTimeSeconds>%lld</TotalTimeSeconds>\n", clock.totalSeconds());
            out_.printf("<DistanceMeters>%f</DistanceMeters>\n", list.length);
            out_.text("<Intensity>Active</Intensity>\n</Lap>\n");
        } else {
            // Only tracks timed throughout reach here (everyTrackTimed).
            const std::string start = formatIsoTime(clock.startTime());
            out_.text("<Activity Sport=\"Biking\">\n<Id>" + start + "</Id>\n");
            out_.text("<Lap StartTime=\"" + start + "\">\n");
            out_.printf("<TotalTimeSeconds>%lld</TotalTimeSeconds>\n", clock.totalSeconds());
            out_.printf("<DistanceMeters>%f</DistanceMeters>\n", list.length);
            out_.text("<Calories>0</Calories>\n<Intensity>Active</Intensity>\n<TriggerMethod>Manual</TriggerMethod>\n");
        }
        out_.text("<Track>\n");
        bool first = true;
        for (const TrackPoint& p : list.points) {
            // A lap of an activity holds one Track element per segment; a course has one track.
            if (!course_ && !first && p.newSegment && tcxPointWritten(p))
                out_.text("</Track>\n<Track>\n");
            first = first && !tcxPointWritten(p);
            writePoint(list, p, clock);
        }
        out_.text(course_ ? "</Track>\n</Course>\n" : "</Track>\n</Lap>\n</Activity>\n");
    }

    void advanceProgress()
    {
        ++pointsWritten_;
        if (layer_.stats.numPoints > 0)
            xferProgress.store(static_cast<int16_t>(pointsWritten_ * 100 / layer_.stats.numPoints));
    }

    // Only real samples are written: a missing elevation or a sensor's "none" value is left out,
    // not saved as a reading.
    void writePoint(const PointList& list, const TrackPoint& p, TrackClock& clock)
    {
        advanceProgress();
        out_.text("<Trackpoint>\n");
        if (tcxPointWritten(p)) {
            // A time of the track's own keeps its fraction of a second; made-up ones have none.
            const int64_t time = clock.timeOf(p);
            out_.text("<Time>" + (clock.own() ? formatPointTime(time, p.fraction) : formatIsoTime(time)) + "</Time>\n");
            double lat = 0, lon = 0;
            utmToWgs84LatLon(p.northing, p.easting, p.zone, lat, lon);
            out_.printf("<Position>\n<LatitudeDegrees>%f</LatitudeDegrees>\n<LongitudeDegrees>%f</LongitudeDegrees>\n"
                        "</Position>\n",
                lat, lon);
            if (p.ele != kNoElevation && std::isfinite(p.ele))
                out_.text("<AltitudeMeters>" + port::formatShortestFixed(p.ele) + "</AltitudeMeters>\n");
            if (list.hasHr && hasHeartRate(p))
                out_.printf("<HeartRateBpm xsi:type=\"HeartRateInBeatsPerMinute_t\">\n<Value>%d</Value>\n"
                            "</HeartRateBpm>\n",
                    p.hr);
            if (list.hasCad && hasCadence(p))
                out_.printf("<Cadence>%d</Cadence>\n", p.cad);
            out_.text("<SensorState>Absent</SensorState>\n");
            if (list.hasPower && hasPower(p))
                out_.printf("<Extensions><TPX xmlns=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\">"
                            "<Watts>%d</Watts></TPX></Extensions>\n",
                    p.power);
        }
        out_.text("</Trackpoint>\n");
    }

    TextModeFile& out_;
    const Layer& layer_;
    bool course_;
    std::string nameBase_;
    int64_t fabricated_ = kFabricatedStart;
    long long pointsWritten_ = 0;
};

} // namespace

int writeTrack_TCX(const std::string& path, bool course, const Layer& layer)
{
    course = course || (!path.empty() && path.back() == 's');
    if (!course && !everyTrackTimed(layer)) {
        logPrintf("writeTrack_TCX: '%s' not written: track points without a time\n", path.c_str());
        hostMessageBox(kTcxActivityNeedsTimes, MB_OK | MB_ICONWARNING);
        return kFailed;
    }
    TextModeFile out;
    if (!out.create("writeTrack_TCX", path))
        return kFailed;
    std::string base = documentNameOf(path);
    base = std::string(port::utf8Prefix(base, kCourseNameBase));
    TcxDocument(out, layer, course, std::move(base)).write();
    return out.finish();
}

} // namespace terrakit
