// Layers saved as Training Center activities or courses.
#include <atomic>

#include "platform/port/numbers.h"
#include "platform/port/text_encoding.h"

#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/host_services.h"
#include "terrakit/formats/kml_writer.h"
#include "terrakit/formats/tcx_reader.h"
#include "terrakit/formats/text_mode_output.h"
#include "terrakit/formats/xml_output.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/file_results.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/point_editing.h"

namespace terrakit {
namespace {

constexpr const char* kTcxTimeWarning =
    "Warning, time values are not valid or not increasing--using fabricated time stamps.";
// 2014-04-26 13:00:00 UTC: fabricated times start here, 10 seconds apart.
constexpr int64_t kFabricatedStart = 1398517200;
constexpr int64_t kFabricatedStep = 10;
constexpr size_t kCourseNameBase = 12;

class TcxDocument {
public:
    TcxDocument(TextModeFile& out, const Layer& layer, bool course, std::string nameBase)
        : out_(out), layer_(layer), course_(course), nameBase_(std::move(nameBase))
    {
    }

    void write()
    {
        timesValid_ = layerTimesValid(layer_);
        if (!timesValid_)
            hostMessageBox(kTcxTimeWarning, MB_OK | MB_ICONWARNING);
        out_.text("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                  "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\" "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xsi:schemaLocation=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2 "
                  "http://www.garmin.com/xmlschemas/TrainingCenterDatabasev2.xsd\">\n");
        out_.text(course_ ? "<Courses>\n" : "<Activities>\n");
        for (size_t i = 0; i < layer_.tracks.size(); ++i)
            if (!layer_.tracks[i].list.points.empty())
                writeTrack(layer_.tracks[i], i);
        out_.text(
            course_ ? "\n</Courses>\n</TrainingCenterDatabase>\n" : "\n</Activities>\n</TrainingCenterDatabase>\n");
    }

private:
    int64_t nextFabricated()
    {
        fabricated_ += kFabricatedStep;
        return fabricated_;
    }

    int64_t totalSeconds(const PointList& list) const
    {
        return timesValid_ ? list.points.back().time - list.points.front().time : list.count();
    }

    void writeTrack(const Track& track, size_t index)
    {
        const PointList& list = track.list;
        if (course_) {
            std::string name = "<Course>\n<Name>";
            std::string repaired;
            appendEscapedText(name, TextModeFile::asUtf8(nameBase_, repaired));
            out_.text(name);
            out_.printf("%zu</Name>\n<Lap>\n", index);
            out_.printf("<TotalTimeSeconds>%lld</TotalTimeSeconds>\n", static_cast<long long>(totalSeconds(list)));
            out_.printf("<DistanceMeters>%f</DistanceMeters>\n", list.length);
            out_.text("<Intensity>Active</Intensity>\n</Lap>\n");
        } else {
            out_.text("<Activity Sport=\"Biking\">\n<Id>");
            const std::string start = formatIsoTime(timesValid_ ? list.points.front().time : nextFabricated());
            if (!start.empty())
                out_.text(start + "</Id>\n");
            out_.text("<Lap StartTime=\"" + start + "\">\n");
            out_.printf("<TotalTimeSeconds>%lld</TotalTimeSeconds>\n", static_cast<long long>(totalSeconds(list)));
            out_.printf("<DistanceMeters>%f</DistanceMeters>\n", list.length);
            out_.text("<Calories>0</Calories>\n<Intensity>Active</Intensity>\n<TriggerMethod>Manual</TriggerMethod>\n");
        }
        out_.text("<Track>\n");
        for (const TrackPoint& p : list.points)
            writePoint(list, p);
        out_.text(course_ ? "</Track>\n</Course>\n" : "</Track>\n</Lap>\n</Activity>\n");
    }

    void advanceProgress()
    {
        ++pointsWritten_;
        if (layer_.stats.numPoints > 0)
            xferProgress.store(static_cast<int16_t>(pointsWritten_ * 100 / layer_.stats.numPoints));
    }

    // Only real samples are written: a sensor's "none" value is left out, not saved as a reading.
    void writePoint(const PointList& list, const TrackPoint& p)
    {
        advanceProgress();
        out_.text("<Trackpoint>\n");
        if (p.easting > 0) {
            const std::string time = formatIsoTime(timesValid_ ? p.time : nextFabricated());
            if (!time.empty())
                out_.text("<Time>" + time + "</Time>\n");
            double lat = 0, lon = 0;
            utmToWgs84LatLon(p.northing, p.easting, p.zone, lat, lon);
            out_.printf("<Position>\n<LatitudeDegrees>%f</LatitudeDegrees>\n<LongitudeDegrees>%f</LongitudeDegrees>\n"
                        "</Position>\n",
                lat, lon);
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
    bool timesValid_ = true;
    int64_t fabricated_ = kFabricatedStart;
    long long pointsWritten_ = 0;
};

} // namespace

int writeTrack_TCX(const std::string& path, bool course, const Layer& layer)
{
    TextModeFile out;
    if (!out.create("writeTrack_TCX", path))
        return kFailed;
    course = course || (!path.empty() && path.back() == 's');
    std::string base = documentNameOf(path);
    base = std::string(port::utf8Prefix(base, kCourseNameBase));
    TcxDocument(out, layer, course, std::move(base)).write();
    return out.finish();
}

} // namespace terrakit
