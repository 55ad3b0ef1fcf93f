/*
 * Turns a Layer into a GPX 1.1 document and puts it on disk through a SafeFileWriter, settled by
 * one commit at the end. writeTrack_GPX opens the file and runs GpxDocument::write under a guard;
 * the bounds in the metadata need a pass over the positions before those are written themselves.
 * Output takes two routes into the same file: raw(), element() and link() write at once, while
 * Line collects markup and numbers until writeTo(). Whatever waits in line_ must be flushed before
 * a direct call, or the document comes out in the wrong order. Waypoints and routes take their
 * coordinates from the UTM grid position, tracks from the stored latitude and longitude.
 */
#include "terrakit/formats/gpx_writer.h"

#include "platform/port/numbers.h"
#include "platform/port/safe_file.h"
#include "platform/port/text_encoding.h"

#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/xml_output.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#ifdef MW_TEST_HOOKS
#include "terrakit/model/fault_injection.h"
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

// Our own namespace and its schema document are settings of the build (MW_GPX_NAMESPACE_URI,
// MW_GPX_SCHEMA_URI).
#ifndef MW_GPX_NAMESPACE_URI
#define MW_GPX_NAMESPACE_URI "http://www.mapwright.example/xmlschemas/GpxExtensions/v1"
#endif
#ifndef MW_GPX_SCHEMA_URI
// Built by joining adjacent string literals, so MW_GPX_NAMESPACE_URI has to be a quoted literal; a
// build that sets just the namespace gets a schema address beneath it.
#define MW_GPX_SCHEMA_URI MW_GPX_NAMESPACE_URI "/GpxExtensions.xsd"
#endif

