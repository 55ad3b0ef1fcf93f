#include "terrakit/formats/gpx_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "terrakit/core/log.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr int32_t rgb(int red, int green, int blue) { return red + 256 * green + 65536 * blue; }

// A colour written as RRGGBB becomes the engine's 0x00BBGGRR.
int32_t colorFromRrggbb(long long value)
{
    const auto v = static_cast<uint32_t>(value) & 0xFFFFFFu;
    return static_cast<int32_t>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

// A number cut to an integer and kept inside the field it goes to.
template <typename T>
T cutToRange(double value)
{
    if (std::isnan(value))
        return 0;
    const double cut = std::trunc(value);
    return static_cast<T>(
        std::clamp(cut, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max())));
}

// A sensor byte outside 0-255 is no sample rather than its value modulo 256.
uint8_t sensorByte(long long value, uint8_t none)
{
    return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : none;
}

bool setLinePattern(std::string_view name, uint8_t& pattern)
{
    static constexpr std::pair<std::string_view, uint8_t> kPatterns[] = {
        {"Solid", 0}, {"Dash", 1}, {"Long Dash", 2}, {"Dot", 3}, {"Dash Dot", 4}};
    for (const auto& [text, value] : kPatterns) {
        if (name == text) {
            pattern = value;
            return true;
        }
    }
    return false;
}

class GpxReader {
public:
    GpxReader(XmlScanner& scanner, Layer& layer) : x_(scanner), layer_(layer) { }

    int run()
    {
        while (x_.nextTag()) {
            if (readLayerExtension() < 0 || readMetadata() < 0)
                return kFailed;
            if (x_.is("wpt") && readWaypoint() < 0)
                return kFailed;
            if (x_.is("trk") && readTrack() < 0)
                return kFailed;
            if (x_.is("rte") && readRoute() < 0)
                return kFailed;
        }
        if (layerColorGiven_)
            for (Track& track : layer_.tracks)
                track.list.color = layer_.color;
        return kOk;
    }

private:
    // Walks the tags after the current one up to the closing tag, handing each other tag to
    // visit; a self-closing start tag has nothing to walk. kFailed as soon as visit fails.
    template <typename Visit>
    int walkUntil(std::string_view closing, Visit&& visit)
    {
        if (x_.isSelfClosing())
            return kOk;
        while (x_.nextTag()) {
            if (x_.is(closing))
                return kOk;
            if (visit() < 0)
                return kFailed;
        }
        return kOk;
    }

    std::string text() { return x_.isSelfClosing() ? std::string() : std::string(x_.readElementText()); }

    long long integer()
    {
        long long value = 0;
        x_.readInt(value);
        return value;
    }

    long long hex()
    {
        long long value = 0;
        x_.readHex(value);
        return value;
    }

    bool number(double& value) { return !x_.isSelfClosing() && x_.readDouble(value); }

    int readLayerExtension()
    {
        if (x_.is("Mapwright:picDirectory"))
            layer_.picDirectory = text();
        else if (x_.is("Mapwright:picHTMLDirectory"))
            layer_.picHTMLDirectory = text();
        else if (x_.is("Mapwright:picOffset"))
            layer_.picOffset = cutToRange<int32_t>(static_cast<double>(integer()));
        else if (x_.is("Mapwright:color")) {
            layer_.color = colorFromRrggbb(hex());
            layerColorGiven_ = true;
        } else if (x_.is("Mapwright:graph"))
            layer_.isGraph = integer() != 0 ? 1 : 0;
        return kOk;
    }

    int readMetadata()
    {
        if (x_.is("name"))
            layer_.name = text();
        else if (x_.is("desc"))
            layer_.desc = text();
        else if (x_.is("author"))
            return readAuthor();
        else if (x_.is("link"))
            return readLink(layer_.url, layer_.urlname);
        else
            readLayerMetadataText(x_, layer_);
        return kOk;
    }

    // GPX 1.0 writes the author as text; GPX 1.1 as a person with name and e-mail parts.
    int readAuthor()
    {
        if (x_.isSelfClosing())
            return kOk;
        std::string authorText(x_.readElementText());
        if (!x_.nextTag())
            return kOk;
        if (x_.is("/author")) {
            layer_.author = std::move(authorText);
            return kOk;
        }
        do {
            if (x_.is("/author"))
                return kOk;
            if (x_.is("name"))
                layer_.author = text();
            if (x_.is("email")) {
                if (x_.parseAttributes() < 0)
                    return kFailed;
                layer_.email = x_.getAttributeText("id") + "@" + x_.getAttributeText("domain");
            }
        } while (x_.nextTag());
        return kOk;
    }

