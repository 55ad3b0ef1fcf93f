#include "terrakit/formats/kml_reader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/port/read_note.h"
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

// The scanner names a tag by what stands before the first blank, so that "<when/>" is "when/":
// an element that closes itself is that element all the same.
bool isKmlTag(const XmlScanner& x, std::string_view name)
{
    if (x.is(name))
        return true;
    const std::string_view tag = x.tagText();
    return tag.size() == name.size() + 2 && tag.substr(1, name.size()) == name && tag.back() == '/';
}

// A track of times and positions: gx:Track of KML 2.2's extensions, or Track as KML 2.3 names it.
bool isTrackTag(const XmlScanner& x) { return x.is("gx:Track") || x.is("Track"); }
bool isTrackEndTag(const XmlScanner& x) { return x.is("/gx:Track") || x.is("/Track"); }
bool isCoordTag(const XmlScanner& x) { return isKmlTag(x, "gx:coord") || isKmlTag(x, "coord"); }

// What the counting pass found; the filling pass never goes beyond it.
struct KmlCounts {
    size_t waypoints = 0;
    size_t tracks = 0;
    std::vector<size_t> trackCoords; // per track of times and positions, in document order
};

KmlCounts countKmlItems(XmlScanner& x)
{
    KmlCounts counts;
    size_t* coords = nullptr;
    x.rewind();
    while (x.nextTag()) {
        if (isKmlTag(x, "Point"))
            ++counts.waypoints;
        else if (isKmlTag(x, "LineString") || isKmlTag(x, "Polygon"))
            ++counts.tracks;
        else if (isTrackTag(x)) {
            ++counts.tracks;
            coords = &counts.trackCoords.emplace_back(0);
            if (x.isSelfClosing())
                coords = nullptr;
        } else if (isTrackEndTag(x))
            coords = nullptr;
        else if (isCoordTag(x) && coords)
            ++*coords;
    }
    x.rewind();
    return counts;
}

bool isKmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One tuple of a coordinates text: longitude, latitude and, when given, the altitude.
struct KmlTuple {
    double lon = 0, lat = 0, alt = kNoElevation;
    bool hasAlt = false;
};

// Tuples stand apart by white space and the values of one tuple by commas, which writers often
// set blanks beside ("8.0, 47.0, 10"). Calls each(tuple) for every tuple of two or three
// numbers; the number of tuples that were not.
template <typename Each>
size_t forEachKmlTuple(std::string_view text, Each&& each)
{
    constexpr size_t kMostValues = 3;
    size_t at = 0, unreadable = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && isKmlBlank(text[at]))
            ++at;
    };
    for (skipBlanks(); at < text.size(); skipBlanks()) {
        double values[kMostValues] = {};
        size_t count = 0;
        bool readable = true;
        for (;;) {
            const size_t start = at;
            while (at < text.size() && !isKmlBlank(text[at]) && text[at] != ',')
                ++at;
            const std::optional<double> value = numberValue(text.substr(start, at - start));
            readable = readable && value && count < kMostValues;
            if (readable)
                values[count++] = *value;
            skipBlanks();
            if (at >= text.size() || text[at] != ',')
                break;
            ++at;
            skipBlanks();
        }
        if (!readable || count < 2) {
            ++unreadable;
            continue;
        }
        KmlTuple tuple{values[0], values[1], count == 3 ? values[2] : kNoElevation, count == 3};
        each(tuple);
    }
    return unreadable;
}

