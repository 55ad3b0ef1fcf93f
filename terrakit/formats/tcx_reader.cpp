#include "terrakit/formats/tcx_reader.h"

#include <algorithm>
#include <optional>

#include "platform/port/numbers.h"
#include "platform/port/text_encoding.h"

#include "terrakit/formats/number_text.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr const char* kCrsReaderName = "readTrack_CRS";
constexpr size_t kCrsPendingName = 254;
constexpr size_t kCrsFirstRoom = 256;

// A sensor value outside 0-254 is no sample rather than its value modulo 256.
uint8_t crsSensorByte(long long value, uint8_t none) { return value >= 0 && value < 255 ? uint8_t(value) : none; }

class CrsReader {
public:
    CrsReader(XmlScanner& scanner, Layer& layer) : x_(scanner), layer_(layer) { }

    int run()
    {
        while (x_.nextTag()) {
            if (x_.is("Name")) {
                layer_.name = text();
                pendingName_ = std::string(port::utf8Prefix(layer_.name, kCrsPendingName));
            } else if (readLayerText()) {
            } else if (x_.is("CoursePoint")) {
                readCoursePoint();
            } else if (x_.is("Activity")) {
                readTrack("/Activity");
            } else if (x_.is("Course")) {
                readTrack("/Course");
            }
        }
        return kOk;
    }

private:
    std::string text() { return x_.isSelfClosing() ? std::string() : std::string(x_.readElementText()); }

    long long integer()
    {
        long long value = 0;
        if (!x_.isSelfClosing())
            x_.readInt(value);
        return value;
    }

    bool readLayerText()
    {
        if (!x_.is("description"))
            return readLayerMetadataText(x_, layer_);
        layer_.desc = text();
        return true;
    }

    template <typename Visit>
    void walkUntil(std::string_view closing, Visit&& visit)
    {
        if (x_.isSelfClosing())
            return;
        while (x_.nextTag() && !x_.is(closing))
            visit();
    }

    // A course point's coordinates: the first token of each, which must be a number.
    void readCoursePointPosition()
    {
        bool stopped = false;
        walkUntil("/Position", [&] {
            if (stopped || (!x_.is("LatitudeDegrees") && !x_.is("LongitudeDegrees")))
                return;
            const bool isLat = x_.is("LatitudeDegrees");
            std::string_view token;
            TokenCutter cut(x_.isSelfClosing() ? std::string_view() : x_.readElementText(), " ,\r\n");
            if (!cut.next(token) || !isNumberText(token)) {
                stopped = true;
                return;
            }
            (isLat ? lastLat_ : lastLon_) = port::catof(token);
        });
    }

    void readCoursePoint()
    {
        // Waypoints and tracks grow as they are read: there is no counting pass to disagree with.
        Waypoint* w = &appendItem(layer_.waypoints);
        initWaypoint(*w);
        w->name = "CoursePoint";
        w->symbol = "Waypoint";
        walkUntil("/CoursePoint", [&] {
            if (x_.is("Name"))
                w->name = text();
            else if (x_.is("PointType"))
                w->symbol = text();
            else if (x_.is("Position"))
                readCoursePointPosition();
        });
        setPointPosition(w->position, lastLat_, lastLon_);
        w->position.ele = kNoElevation;
        w->position.time = kNoTime;
        w->position.fraction = 0;
    }