    template <typename Text>
    int readLink(Text& url, Text& urlname)
    {
        if (x_.parseAttributes() < 0)
            return kFailed;
        url = x_.getAttributeHref();
        return walkUntil("/link", [&] {
            if (x_.is("text"))
                urlname = text();
            return kOk;
        });
    }

    // Latitude and longitude from the lat and lon attributes (-1 when absent).
    void setLatLon(TrackPoint& p)
    {
        p.lat = x_.getAttributeNumber("lat");
        p.lon = x_.getAttributeNumber("lon");
    }

    // Position from the attributes, UTM on WGS-84.
    void setPosition(TrackPoint& p)
    {
        setLatLon(p);
        setUtmFromLatLon(p);
    }

    int readWaypoint()
    {
        if (x_.parseAttributes() < 0)
            return kFailed;
        Waypoint& w = appendItem(layer_.waypoints);
        initWaypoint(w);
        setPosition(w.position);
        w.name = std::to_string(layer_.waypoints.size() - 1);
        return walkUntil("/wpt", [&] {
            if (x_.is("name"))
                w.name = text();
            else if (x_.is("desc"))
                w.desc = text();
            else if (x_.is("cmt"))
                w.cmt = text();
            else if (x_.is("url"))
                w.url = text();
            else if (x_.is("urlname"))
                w.urlname = text();
            else if (x_.is("link"))
                return readLink(w.url, w.urlname);
            else if (x_.is("type"))
                w.type = text();
            else if (x_.is("sym"))
                w.symbol = text();
            else if (x_.is("ele")) {
                double ele = 0;
                if (number(ele))
                    w.position.ele = static_cast<float>(ele);
            } else if (x_.is("time"))
                w.position.time = x_.readIsoTime(w.position.fraction);
            return kOk;
        });
    }

    // The six texts tracks and routes share; true when the tag was one of them.
    int readTrackText(Track& track)
    {
        if (x_.is("name"))
            track.name = text();
        else if (x_.is("cmt"))
            track.cmt = text();
        else if (x_.is("desc"))
            track.desc = text();
        else if (x_.is("src"))
            track.src = text();
        else if (x_.is("url"))
            track.url = text();
        else if (x_.is("urlname"))
            track.urlname = text();
        else if (x_.is("link"))
            return readLink(track.url, track.urlname);
        return kOk;
    }

    Track& startTrack()
    {
        Track& track = appendItem(layer_.tracks);
        initTrack(track);
        return track;
    }

    // Room for the track's points, counted ahead, so that the list is allocated once.
    void reserveTrackPoints(PointList& list)
    {
        if (x_.isSelfClosing())
            return;
        if (const size_t count = x_.countTagsUntil("trkpt", "/trk"))
            reservePoints(list, count);
    }

    // A list that turned out far shorter than its room (a track followed by others) gives the
    // room back.
    static void releaseSpareRoom(PointList& list)
    {
        if (list.points.capacity() > list.points.size() + list.points.size() / 4 + 1024)
            list.points.shrink_to_fit();
    }

    int readTrack()
    {
        const bool firstOfFile = layer_.tracks.empty();
        Track& track = startTrack();
        reserveTrackPoints(track.list);
        const PointPagesAhead pagesAhead(track.list);
        bool segmentPending = false;
        return finishList(track.list, walkUntil("/trk", [&] {
            if (x_.is("extensions"))
                readTrackExtensions(track.list, firstOfFile);
            if (readTrackText(track) < 0)
                return kFailed;
            if (x_.is("trkseg")) {
                segmentPending = !track.list.points.empty();
                return walkUntil("/trkseg",
                    [&] { return x_.is("trkpt") ? readPoint(track.list, "/trkpt", segmentPending, false) : 0; });
            }
            return kOk;
        }));
    }

    int readRoute()
    {
        Track& track = startTrack();
        track.isRoute = 1;
        bool noSegment = false;
        return finishList(track.list, walkUntil("/rte", [&] {
            if (readTrackText(track) < 0)
                return kFailed;
            return x_.is("rtept") ? readPoint(track.list, "/rtept", noSegment, true) : 0;
        }));
    }

    // A list read to its end gives back room it did not need, and its points get their UTM
    // positions. Passes result on.
    static int finishList(PointList& list, int result)
    {
        releaseSpareRoom(list);
        setUtmPositions(list.points);
        return result;
    }