// A gx:coord's text: longitude, latitude and an optional altitude apart by white space.
std::optional<KmlTuple> readKmlCoord(std::string_view text)
{
    TokenCutter cut(text, " \t\r\n");
    std::string_view token;
    double values[3] = {0, 0, kNoElevation};
    size_t count = 0;
    while (cut.next(token)) {
        const std::optional<double> value = numberValue(token);
        if (!value || count == 3)
            return std::nullopt;
        values[count++] = *value;
    }
    if (count < 2)
        return std::nullopt;
    return KmlTuple{values[0], values[1], values[2], count == 3};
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

    // Geometries met, and coordinates in them that could not be read.
    size_t geometries() const { return geometries_; }
    size_t unreadable() const { return unreadable_; }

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
        } else if (isKmlTag(x_, "Point"))
            return readPoint() ? Made::Waypoint : Made::Nothing;
        else if (isTrackTag(x_))
            return readGxTrack() ? Made::Track : Made::Nothing;
        else if (isKmlTag(x_, "LineString"))
            return readLineTrack("/LineString") ? Made::Track : Made::Nothing;
        else if (isKmlTag(x_, "Polygon"))
            return readLineTrack("/Polygon") ? Made::Track : Made::Nothing;
        return Made::Nothing;
    }

    // A point without readable coordinates is no waypoint: it would stand at 0 N 0 E.
    bool readPoint()
    {
        ++geometries_;
        std::optional<KmlTuple> position;
        if (!x_.isSelfClosing()) {
            while (x_.nextTag() && !x_.is("/Point")) {
                if (!x_.is("coordinates") || x_.isSelfClosing() || position)
                    continue;
                forEachKmlTuple(x_.readElementText(), [&](const KmlTuple& tuple) {
                    if (!position)
                        position = tuple;
                });
            }
        }
        if (!position) {
            ++unreadable_;
            return false;
        }
        current_ = nextCountedSlot(layer_.waypoints, counts_.waypoints);
        if (!current_)
            return false;
        Waypoint& w = *current_;
        initWaypoint(w);
        setPointPosition(w.position, position->lat, position->lon);
        w.position.ele = kNoElevation;
        w.position.time = kNoTime;
        w.symbol = "Waypoint";
        return true;
    }

    Track* startTrack()
    {
        Track* track = nextCountedSlot(layer_.tracks, counts_.tracks);
        if (track)
            initTrack(*track);
        return track;
    }

    // Times and positions pair by their order: the n-th when belongs to the n-th coord. A coord
    // that cannot be read takes its when with it. Elements inside may close themselves (an
    // untimed point's <when/>) without ending the track.
    bool readGxTrack()
    {
        ++geometries_;
        const size_t capacity = gxTrackIndex_ < counts_.trackCoords.size() ? counts_.trackCoords[gxTrackIndex_] : 0;
        ++gxTrackIndex_;
        const bool empty = x_.isSelfClosing();
        Track* track = startTrack();
        if (!track)
            return false;
        PointList& list = track->list;
        list.points.assign(capacity, noSamplePoint());
        std::vector<char> readable(capacity, 0);
        size_t whenIndex = 0, coordIndex = 0;
        while (!empty && x_.nextTag() && !isTrackEndTag(x_)) {
            if (isKmlTag(x_, "when")) {
                if (whenIndex < capacity && !x_.isSelfClosing()) {
                    list.points[whenIndex].time = x_.readTimeAt();
                    list.hasTime |= list.points[whenIndex].time != kNoTime;
                }
                ++whenIndex;
            } else if (isCoordTag(x_) && coordIndex < capacity) {
                const size_t at = coordIndex++;
                const std::optional<KmlTuple> coord =
                    x_.isSelfClosing() ? std::nullopt : readKmlCoord(x_.readElementText());
                if (!coord)
                    continue;
                TrackPoint& p = list.points[at];
                setPointPosition(p, coord->lat, coord->lon);
                p.ele = coord->alt;
                list.hasEle |= coord->hasAlt;
                readable[at] = 1;
            }
        }
        keepReadablePoints(list, readable, coordIndex);
        return true;
    }

    void keepReadablePoints(PointList& list, const std::vector<char>& readable, size_t read)
    {
        std::vector<TrackPoint>& points = list.points.edit();
        size_t kept = 0;
        for (size_t i = 0; i < read; ++i)
            if (readable[i])
                points[kept++] = points[i];
        unreadable_ += read - kept;
        points.resize(kept);
    }

    // Altitudes are read as elevations; a list whose altitudes are all 0 has none, since writers
    // pad every tuple with a 0 where they have no elevation.
    static void readCoordinateTuples(std::string_view text, PointList& list, size_t& unreadable)
    {
        bool anyAltitude = false, allZero = true;
        unreadable += forEachKmlTuple(text, [&](const KmlTuple& tuple) {
            TrackPoint& p = appendNoSamplePoint(list);
            setPointPosition(p, tuple.lat, tuple.lon);
            p.ele = tuple.alt;
            anyAltitude |= tuple.hasAlt;
            allZero = allZero && (!tuple.hasAlt || tuple.alt == 0);
        });
        if (anyAltitude && allZero)
            for (TrackPoint& p : list.points.edit())
                p.ele = kNoElevation;
        list.hasEle = anyAltitude && !allZero;
    }

    bool readLineTrack(std::string_view closing)
    {
        Track* track = startTrack();
        if (!track)
            return false;
        ++geometries_;
        PointList& list = track->list;
        const bool empty = x_.isSelfClosing();
        while (!empty && x_.nextTag() && !x_.is(closing)) {
            if (!x_.is("coordinates"))
                continue;
            // Each ring starts the list afresh: of a polygon the last ring read is kept.
            list.points.clear();
            list.points.reserve(256);
            list.hasEle = 0;
            if (!x_.isSelfClosing())
                readCoordinateTuples(x_.readElementText(), list, unreadable_);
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
    size_t geometries_ = 0;
    size_t unreadable_ = 0;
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

// The text of the last href element of the document; anyTag and anyHref say whether there was
// any tag and any href at all.
struct LinkAddress {
    bool anyTag = false, anyHref = false;
    std::string href;
};

LinkAddress linkAddressOf(XmlScanner& x)
{
    LinkAddress link;
    while (x.nextTag()) {
        link.anyTag = true;
        if (x.is("href")) {
            link.anyHref = true;
            link.href = x.isSelfClosing() ? std::string() : std::string(x.readElementText());
        }
    }
    x.rewind();
    return link;
}

// A document that is only a network link to the web-map service is replaced by the linked
// document. Only an address that itself starts with one of the service's prefixes is fetched,
// never any address the document happens to name; notFollowed gets the address of a link that
// is not. kOk when the scanner holds the document to read.
int followNetworkLink(XmlScanner& x, const std::string& path, std::optional<std::string>& notFollowed)
{
    const std::string_view document = x.document();
    const std::vector<std::string> prefixes = networkLinkPrefixes();
    if (document.find("<NetworkLink>") == std::string_view::npos)
        return kOk;
    if (!linkMentionsAny(document, prefixes)) {
        notFollowed = linkAddressOf(x).href;
        return kOk;
    }
    const LinkAddress link = linkAddressOf(x);
    const std::string& href = link.href;
    if (!link.anyTag || !link.anyHref) {
        logPrintf("readTrack_KML: no link address in '%s'\n", path.c_str());
        return kFailed;
    }
    if (!linkStartsWithAny(href, prefixes)) {
        logPrintf("readTrack_KML: not following the link of '%s' to '%s'\n", path.c_str(), href.c_str());
        notFollowed = href;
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

bool layerHasPositions(const Layer& layer)
{
    return !layer.waypoints.empty() ||
        std::any_of(layer.tracks.begin(), layer.tracks.end(), [](const Track& t) { return !t.list.points.empty(); });
}

// Coordinates that could not be read are said in the log; a document with geometry of which
// nothing could be read fails rather than give an empty layer as if the file held none.
int reportUnreadGeometry(const KmlReader& reader, const std::string& path, const Layer& layer)
{
    if (reader.unreadable() > 0)
        logPrintf("readTrack_KML: %zu coordinates that are no positions left out of '%s'\n", reader.unreadable(),
            path.c_str());
    if (reader.geometries() > 0 && !layerHasPositions(layer)) {
        logPrintf(
            "readTrack_KML: no position read from the %zu geometries of '%s'\n", reader.geometries(), path.c_str());
        return kFailed;
    }
    return kOk;
}

// A file that shows nothing because its network link was not followed says so.
void noteUnfollowedLink(const std::string& href)
{
    port::noteRead("It holds a network link" + (href.empty() ? std::string() : " to \"" + href + "\"") +
        ", which is not followed: only links to the web-map service are fetched.");
}

int fillKmlLayer(XmlScanner& scanner, const std::string& path, Layer& layer)
{
    std::optional<std::string> notFollowed;
    const int linked = followNetworkLink(scanner, path, notFollowed);
    if (linked != kOk)
        return linked;
    initLayer(layer);
    layer.path = path;
    KmlReader reader(scanner, layer);
    const int result = reader.run();
    dropOffEarthPositions(kKmlReaderName, path, layer);
    const int read = result == kOk ? reportUnreadGeometry(reader, path, layer) : result;
    if (read == kOk && notFollowed && !layerHasPositions(layer))
        noteUnfollowedLink(*notFollowed);
    return read;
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
