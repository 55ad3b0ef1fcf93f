#include "terrakit/formats/kml_reader.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/port/numbers.h"
#include "platform/port/text_encoding.h"

#include "terrakit/core/log.h"
#include "terrakit/formats/linked_document.h"
#include "terrakit/formats/number_text.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr const char* kKmlReaderName = "readTrack_KML";
// Pending names and descriptions hold what a 255-byte field holds.
constexpr size_t kKmlPendingText = 254;

std::string cutKmlText(std::string_view text) { return std::string(port::utf8Prefix(text, kKmlPendingText)); }

// What the counting pass found; the filling pass never goes beyond it.
struct KmlCounts {
    size_t waypoints = 0;
    size_t tracks = 0;
    std::vector<size_t> trackCoords; // per gx:Track in document order
};

KmlCounts countKmlItems(XmlScanner& x)
{
    KmlCounts counts;
    size_t* coords = nullptr;
    x.rewind();
    while (x.nextTag()) {
        if (x.is("Point"))
            ++counts.waypoints;
        else if (x.is("LineString") || x.is("Polygon"))
            ++counts.tracks;
        else if (x.is("gx:Track")) {
            ++counts.tracks;
            coords = &counts.trackCoords.emplace_back(0);
        } else if (x.is("/gx:Track"))
            coords = nullptr;
        else if (x.is("gx:coord") && coords)
            ++*coords;
    }
    x.rewind();
    return counts;
}

class KmlReader {
public:
    KmlReader(XmlScanner& scanner, Layer& layer) : x_(scanner), layer_(layer) { }

    int run()
    {
        counts_ = countKmlItems(x_);
        layer_.waypoints.reserve(counts_.waypoints);
        layer_.tracks.reserve(counts_.tracks);
        while (x_.nextTag()) {
            if (x_.is("name")) {
                takeText(pendingName_, layer_.name, nameTaken_);
            } else if (x_.is("description")) {
                takeText(pendingDesc_, layer_.desc, descTaken_);
            } else if (readLayerMetadataText(x_, layer_)) {
            } else if (x_.is("Placemark")) {
                readPlacemark();
            }
        }
        return kOk;
    }

private:
    std::string text() { return x_.isSelfClosing() ? std::string() : std::string(x_.readElementText()); }

    void takeText(std::string& pending, std::string& layerField, bool& taken)
    {
        if (!taken) {
            layerField = text();
            taken = true;
        } else {
            pending = cutKmlText(text());
        }
    }

    enum class Made { Nothing, Waypoint, Track };

    void readPlacemark()
    {
        if (x_.isSelfClosing())
            return;
        while (x_.nextTag() && !x_.is("/Placemark")) {
            const Made made = readPlacemarkTag();
            if (made == Made::Waypoint)
                commitWaypoint();
            else if (made == Made::Track)
                commitTrack();
        }
    }

    Made readPlacemarkTag()
    {
        if (x_.is("name"))
            pendingName_ = cutKmlText(text());
        else if (x_.is("description"))
            pendingDesc_ = cutKmlText(text());
        else if (x_.is("width")) {
            double width = 0;
            if (!x_.isSelfClosing() && x_.readDouble(width))
                styleWidth_ = width;
            styleSeen_ = true;
        } else if (x_.is("color")) {
            long long color = 0;
            if (!x_.isSelfClosing() && x_.readHex(color))
                styleColor_ = static_cast<uint32_t>(color);
            styleSeen_ = true;
        } else if (x_.is("Point"))
            return readPoint() ? Made::Waypoint : Made::Nothing;
        else if (x_.is("gx:Track"))
            return readGxTrack() ? Made::Track : Made::Nothing;
        else if (x_.is("LineString"))
            return readLineTrack("/LineString") ? Made::Track : Made::Nothing;
        else if (x_.is("Polygon"))
            return readLineTrack("/Polygon") ? Made::Track : Made::Nothing;
        return Made::Nothing;
    }