    void readPointValue(PointList& list, TrackPoint& p, bool& positionSeen)
    {
        double value = 0;
        if (x_.is("AltitudeMeters")) {
            if (!x_.isSelfClosing() && x_.readDouble(value))
                p.ele = static_cast<float>(value);
            list.hasEle = 1;
        } else if (x_.is("Time")) {
            if (!x_.isSelfClosing())
                p.time = x_.readTimeAt();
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
                    p.power = watts >= 0 && watts <= 32767 ? static_cast<int16_t>(watts) : kNoPower;
                    list.hasPower = 1;
                }
            });
        } else if (x_.is("Position")) {
            positionSeen = true;
            walkUntil("/Position", [&] {
                if (x_.is("LatitudeDegrees") && !x_.isSelfClosing())
                    x_.readDouble(lastLat_);
                else if (x_.is("LongitudeDegrees") && !x_.isSelfClosing())
                    x_.readDouble(lastLon_);
            });
        }
    }

    void readTrackPoint(PointList& list, bool& segmentPending)
    {
        TrackPoint& p = appendNoSamplePoint(list);
        bool positionSeen = false;
        walkUntil("/Trackpoint", [&] { readPointValue(list, p, positionSeen); });
        // A track point without a position (a pause marker) is dropped.
        if (!positionSeen) {
            list.points.pop_back();
            return;
        }
        p.lat = lastLat_;
        p.lon = lastLon_;
        p.newSegment = segmentPending ? 1 : 0;
        segmentPending = false;
    }

    // Room for the points the rest of the document seems to hold, judged from how densely
    // "<Trackpoint" occurs in the next stretch: a long track then fills its room once instead of
    // being copied each time its list grows. The stretches looked at add up to at most an eighth
    // of the document.
    void reserveCrsPoints(PointList& list)
    {
        constexpr size_t kSample = 64 * 1024;
        constexpr std::string_view kPointTag = "<Trackpoint";
        const std::string_view rest = x_.document().substr(x_.cursor());
        size_t count = 0;
        if (rest.size() >= 4 * kSample && sampled_ + kSample <= x_.document().size() / 8) {
            sampled_ += kSample;
            const std::string_view sample = rest.substr(0, kSample);
            for (size_t at = sample.find(kPointTag); at != std::string_view::npos;
                 at = sample.find(kPointTag, at + kPointTag.size()))
                ++count;
        }
        const double estimate = static_cast<double>(count) * static_cast<double>(rest.size()) / kSample;
        reservePoints(list, std::max<size_t>(kCrsFirstRoom, static_cast<size_t>(estimate * 1.05)));
    }

    // A list far shorter than its room (a track followed by others) gives the room back.
    static void releaseSpareCrsRoom(PointList& list)
    {
        if (list.points.capacity() > list.points.size() + list.points.size() / 4 + 1024)
            list.points.shrink_to_fit();
    }

    void readTrack(std::string_view closing)
    {
        Track* track = &appendItem(layer_.tracks);
        initTrack(*track);
        track->name = pendingName_;
        PointList& list = track->list;
        reserveCrsPoints(list);
        std::optional<PointPagesAhead> pagesAhead(std::in_place, list);
        bool segmentPending = false;
        walkUntil(closing, [&] {
            if (x_.is("/Track"))
                segmentPending = !list.points.empty();
            else if (x_.is("Trackpoint"))
                readTrackPoint(list, segmentPending);
        });
        pagesAhead.reset();
        if (list.points.empty()) {
            layer_.tracks.pop_back();
            return;
        }
        releaseSpareCrsRoom(list);
        setUtmPositions(list.points);
    }

    XmlScanner& x_;
    Layer& layer_;
    std::string pendingName_;
    double lastLat_ = 0;
    double lastLon_ = 0;
    size_t sampled_ = 0; // bytes looked at to judge the size of tracks
};

int fillCrsLayer(XmlScanner& scanner, const std::string& path, Layer& layer)
{
    initLayer(layer);
    layer.path = path;
    CrsReader reader(scanner, layer);
    const int result = reader.run();
    dropOffEarthPositions(kCrsReaderName, path, layer);
    return result;
}

int writeCourseOrActivity(const std::string& path, const Layer& layer) { return writeTrack_TCX(path, false, layer); }

const FormatRegistration crsFormat{".crs", {.read = readTrack_CRS, .write = writeCourseOrActivity}};
const FormatRegistration tcxFormat{".tcx", {.read = readTrack_CRS, .write = writeCourseOrActivity}};

} // namespace

int readTrack_CRS(const std::string& path, Layer& layer)
{
    return readXmlFile(kCrsReaderName, path, [&](XmlScanner& x) { return fillCrsLayer(x, path, layer); });
}

int readCrsDocument(std::string_view document, const std::string& path, Layer& layer)
{
    return readXmlText(kCrsReaderName, document, path, [&](XmlScanner& x) { return fillCrsLayer(x, path, layer); });
}

} // namespace terrakit