namespace terrakit {
namespace {

#ifdef MW_TEST_HOOKS
// Armed by faultNextGpxSaveForTest and cleared by the first writeTrack call that sees it; a save
// that writes no track leaves it armed.
std::atomic<bool> faultNextSave{false};
#endif

// XML readers compare namespace names character by character, so a change to one of these makes
// the elements under it unknown to other programs.
constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/1";
constexpr const char* kGpxSchema = "http://www.topografix.com/GPX/1/1/gpx.xsd";
constexpr const char* kStyleNamespace = "http://www.topografix.com/GPX/gpx_style/0/2";
constexpr const char* kStyleSchema = "http://www.topografix.com/GPX/gpx_style/0/2/gpx_style.xsd";
constexpr const char* kGarminGpxNamespace = "http://www.garmin.com/xmlschemas/GpxExtensions/v3";
constexpr const char* kGarminTrackPointNamespace = "http://www.garmin.com/xmlschemas/TrackPointExtension/v1";
constexpr const char* kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

struct NamedColor {
    uint8_t red, green, blue;
    const char* name;
};

// Matched on all three components exactly. "Transparent" is an ordinary grey here: the layer's
// alpha plays no part in choosing a name.
constexpr NamedColor kDisplayColors[] = {
    {0, 255, 0, "Green"},
    {0, 255, 255, "Cyan"},
    {255, 255, 0, "Yellow"},
    {0, 160, 0, "DarkGreen"},
    {0, 160, 160, "DarkCyan"},
    {160, 160, 0, "DarkYellow"},
    {0, 0, 255, "Blue"},
    {255, 255, 255, "White"},
    {0, 0, 160, "DarkBlue"},
    {0, 0, 0, "Black"},
    {255, 0, 0, "Red"},
    {255, 0, 255, "Magenta"},
    {160, 0, 0, "DarkRed"},
    {160, 0, 160, "DarkMagenta"},
    {102, 102, 102, "DarkGray"},
    {242, 242, 242, "Transparent"},
};

// Indexed by PointList::pattern, so the order is part of the data's meaning: pattern 3 gives Dot.
// A new pattern belongs at the end.
constexpr const char* kPatternLines[] = {
    "<pattern>Solid</pattern>\n",
    "<pattern>Dash</pattern>\n",
    "<pattern>Long Dash</pattern>\n",
    "<pattern>Dot</pattern>\n",
    "<pattern>Dash Dot</pattern>\n",
};

// Track points are handed to the file in batches of about this many bytes.
constexpr size_t kPointBatchBytes = 1 << 16;

// Appends text and numbers to a line without going through the locale: the document is written
// a line (or a track point) at a time.
class Line {
public:
    // Adds t as it stands, with no escaping, so it suits markup, constants and formatted values.
    // Names, descriptions and other free text from the layer go through element(), link() or
    // writeEscapedText().
    Line& text(std::string_view t)
    {
        buffer_.append(t);
        return *this;
    }
    // As "%.*f" writes it, whatever the locale. Most values are scaled to a whole number and
    // printed as digits; a value whose scaled form lies too near a rounding tie to be sure of,
    // or that is too large, takes the exact (slower) conversion.
    Line& fixed(double value, int decimals)
    {
        static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
        // Decimals outside the table get 1e300, which fails the next test and leads to the exact
        // conversion. So do NaN and infinity, for which the comparison is false as well.
        const double scaled = decimals >= 0 && decimals <= 6 ? std::fabs(value) * kScale[decimals] : 1e300;
        // Below 1e15 a double still holds steps of 0.125 or finer, so the whole part and the half
        // are exact. 47.1234567 with 6 decimals scales to about 47123456.7, well away from the
        // tie, and is rounded up to 47123457, printed as 47.123457.
        if (scaled < 1e15) {
            const double whole = std::floor(scaled);
            // The multiplication may itself round, by a little over 1e-16 of the result, so a
            // value this near a half could fall on the wrong side. 1.005 with 2 decimals scales to
            // 100.49999999999999: the distance of about 1.4e-14 is under the limit of about 1e-13,
            // and the exact conversion decides.
            const double tieDistance = std::fabs(scaled - whole - 0.5);
            if (tieDistance > 1e-15 * std::max(1.0, scaled))
                return scaledDigits(
                    static_cast<uint64_t>(scaled - whole > 0.5 ? whole + 1 : whole), decimals, std::signbit(value));
        }
        // The largest double has 309 digits before the point, which leaves room for the sign, the
        // point and the few decimals asked for here.
        char digits[352];
        auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
        buffer_.append(digits, result.ptr);
        return *this;
    }
    // The shortest text that reads back to the value (see port::writeShortestFixed).
    Line& shortest(double value)
    {
        char digits[port::kShortestFixedChars];
        buffer_.append(digits, port::writeShortestFixed(digits, digits + sizeof digits, value));
        return *this;
    }
    Line& integer(long long value)
    {
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, value);
        buffer_.append(digits, result.ptr);
        return *this;
    }
    // Writes the low 24 bits as six lowercase digits, leading zeros included; higher bits are
    // dropped.
    Line& hex6(uint32_t value)
    {
        static constexpr char kDigits[] = "0123456789abcdef";
        for (int shift = 20; shift >= 0; shift -= 4)
            buffer_.push_back(kDigits[(value >> shift) & 0xF]);
        return *this;
    }
    size_t size() const { return buffer_.size(); }
    // Empties the buffer even when the write fails, so the line can be reused but a failed piece
    // cannot be sent again.
    bool writeTo(port::SafeFileWriter& out)
    {
        bool good = out.write(buffer_);
        buffer_.clear();
        return good;
    }

private:
    // Fills the array from its end, lowest digit first. Running on while place <= decimals pads
    // with zeros and guarantees a digit before the point: 5 units with 2 decimals give 5, 0, then
    // the point and 0, which reads 0.05. The sign comes from the original value, so a small
    // negative that rounds to nothing prints as -0.00, as printf does.
    Line& scaledDigits(uint64_t units, int decimals, bool negative)
    {
        char digits[32];
        char* start = digits + sizeof digits;
        for (int place = 0; units > 0 || place <= decimals; ++place) {
            if (place == decimals && decimals > 0)
                *--start = '.';
            *--start = static_cast<char>('0' + units % 10);
            units /= 10;
        }
        if (negative)
            *--start = '-';
        buffer_.append(start, static_cast<size_t>(digits + sizeof digits - start));
        return *this;
    }

    std::string buffer_;
};

// The time text of a point, or empty when the time is none or before 1970.
std::string timeText(int64_t time, float fraction)
{
    if (time == kNoTime)
        return {};
    return formatPointTime(time, fraction);
}

// Swaps the stored order, red in the lowest byte, for the red-first order of a hex colour: 255,
// pure red, becomes 0xFF0000 and is written as ff0000.
uint32_t rgbOf(int32_t color)
{
    const uint32_t value = static_cast<uint32_t>(color);
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

// The extents of the positions a document holds, in degrees.
struct WrittenBox {
    double north = 0, south = 0, east = 0, west = 0;
    // False until a position has been accepted; until then the four limits mean nothing.
    bool any = false;

    void take(double lat, double lon)
    {
        // Written as a negated range test so that NaN is refused too: its comparisons are all
        // false. A single NaN let through here could otherwise stick in the limits.
        if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180))
            return;
        north = any ? std::max(north, lat) : lat;
        south = any ? std::min(south, lat) : lat;
        east = any ? std::max(east, lon) : lon;
        west = any ? std::min(west, lon) : lon;
        any = true;
    }
};

