#include "terrakit/formats/tcx_reader.h"

#include <algorithm>

#include "platform/port/numbers.h"
#include "platform/port/text_encoding.h"

#include "terrakit/formats/number_text.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/tcx_pieces.h"
#include "terrakit/formats/tcx_track_walk.h"
#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr const char* kCrsReaderName = "readTrack_CRS";
constexpr size_t kCrsPendingName = 254;
constexpr size_t kCrsFirstRoom = 256;

class CrsReader {
public:
    CrsReader(XmlScanner& scanner, Layer& layer, const TcxPieces& pieces)
        : x_(scanner), layer_(layer), pieces_(pieces), points_(scanner)
    {
    }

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
            (isLat ? points_.lat : points_.lon) = port::catof(token);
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
        setPointPosition(w->position, points_.lat, points_.lon);
        w->position.ele = kNoElevation;
        w->position.time = kNoTime;
        w->position.fraction = 0;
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

    // Reads the points of the activity or course on this thread into the room judged for them;
    // false when the walk ended the document before the closing tag.
    void walkTrackPoints(std::string_view closing, PointList& list)
    {
        reserveCrsPoints(list);
        const PointPagesAhead pagesAhead(list);
        bool segmentPending = false;
        walkUntil(closing, [&] {
            if (x_.is("/Track"))
                segmentPending = !list.points.empty();
            else if (x_.is("Trackpoint"))
                points_.readTrackPoint(list, segmentPending);
        });
    }

    void readTrack(std::string_view closing)
    {
        Track* track = &appendItem(layer_.tracks);
        initTrack(*track);
        track->name = pendingName_;
        PointList& list = track->list;
        // Points read in pieces have their UTM positions already.
        const bool inPieces = readCrsTrackInPieces(x_, closing, list, points_, pieces_);
        if (!inPieces)
            walkTrackPoints(closing, list);
        if (list.points.empty()) {
            layer_.tracks.pop_back();
            return;
        }
        if (inPieces)
            return;
        releaseSpareCrsRoom(list);
        setUtmPositions(list.points);
    }

    XmlScanner& x_;
    Layer& layer_;
    const TcxPieces& pieces_;
    CrsTrackWalk points_; // also gives a course point without coordinates the last ones read
    std::string pendingName_;
    size_t sampled_ = 0; // bytes looked at to judge the size of tracks
};

int fillCrsLayer(XmlScanner& scanner, const std::string& path, Layer& layer, const TcxPieces& pieces)
{
    initLayer(layer);
    layer.path = path;
    CrsReader reader(scanner, layer, pieces);
    const int result = reader.run();
    dropOffEarthPositions(kCrsReaderName, path, layer);
    return result;
}

int writeCourseOrActivity(const std::string& path, const Layer& layer) { return writeTrack_TCX(path, false, layer); }

const FormatRegistration crsFormat{".crs", {.read = readTrack_CRS, .write = writeCourseOrActivity}};
const FormatRegistration tcxFormat{".tcx", {.read = readTrack_CRS, .write = writeCourseOrActivity}};

} // namespace

int readTrack_CRS(const std::string& path, Layer& layer) { return readCrsFile(path, layer, TcxPieces{}); }

int readCrsFile(const std::string& path, Layer& layer, const TcxPieces& pieces)
{
    return readXmlFile(kCrsReaderName, path, [&](XmlScanner& x) { return fillCrsLayer(x, path, layer, pieces); });
}

int readCrsDocument(std::string_view document, const std::string& path, Layer& layer)
{
    return readCrsDocument(document, path, layer, TcxPieces{});
}

int readCrsDocument(std::string_view document, const std::string& path, Layer& layer, const TcxPieces& pieces)
{
    return readXmlText(
        kCrsReaderName, document, path, [&](XmlScanner& x) { return fillCrsLayer(x, path, layer, pieces); });
}

} // namespace terrakit