    int readPoint(PointList& list, std::string_view closing, bool& segmentPending, bool isRoutePoint)
    {
        if (x_.parseAttributes() < 0)
            return kFailed;
        TrackPoint& p = appendNoSamplePoint(list);
        p.newSegment = segmentPending ? 1 : 0;
        segmentPending = false;
        setLatLon(p);
        return walkUntil(closing, [&] {
            if (x_.parseAttributes() < 0)
                return kFailed;
            readPointValue(list, p, isRoutePoint);
            return kOk;
        });
    }

    void readPointValue(PointList& list, TrackPoint& p, bool isRoutePoint)
    {
        double value = 0;
        if (x_.is("ele")) {
            if (number(value))
                p.ele = static_cast<float>(value);
            list.hasEle = 1;
        } else if (x_.is("time")) {
            if (isRoutePoint) {
                p.time = x_.readTimeAt();
            } else {
                p.time = x_.readIsoTime(p.fraction);
            }
            list.hasTime = 1;
        } else if (isRoutePoint) {
            return;
        } else if (x_.is("gpxtpx:hr")) {
            p.hr = sensorByte(integer(), kNoHeartRateAlt);
            list.hasHr = 1;
        } else if (x_.is("gpxtpx:cad")) {
            p.cad = sensorByte(integer(), kNoCadence);
            list.hasCad = 1;
        } else if (x_.is("gpxx:Temperature") || x_.is("gpxtpx:atemp")) {
            if (number(value))
                p.temp = static_cast<float>(value);
            list.hasTemp = 1;
        }
    }

    void readTrackExtensions(PointList& list, bool firstOfFile)
    {
        walkUntil("/extensions", [&] {
            if (x_.is("gpxx:TrackExtension"))
                walkUntil("/gpxx:TrackExtension", [&] {
                    if (x_.is("gpxx:DisplayColor"))
                        list.color = colorFromDisplayName(text());
                    return kOk;
                });
            if (x_.is("line"))
                walkUntil("/line", [&] {
                    readLineStyle(list, firstOfFile);
                    return kOk;
                });
            return kOk;
        });
    }

    void readLineStyle(PointList& list, bool firstOfFile)
    {
        double value = 0;
        if (x_.is("width") && number(value))
            list.width = cutToRange<int8_t>(value * 5);
        else if (x_.is("opacity") && number(value))
            list.alpha = cutToRange<uint8_t>(value * 255);
        else if (x_.is("color")) {
            list.color = colorFromRrggbb(hex());
            if (firstOfFile)
                layer_.color = list.color;
        } else if (x_.is("pattern"))
            setLinePattern(text(), list.pattern);
    }

    XmlScanner& x_;
    Layer& layer_;
    bool layerColorGiven_ = false;
};

int fillGpxLayer(XmlScanner& scanner, const std::string& path, Layer& layer)
{
    initLayer(layer);
    layer.path = path;
    GpxReader reader(scanner, layer);
    return reader.run();
}

const FormatRegistration gpxFormat{".gpx", {.read = readTrack_GPX}};

} // namespace

int32_t colorFromDisplayName(std::string_view name)
{
    static constexpr std::pair<std::string_view, int32_t> kColors[] = {
        {"Green", rgb(0, 255, 0)},
        {"DarkGreen", rgb(0, 160, 0)},
        {"Yellow", rgb(255, 255, 0)},
        {"DarkYellow", rgb(160, 160, 0)},
        {"Black", rgb(0, 0, 0)},
        {"Blue", rgb(0, 0, 255)},
        {"DarkBlue", rgb(0, 0, 160)},
        {"Red", rgb(255, 0, 0)},
        {"DarkRed", rgb(160, 0, 0)},
        {"White", rgb(255, 255, 255)},
        {"Cyan", rgb(0, 255, 255)},
        {"DarkCyan", rgb(0, 160, 160)},
        {"Magenta", rgb(255, 0, 255)},
        {"DarkMagenta", rgb(160, 0, 160)},
        {"DarkGray", rgb(102, 102, 102)},
        {"LightGrey", rgb(202, 202, 202)},
        {"Transparent", rgb(242, 242, 242)},
    };
    for (const auto& [text, color] : kColors)
        if (name == text)
            return color;
    return rgb(255, 0, 0);
}

int readTrack_GPX(const std::string& path, Layer& layer)
{
    logPrintf("readTrack_GPX: Reading '%s'\n", path.c_str());
    return readXmlFile("readTrack_GPX", path, [&](XmlScanner& x) { return fillGpxLayer(x, path, layer); });
}

int readGpxDocument(std::string_view document, const std::string& path, Layer& layer)
{
    return readXmlText("readTrack_GPX", document, path, [&](XmlScanner& x) { return fillGpxLayer(x, path, layer); });
}

} // namespace terrakit