// Writes one layer to one open file. It keeps references to both, so they must outlive it, and its
// progress count starts at zero, so an object serves for a single write().
class GpxDocument {
public:
    GpxDocument(port::SafeFileWriter& out, const Layer& layer) : out_(out), layer_(layer) { }

    // The order of the sections is fixed by the GPX 1.1 schema: metadata, waypoints, routes,
    // tracks, extensions. That is why the tracks are walked twice, routes first. A track without
    // points is left out, while a route without points is still written.
    void write()
    {
        writeHeader();
        writeMetadata();
        for (const Waypoint& waypoint : layer_.waypoints)
            writeWaypoint(waypoint);
        for (const Track& track : layer_.tracks)
            if (track.isRoute)
                writeRoute(track);
        for (const Track& track : layer_.tracks)
            if (!track.isRoute && !track.list.points.empty())
                writeTrack(track);
        writeLayerExtensions();
    }

private:
    // The result of the write is dropped here, as in most calls below; what the caller of
    // writeTrack_GPX learns depends on the guard and on commit().
    void raw(std::string_view text) { out_.write(text); }
    void element(const char* name, std::string_view text) { writeTextElement(out_, name, utf8(text)); }
    void link(std::string_view address, std::string_view text)
    {
        // A copy is needed because utf8() may return a view of repaired_, which the second call,
        // for the text, can overwrite.
        std::string repairedAddress(utf8(address));
        writeLinkElement(out_, repairedAddress, utf8(text));
    }

    // The document declares UTF-8, so a text that is not (from a file whose reader kept its
    // bytes) is written as the windows-1252 text it most likely was.
    std::string_view utf8(std::string_view text)
    {
        if (port::isValidUtf8(text))
            return text;
        // The view returned points into this shared member and holds until the next text that
        // needs repair, so use it up or copy it before calling utf8() again.
        repaired_ = port::repairUtf8(text);
        return repaired_;
    }

    // Declares the prefixes used further down: gpxx in the track style, gpxtpx for sensor values,
    // Mapwright for the speed and the layer's own settings. The schemaLocation value is a list of
    // pairs, a namespace followed by its schema document, so entries must be added two at a time.
    void writeHeader()
    {
        line_.text("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<gpx\n")
            .text("  xmlns=\"")
            .text(kGpxNamespace)
            .text("\"\n")
            .text("  version=\"1.1\" creator=\"Mapwright ")
            .fixed(kEngineVersion, 2)
            .text("\"\n")
            .text("  xmlns:Mapwright=\"")
            .text(MW_GPX_NAMESPACE_URI)
            .text("\"\n")
            .text("  xmlns:gpxx=\"")
            .text(kGarminGpxNamespace)
            .text("\"\n")
            .text("  xmlns:gpxtpx=\"")
            .text(kGarminTrackPointNamespace)
            .text("\"\n")
            .text("  xmlns:xsi=\"")
            .text(kSchemaInstanceNamespace)
            .text("\"\n")
            .text("  xsi:schemaLocation=\"")
            .text(kGpxNamespace)
            .text(" ")
            .text(kGpxSchema)
            .text(" ")
            .text(kStyleNamespace)
            .text(" ")
            .text(kStyleSchema)
            .text(" ")
            .text(MW_GPX_NAMESPACE_URI)
            .text(" ")
            .text(MW_GPX_SCHEMA_URI)
            .text("\">\n");
        line_.writeTo(out_);
    }

    void writeAuthor()
    {
        if (layer_.author.empty() && layer_.email.empty())
            return;
        raw(" <author>\n");
        element("name", layer_.author);
        // GPX 1.1 stores an address as two attributes, so it is split at the first @. An address
        // without one gets no email element, though the author element is still written.
        size_t at = layer_.email.find('@');
        if (at != std::string::npos) {
            raw("<email id=\"");
            std::string id(utf8(std::string_view(layer_.email).substr(0, at)));
            writeEscapedText(out_, id);
            raw("\" domain=\"");
            writeEscapedText(out_, utf8(std::string_view(layer_.email).substr(at + 1)));
            raw("\"/>\n");
        }
        raw(" </author>\n");
    }

