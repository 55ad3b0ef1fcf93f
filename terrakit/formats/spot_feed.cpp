/*
 * Reads a message feed into one track and writes a layer back as plain waypoint lines or as
 * message lines. Reading makes two passes over one scanner: counting the closing message tags
 * sizes the point list, then messages fill it from the last slot down, which turns a newest-first
 * feed into time order. Slots that got no full position are squeezed out afterwards. The track
 * writer walks its points backwards, so the feed order returns. In both directions a point's power
 * field carries the message type instead of a sample.
 */
#include "terrakit/formats/spot_feed.h"

#include <cinttypes>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/port/safe_file.h"

#include "terrakit/core/log.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/xml_output.h"
#include "terrakit/formats/xml_scanner.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr const char* kSpotReaderName = "readTrack_SPOT";
constexpr const char* kSpotWriterName = "writeTrack_SPOT";

constexpr const char* kSpotPatternLines[] = {
    "<pattern>Solid</pattern>\n",
    "<pattern>Dash</pattern>\n",
    "<pattern>Long Dash</pattern>\n",
    "<pattern>Dot</pattern>\n",
    "<pattern>Dash Dot</pattern>\n",
};

// Colours are held as 0x00BBGGRR; files write them RRGGBB.
int32_t spotSwapRedBlue(long long colour)
{
    const auto c = static_cast<uint32_t>(colour);
    return static_cast<int32_t>((c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

// run() walks the same scanner again after this count, so the rewind is required: without it the
// second pass would start at the end of the document and find no message.
size_t countSpotMessages(XmlScanner& x)
{
    size_t count = 0;
    while (x.nextTag())
        if (x.is("/message"))
            ++count;
    x.rewind();
    return count;
}

class SpotFeedReader {
public:
    SpotFeedReader(XmlScanner& scanner, Layer& layer) : x_(scanner), layer_(layer) { }

    int run()
    {
        const size_t count = countSpotMessages(x_);
        Track& track = appendItem(layer_.tracks);
        initTrack(track);
        PointList& list = track.list;
        list.allocate(count);
        // readMessageField raises hasEle and hasTime when it meets such a field. hasPower stays 0
        // although power is filled, because the number there is a message type.
        list.hasEle = list.hasTime = list.hasHr = list.hasCad = list.hasPower = list.hasTemp = 0;
        size_t filled = 0;
        // Elements are char, not bool, because readMessage takes a reference to one and
        // std::vector<bool> cannot give a bool reference.
        std::vector<char> positioned(count, 0);
        while (x_.nextTag()) {
            if (x_.is("color")) {
                long long colour = 0;
                if (!x_.isSelfClosing() && x_.readHex(colour))
                    list.color = layer_.color = spotSwapRedBlue(colour);
            } else if (x_.is("esnName")) {
                layer_.name = text();
            } else if (x_.is("message")) {
                // With more opening than closing tags the unsigned slot index below would wrap
                // round; reading stops here instead and keeps the messages it has.
                if (filled >= count)
                    break;
                // With a count of 3 the messages land in slots 2, 1 and 0.
                const size_t slot = count - 1 - filled++;
                if (readMessage(list.points[slot], list, positioned[slot]) != kOk)
                    return kFailed;
            }
        }
        // A message without a position, or counted by its closing tag but never opened, is no
        // point: it would stand at 0 N 0 E.
        size_t kept = 0;
        // Compacts in place and keeps the order: kept never passes i, so no point is overwritten
        // before it was looked at. Flags 0, 1, 1 move points 1 and 2 to 0 and 1.
        for (size_t i = 0; i < count; ++i)
            if (positioned[i])
                list.points[kept++] = list.points[i];
        list.points.resize(kept);
        return kOk;
    }

private:
    std::string text() { return x_.isSelfClosing() ? std::string() : std::string(x_.readElementText()); }

    // positioned: the message gave both coordinates.
    int readMessage(TrackPoint& p, PointList& list, char& positioned)
    {
        p = noSamplePoint(); // its power -1 is the code of an unknown message type
        bool latRead = false, lonRead = false;
        if (!x_.isSelfClosing()) {
            while (x_.nextTag() && !x_.is("/message")) {
                if (x_.parseAttributes() != 0)
                    return kFailed;
                readMessageField(p, list, latRead, lonRead);
            }
        }
        positioned = latRead && lonRead;
        // The UTM position is derived from both coordinates, so it is set only once the whole
        // message is read; latitude and longitude may come in either order.
        if (positioned)
            setUtmFromLatLon(p);
        return kOk;
    }

    // A repeated field replaces the earlier one, and for a coordinate the last read also decides
    // whether it counts as given. The layer's name likewise ends up as the last messengerId or
    // esnName in the feed. The unixTime the writer emits is not read back.
    void readMessageField(TrackPoint& p, PointList& list, bool& latRead, bool& lonRead)
    {
        if (x_.isSelfClosing())
            return;
        double value = 0;
        if (x_.is("messengerId")) {
            layer_.name = text();
        } else if (x_.is("ele")) {
            if (x_.readDouble(value)) {
                p.ele = static_cast<float>(value);
                list.hasEle = 1;
            }
        } else if (x_.is("timestamp") || x_.is("dateTime")) {
            p.time = x_.readTimeAt();
            list.hasTime = 1;
        } else if (x_.is("latitude")) {
            latRead = x_.readDouble(p.lat);
        } else if (x_.is("longitude")) {
            lonRead = x_.readDouble(p.lon);
        } else if (x_.is("messageType")) {
            p.power = spotMessageType(text());
        }
    }

    XmlScanner& x_;
    Layer& layer_;
};

// Codes without a text of their own, kSpotOther among them, are written as TRACK, so an unknown
// type reads back as kSpotTrack.
const char* spotTypeText(int16_t code)
{
    switch (code) {
    case kSpotTest: return "TEST";
    case kSpotCustom: return "CUSTOM";
    case kSpotHelp: return "HELP";
    case kSpotEmergency: return "EMERGENCY";
    default: return "TRACK";
    }
}

// A name stands on a line of its own in the waypoint list: a line end in it would split it.
std::string spotListName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

// Four lines for each waypoint: name, latitude, longitude and the letter M. The degrees are worked
// out from the UTM position, not taken from the point's lat and lon.
bool writeSpotWaypoints(port::SafeFileWriter& out, const Layer& layer)
{
    for (const Waypoint& w : layer.waypoints) {
        const TrackPoint& p = w.position;
        double lat = 0, lon = 0;
        UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, p.zone, lat, lon);
        if (!out.printf("%s\n%f\n%f\nM\n", spotListName(w.name.view()).c_str(), lat, lon))
            return false;
    }
    return true;
}

bool writeSpotTracks(port::SafeFileWriter& out, const Layer& layer)
{
    std::string messenger;
    appendEscapedText(messenger, layer.name);
    for (const Track& t : layer.tracks) {
        const PointList& list = t.list;
        if (list.points.empty())
            continue;
        // The mask keeps %06x at six digits: a held 0x0000FF is written as ff0000.
        const auto rrggbb = static_cast<uint32_t>(spotSwapRedBlue(list.color)) & 0xFFFFFF;
        if (!out.printf("<color>%06x</color>\n<opacity>%.2f</opacity>\n<width>%.4f</width>\n", rrggbb,
                list.alpha / 255.0, list.width / 5.0))
            return false;
        // A pattern number beyond the table writes no pattern line.
        if (list.pattern < std::size(kSpotPatternLines) && !out.write(kSpotPatternLines[list.pattern]))
            return false;
        for (auto p = list.points.rbegin(); p != list.points.rend(); ++p) {
            // The full time: the low 32 bits alone turn negative in 2038.
            if (!out.printf("    <message><messengerId>%s</messengerId><messageType>%s</messageType><dateTime>%s"
                            "</dateTime><unixTime>%" PRId64 "</unixTime><latitude>%f</latitude><longitude>%f"
                            "</longitude></message>\n",
                    messenger.c_str(), spotTypeText(p->power), formatPointTime(p->time, p->fraction).c_str(), p->time,
                    p->lat, p->lon))
                return false;
        }
    }
    return true;
}

int readSpotFile(const std::string& path, Layer& layer) { return readTrack_SPOT(std::nullopt, path, layer); }

const FormatRegistration spotFormat{".spot", {.read = readSpotFile, .write = writeTrack_SPOT}};

} // namespace

int16_t spotMessageType(std::string_view text)
{
    int16_t code = kSpotOther;
    const std::pair<const char*, SpotMessageType> names[] = {{"EMERGENCY", kSpotEmergency}, {"TEST", kSpotTest},
        {"TRACK", kSpotTrack}, {"CUSTOM", kSpotCustom}, {"HELP", kSpotHelp}};
    // The loop has no early exit, so a later name in the table wins: "TEST HELP" gives kSpotHelp.
    // The match is case-sensitive, and "track" gives kSpotOther.
    for (const auto& [name, type] : names)
        if (text.find(name) != std::string_view::npos)
            code = type;
    return code;
}

int readTrack_SPOT(std::optional<std::string_view> feed, const std::string& path, Layer& layer)
{
    const auto fill = [&](XmlScanner& x) {
        initLayer(layer);
        layer.path = path;
        const int result = SpotFeedReader(x, layer).run();
        dropOffEarthPositions(kSpotReaderName, path, layer);
        return result;
    };
    return feed ? readXmlText(kSpotReaderName, *feed, path, fill) : readXmlFile(kSpotReaderName, path, fill);
}

int writeTrack_SPOT(const std::string& path, const Layer& layer)
{
    port::SafeFileWriter out;
    if (!out.open(path)) {
        logPrintf("%s: cannot create '%s': %s\n", kSpotWriterName, path.c_str(), out.error().c_str());
        return kFailed;
    }
    // Waypoints take precedence: a layer that has any is written without its tracks.
    const bool written = runGuarded(kSpotWriterName, false,
        [&] { return layer.waypoints.empty() ? writeSpotTracks(out, layer) : writeSpotWaypoints(out, layer); });
    // commit() is tried only after every write succeeded, and the error text is logged before
    // abandon() is called.
    if (!written || !out.commit()) {
        logPrintf("%s: cannot write '%s': %s\n", kSpotWriterName, path.c_str(), out.error().c_str());
        out.abandon();
        return kFailed;
    }
    return kOk;
}

} // namespace terrakit