    bool readPoint()
    {
        current_ = nextCountedSlot(layer_.waypoints, counts_.waypoints);
        if (!current_)
            return false;
        Waypoint& w = *current_;
        initWaypoint(w);
        if (x_.isSelfClosing())
            return true;
        while (x_.nextTag() && !x_.is("/Point")) {
            if (!x_.is("coordinates") || x_.isSelfClosing())
                continue;
            TokenCutter cut(x_.readElementText(), " ,\t\r\n");
            std::string_view lonText, latText;
            if (!cut.next(lonText) || !isNumberText(lonText) || !cut.next(latText) || !isNumberText(latText))
                continue;
            setPointPosition(w.position, port::catof(latText), port::catof(lonText));
            w.position.ele = kNoElevation;
            w.position.time = kNoTime;
            w.symbol = "Waypoint";
        }
        return true;
    }

    Track* startTrack()
    {
        Track* track = nextCountedSlot(layer_.tracks, counts_.tracks);
        if (track)
            initTrack(*track);
        return track;
    }

    bool readGxTrack()
    {
        const size_t capacity = gxTrackIndex_ < counts_.trackCoords.size() ? counts_.trackCoords[gxTrackIndex_] : 0;
        ++gxTrackIndex_;
        Track* track = startTrack();
        if (!track)
            return false;
        PointList& list = track->list;
        list.points.assign(capacity, noSamplePoint());
        size_t whenIndex = 0, coordIndex = 0;
        while (!x_.isSelfClosing() && x_.nextTag() && !x_.is("/gx:Track")) {
            if (x_.is("when")) {
                list.hasTime = 1;
                if (whenIndex < capacity && !x_.isSelfClosing())
                    list.points[whenIndex].time = x_.readTimeAt();
                ++whenIndex;
            } else if (x_.is("gx:coord") && coordIndex < capacity) {
                TrackPoint& p = list.points[coordIndex++];
                readGxCoord(p, list.hasTime != 0);
                list.hasEle = 1;
            }
        }
        list.points.resize(coordIndex);
        return true;
    }

    void readGxCoord(TrackPoint& p, bool timed)
    {
        double value[3] = {0, 0, kNoElevation};
        if (!x_.isSelfClosing()) {
            TokenCutter cut(x_.readElementText(), " \t\r\n");
            std::string_view token;
            for (double& v : value)
                if (cut.next(token))
                    v = port::catof(token);
        }
        setPointPosition(p, value[1], value[0]);
        p.ele = value[2];
        if (!timed)
            p.time = kNoTime;
    }

    // Tuples stand apart by white space; the values of one tuple by commas: longitude, latitude
    // and an optional altitude, which is not kept. The first tuple that is not two numbers ends
    // the list.
    static void readCoordinateTuples(std::string_view text, PointList& list)
    {
        TokenCutter tuples(text, " \t\r\n");
        std::string_view tuple;
        while (tuples.next(tuple)) {
            TokenCutter values(tuple, ",");
            std::string_view lonText, latText;
            if (!values.next(lonText) || !isNumberText(lonText) || !values.next(latText) || !isNumberText(latText))
                return;
            TrackPoint& p = appendNoSamplePoint(list);
            setPointPosition(p, port::catof(latText), port::catof(lonText));
        }
    }

    bool readLineTrack(std::string_view closing)
    {
        Track* track = startTrack();
        if (!track)
            return false;
        PointList& list = track->list;
        while (!x_.isSelfClosing() && x_.nextTag() && !x_.is(closing)) {
            if (!x_.is("coordinates"))
                continue;
            // Each ring starts the list afresh: of a polygon the last ring read is kept.
            list.points.clear();
            list.points.reserve(256);
            if (!x_.isSelfClosing())
                readCoordinateTuples(x_.readElementText(), list);
        }
        return true;
    }

    void commitWaypoint()
    {
        Waypoint& w = *current_;
        w.name = pendingName_;
        if (!pendingDesc_.empty())
            w.desc = pendingDesc_;
        pendingDesc_.clear();
    }