    // The box of the positions this document writes, worked out from them: a layer's own extents
    // are set only where something computed them, and a download saved as it arrived has none.
    void writeBounds()
    {
        const WrittenBox box = writtenBox();
        if (!box.any)
            return;
        line_.text(" <bounds maxlat=\"")
            .fixed(box.north, 6)
            .text("\" minlon=\"")
            .fixed(box.west, 6)
            .text("\" minlat=\"")
            .fixed(box.south, 6)
            .text("\" maxlon=\"")
            .fixed(box.east, 6)
            .text("\"/>\n");
        line_.writeTo(out_);
    }

    // Has to pick the same source of coordinates as the writing methods: the grid position for
    // waypoints and route points, latitude and longitude for track points. If one of those methods
    // changes its source, change it here too, or the box will no longer enclose what the document
    // holds.
    WrittenBox writtenBox() const
    {
        WrittenBox box;
        auto takeGrid = [&box](const TrackPoint& at) {
            double lat = 0, lon = 0;
            utmToWgs84LatLon(at.northing, at.easting, at.zone, lat, lon);
            box.take(lat, lon);
        };
        for (const Waypoint& waypoint : layer_.waypoints)
            takeGrid(waypoint.position);
        for (const Track& track : layer_.tracks)
            for (const TrackPoint& point : track.list.points) {
                if (track.isRoute)
                    takeGrid(point);
                else
                    box.take(point.lat, point.lon);
            }
        return box;
    }

    void writeMetadata()
    {
        raw("<metadata>\n");
        element("name", layer_.name);
        element("desc", layer_.desc);
        writeAuthor();
        link(layer_.url, layer_.urlname);
        // A layer time of 0 counts as unset. Other times can still yield an empty text, and then
        // the element is omitted rather than written empty.
        if (layer_.time != 0) {
            std::string time = timeText(layer_.time, 0);
            if (!time.empty())
                line_.text(" <time>").text(time).text("</time>\n").writeTo(out_);
        }
        element("keywords", layer_.keywords);
        writeBounds();
        raw("</metadata>\n");
    }

    void writeWaypoint(const Waypoint& waypoint)
    {
        const TrackPoint& at = waypoint.position;
        double lat = 0, lon = 0;
        utmToWgs84LatLon(at.northing, at.easting, at.zone, lat, lon);
        line_.text("<wpt lat=\"").fixed(lat, 6).text("\" lon=\"").fixed(lon, 6).text("\">\n");
        if (at.ele != kNoElevation)
            line_.text(" <ele>").shortest(at.ele).text("</ele>\n");
        std::string time = timeText(at.time, 0);
        if (!time.empty())
            line_.text("      <time>").text(time).text("</time>\n");
        // Flushed here because the element() calls that follow write straight to the file.
        line_.writeTo(out_);
        element("name", waypoint.name);
        element("cmt", waypoint.cmt);
        element("desc", waypoint.desc);
        link(waypoint.url, waypoint.urlname);
        element("sym", waypoint.symbol);
        element("type", waypoint.type);
        raw("</wpt>\n");
    }

    // A lone unnamed track takes the file's name.
    std::string_view trackName(const Track& track) const
    {
        if (track.name.empty() && layer_.numTracks() == 1)
            return layer_.fileName;
        return track.name;
    }

    void writeTrackTexts(const Track& track)
    {
        element("name", trackName(track));
        element("cmt", track.cmt);
        element("desc", track.desc);
        element("src", track.src);
        link(track.url, track.urlname);
    }

    void writeRoute(const Track& route)
    {
        raw("<rte>\n");
        writeTrackTexts(route);
        for (const TrackPoint& point : route.list.points) {
            double lat = 0, lon = 0;
            utmToWgs84LatLon(point.northing, point.easting, point.zone, lat, lon);
            line_.text("    <rtept lat=\"").fixed(lat, 6).text("\" lon=\"").fixed(lon, 6).text("\">\n");
            appendElevationAndTime(point, route.list.hasTime);
            line_.text("    </rtept>\n").writeTo(out_);
        }
        raw("</rte>\n");
    }

    // Gives the colour twice: as a Garmin name if it matches the table exactly, and always as hex
    // in the gpx_style line, so an unnamed colour is not lost. The line element declares its own
    // default namespace, which spares its children a prefix.
    void writeTrackStyle(const PointList& list)
    {
        raw("<extensions>\n");
        if (const char* name = displayNameOfColor(list.color))
            line_.text("<gpxx:TrackExtension><gpxx:DisplayColor>")
                .text(name)
                .text("</gpxx:DisplayColor></gpxx:TrackExtension>\n");
        line_.text("<line xmlns=\"").text(kStyleNamespace).text("\">\n");
        line_.text("<color>").hex6(rgbOf(list.color)).text("</color>\n");
        // Alpha is scaled to the range 0 to 1, so 128 becomes 0.50; a width of 3 becomes 0.6000 on
        // the next line.
        line_.text("<opacity>").fixed(list.alpha / 255.0, 2).text("</opacity>\n");
        line_.text("<width>").fixed(list.width / 5.0, 4).text("</width>\n");
        // The bound keeps a pattern number beyond the table from reading past it; no pattern
        // element is written then.
        if (list.pattern < std::size(kPatternLines))
            line_.text(kPatternLines[list.pattern]);
        line_.text("</line>\n</extensions>\n").writeTo(out_);
    }

    // Shared by route and track points. It just appends to line_, inside an element the caller has
    // opened and will close and flush.
    void appendElevationAndTime(const TrackPoint& point, bool timed)
    {
        if (point.ele != kNoElevation)
            line_.text("      <ele>").shortest(point.ele).text("</ele>\n");
        if (timed) {
            std::string time = timeText(point.time, point.fraction);
            if (!time.empty())
                line_.text("      <time>").text(time).text("</time>\n");
        }
    }

    // Only real samples are written: "none" values of a sensor the track has are left out.
    void appendSensorValues(const TrackPoint& point, const PointList& list)
    {
        const bool hr = list.hasHr && hasHeartRate(point);
        const bool temp = list.hasTemp && hasTemperature(point);
        const bool cad = list.hasCad && hasCadence(point);
        // Speed depends on the point alone, whereas the other three also need the list's flag for
        // that sensor.
        const bool speed = point.hasSpeed != 0;
        // Leaves before the opening tag, so a point without samples gets no empty extensions
        // element.
        if (!hr && !temp && !cad && !speed)
            return;
        line_.text("      <extensions>\n");
        if (hr)
            line_.text("      <gpxtpx:TrackPointExtension><gpxtpx:hr>")
                .integer(point.hr)
                .text("</gpxtpx:hr></gpxtpx:TrackPointExtension>\n");
        if (temp)
            line_.text("      <gpxtpx:TrackPointExtension><gpxtpx:atemp>")
                .fixed(point.temp, 1)
                .text("</gpxtpx:atemp></gpxtpx:TrackPointExtension>\n");
        if (cad)
            line_.text("      <gpxtpx:TrackPointExtension><gpxtpx:cad>")
                .integer(point.cad)
                .text("</gpxtpx:cad></gpxtpx:TrackPointExtension>\n");
        // GPX 1.1 has no speed element; the speed a GPX 1.0 file recorded stays in our own
        // extension, in the shortest text that reads back as the same value.
        if (speed) {
            // Without a precision, to_chars picks the shortest form that reads back and may use an
            // exponent; no double needs more than 24 characters.
            char digits[32];
            const auto written = std::to_chars(digits, digits + sizeof digits, point.speed);
            line_.text("      <Mapwright:speed>")
                .text(std::string_view(digits, static_cast<size_t>(written.ptr - digits)))
                .text("</Mapwright:speed>\n");
        }
        line_.text("      </extensions>\n");
    }

    // Counts track points over the whole document, not per track, and publishes the percentage
    // when it changes, which spares a shared store for each point. With 250 points the fourth
    // gives 1 and the fifth 2. Without a positive total nothing is published, which also avoids
    // dividing by zero.
    void advanceProgress()
    {
        ++pointsWritten_;
        if (layer_.stats.numPoints <= 0)
            return;
        auto percent = static_cast<int16_t>(pointsWritten_ * 100 / layer_.stats.numPoints);
        if (percent != lastProgress_) {
            lastProgress_ = percent;
            xferProgress.store(percent, std::memory_order_relaxed);
        }
    }