    void commitTrack()
    {
        Track& track = layer_.tracks.back();
        if (styleSeen_) {
            track.list.color = static_cast<int32_t>(styleColor_ & 0xFFFFFFu);
            track.list.width = static_cast<int8_t>(std::clamp(std::trunc(styleWidth_), -128.0, 127.0));
            track.list.alpha = static_cast<uint8_t>(styleColor_ >> 24);
            if (layer_.tracks.size() == 1)
                layer_.color = track.list.color;
        }
        track.name = pendingName_;
        if (!pendingDesc_.empty())
            track.desc = pendingDesc_;
    }

    XmlScanner& x_;
    Layer& layer_;
    KmlCounts counts_;
    size_t gxTrackIndex_ = 0;
    Waypoint* current_ = nullptr;
    std::string pendingName_ = "Placemark";
    std::string pendingDesc_;
    bool nameTaken_ = false;
    bool descTaken_ = false;
    uint32_t styleColor_ = 0xff0000ffu;
    double styleWidth_ = 3;
    bool styleSeen_ = false;
};

bool linkStartsWithAny(std::string_view text, const std::vector<std::string>& prefixes)
{
    for (const std::string& prefix : prefixes)
        if (!prefix.empty() && text.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

bool linkMentionsAny(std::string_view text, const std::vector<std::string>& prefixes)
{
    for (const std::string& prefix : prefixes)
        if (!prefix.empty() && text.find(prefix) != std::string_view::npos)
            return true;
    return false;
}

// A document that is only a network link to the web-map service is replaced by the linked
// document. Only an address that itself starts with one of the service's prefixes is fetched,
// never any address the document happens to name. kOk when the scanner holds the document to read.
int followNetworkLink(XmlScanner& x, const std::string& path)
{
    const std::string_view document = x.document();
    const std::vector<std::string> prefixes = networkLinkPrefixes();
    if (document.find("<NetworkLink>") == std::string_view::npos || !linkMentionsAny(document, prefixes))
        return kOk;
    bool anyTag = false, anyHref = false;
    std::string href;
    while (x.nextTag()) {
        anyTag = true;
        if (x.is("href")) {
            anyHref = true;
            href = x.isSelfClosing() ? std::string() : std::string(x.readElementText());
        }
    }
    x.rewind();
    if (!anyTag || !anyHref) {
        logPrintf("readTrack_KML: no link address in '%s'\n", path.c_str());
        return kFailed;
    }
    if (!linkStartsWithAny(href, prefixes)) {
        logPrintf("readTrack_KML: not following the link of '%s' to '%s'\n", path.c_str(), href.c_str());
        return kOk;
    }
    std::string response;
    const int got = fetchLinkedDocument(href, response, kMaxLinkedDocumentBytes);
    if (got <= 0 || response.find("302 Found") != std::string::npos) {
        logPrintf("readTrack_KML: Unable to fetch '%s'\n", href.c_str());
        return kLinkedDocumentUnavailable;
    }
    x.setDocument(response);
    return kOk;
}

int fillKmlLayer(XmlScanner& scanner, const std::string& path, Layer& layer)
{
    const int linked = followNetworkLink(scanner, path);
    if (linked != kOk)
        return linked;
    initLayer(layer);
    layer.path = path;
    KmlReader reader(scanner, layer);
    return reader.run();
}

const FormatRegistration kmlReaderFormat{".kml", {.read = readTrack_KML, .readBuffer = readKmlDocument}};

} // namespace

int readTrack_KML(const std::string& path, Layer& layer)
{
    return readXmlFile(kKmlReaderName, path, [&](XmlScanner& x) { return fillKmlLayer(x, path, layer); });
}

int readKmlDocument(std::string_view document, const std::string& path, Layer& layer)
{
    return readXmlText(kKmlReaderName, document, path, [&](XmlScanner& x) { return fillKmlLayer(x, path, layer); });
}

} // namespace terrakit