    void writeTrack(const Track& track)
    {
#ifdef MW_TEST_HOOKS
        if (faultNextSave.exchange(false))
            test_hooks::causeAccessViolation();
#endif
        raw("<trk>\n");
        writeTrackTexts(track);
        writeTrackStyle(track.list);
        // The first segment is opened ahead of the loop and the last closed after it. A point with
        // newSegment closes the current one and opens the next before its own trkpt: five points
        // with the flag on the fourth give segments of three and two.
        raw("  <trkseg>\n");
        const PointList& list = track.list;
        for (const TrackPoint& point : list.points) {
            advanceProgress();
            if (point.newSegment)
                line_.text("  </trkseg>\n  <trkseg>\n");
            line_.text("    <trkpt lat=\"").fixed(point.lat, 6).text("\" lon=\"").fixed(point.lon, 6).text("\">\n");
            appendElevationAndTime(point, list.hasTime);
            appendSensorValues(point, list);
            line_.text("    </trkpt>\n");
            // Checked after a complete trkpt, so the buffer passes the batch size by one point at
            // most. A failed write ends this track at once, without its closing tags; write() then
            // carries on with what follows.
            if (line_.size() >= kPointBatchBytes && !line_.writeTo(out_))
                return;
        }
        line_.text("  </trkseg>\n</trk>\n").writeTo(out_);
    }

    // Must come last, since it also closes the gpx element. A picOffset of 0 is left out.
    void writeLayerExtensions()
    {
        line_.text("<extensions>\n<Mapwright:graph>")
            .integer(layer_.isGraph)
            .text("</Mapwright:graph>\n")
            .writeTo(out_);
        element("Mapwright:picDirectory", layer_.picDirectory);
        element("Mapwright:picHTMLDirectory", layer_.picHTMLDirectory);
        if (layer_.picOffset != 0)
            line_.text("<Mapwright:picOffset>").integer(layer_.picOffset).text("</Mapwright:picOffset>\n");
        line_.text("</extensions>\n</gpx>\n").writeTo(out_);
    }

    port::SafeFileWriter& out_;
    const Layer& layer_;
    Line line_;
    // Backing store for the view that utf8() returns after a repair.
    std::string repaired_;
    long long pointsWritten_ = 0;
    // Starts at -1 so that the first point's 0 percent counts as a change and is published.
    int16_t lastProgress_ = -1;
};

// Constructed during static initialisation, which ties writeTrack_GPX to the extension without a
// call from elsewhere in this code.
const FormatRegistration gpxWriter{".gpx", {.write = writeTrack_GPX}};

} // namespace

// Looks at the low three bytes, red lowest: 40960 is 160 * 256, green 160, hence DarkGreen.
// Returns a string constant the caller must not free, or nullptr when no entry matches exactly,
// which callers have to test for.
const char* displayNameOfColor(int32_t color)
{
    const auto red = static_cast<uint8_t>(color & 0xFF);
    const auto green = static_cast<uint8_t>((color >> 8) & 0xFF);
    const auto blue = static_cast<uint8_t>((color >> 16) & 0xFF);
    for (const NamedColor& named : kDisplayColors)
        if (named.red == red && named.green == green && named.blue == blue)
            return named.name;
    return nullptr;
}

#ifdef MW_TEST_HOOKS
void faultNextGpxSaveForTest() { faultNextSave = true; }
#endif

int writeTrack_GPX(const std::string& path, const Layer& layer)
{
    // The file and the document live outside the guard, which may leave the body without
    // unwinding it: after a fault the temporary file is still removed (the previous document
    // stays whole) and the buffers are still freed.
    port::SafeFileWriter out;
    if (!out.open(path)) {
        logPrintf("writeTrack_GPX: cannot create '%s': %s\n", path.c_str(), out.error().c_str());
        return kFailed;
    }
    GpxDocument document(out, layer);
    // The false passed here is the result when the body does not finish; the lambda itself always
    // returns true, so written says that the document ran to its end, not that its bytes reached
    // the disk.
    const bool written = runGuarded("writeTrack_GPX", false, [&document] {
        document.write();
        return true;
    });
    if (!written) {
        out.abandon();
        return kFailed;
    }
    // Disk errors are reported from here, separately from a body that broke off, and kOk is
    // returned after this has succeeded.
    if (!out.commit()) {
        logPrintf("writeTrack_GPX: cannot write '%s': %s\n", path.c_str(), out.error().c_str());
        return kFailed;
    }
    return kOk;
}

} // namespace terrakit
