/*
 * Writes a layer out as one KML document. writeTrack_KML creates the file and hands it to a
 * KmlDocument, whose write() emits the parts in a fixed order: name, view, shared line styles,
 * symbol styles, track placemarks, waypoint placemarks. Symbol styles and waypoint placemarks are
 * tied together by the row that symbolRow gives, which supplies both the style's id and the
 * reference to it. Placemark coordinates are converted from the points' UTM fields as they are
 * written.
 */
#include "terrakit/formats/kml_writer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/port/numbers.h"

#include "terrakit/formats/text_mode_output.h"
#include "terrakit/formats/xml_output.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/symbol_table.h"

// The symbol images of waypoint styles lie on the maker's web host, a setting of the build.
#ifndef MW_MAKER_WEB_HOST
#define MW_MAKER_WEB_HOST "www.mapwright.example"
#endif

namespace terrakit {
namespace {

constexpr const char* kKmlWriterName = "writeTrack_KML";

// Leaves kml and Document open, and write() closes both at its end. The gx namespace must be
// declared here because gx:TimeSpan and gx:Track use its prefix.
constexpr const char* kKmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
    "xmlns:kml=\"http://www.opengis.net/kml/2.2\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n"
    "<Document>\n";

bool kmlPointWritten(const TrackPoint& p) { return p.isWalked(); }
// A NaN or infinite elevation counts as missing, just as the kNoElevation marker does, so neither
// ends up as text in a coordinate.
bool hasElevation(const TrackPoint& p) { return p.ele != kNoElevation && std::isfinite(p.ele); }

// Serves one write() call: the styleWritten_ flags are not reset, so a second call would leave out
// the symbol styles. The file and the layer are held by reference and must outlive the object.
class KmlDocument {
public:
    KmlDocument(TextModeFile& out, const Layer& layer, std::string name)
        : out_(out), layer_(layer), name_(std::move(name))
    {
    }

    void write()
    {
        out_.text(kKmlHead);
        out_.text("<name>");
        escaped(name_);
        out_.text("</name>\n<open>1</open>\n");
        // The schema's order: the document's view, then its styles, then its placemarks.
        const auto firstTrack = std::find_if(
            layer_.tracks.begin(), layer_.tracks.end(), [](const Track& track) { return !track.list.points.empty(); });
        if (firstTrack != layer_.tracks.end() && firstTrack->list.hasTime)
            writeView(*firstTrack);
        // The mask keeps %06x to exactly six digits behind the fixed opaque alpha. KML orders a
        // colour as alpha, blue, green, red, so 0x0000FF becomes ff0000ff, an opaque red.
        const uint32_t layerColor = static_cast<uint32_t>(layer_.color) & 0xFFFFFFu;
        out_.printf("<Style id=\"sn_ylw-pushpin_copy0\"><LineStyle><color>ff%06x</color><width>2</width></LineStyle>"
                    "</Style>\n",
            layerColor);
        out_.text("<StyleMap id=\"msn_ylw-pushpin_copy0\"><Pair><key>normal</key><styleUrl>#sn_ylw-pushpin_copy0"
                  "</styleUrl></Pair><Pair><key>highlight</key><styleUrl>#sh_ylw-pushpin_copy0</styleUrl></Pair>"
                  "</StyleMap>\n");
        out_.printf("<Style id=\"sh_ylw-pushpin_copy0\"><IconStyle><scale>1.2</scale></IconStyle><LineStyle><color>"
                    "ff%06x</color><width>2</width></LineStyle></Style>\n",
            layerColor);
        for (const Waypoint& waypoint : layer_.waypoints)
            writeSymbolStyle(waypoint);
        // The index counts empty tracks too, so the number in a fallback name is the track's place
        // in the layer: with track 0 empty, an unnamed track 1 is called after the file with "-1"
        // added.
        for (size_t i = 0; i < layer_.tracks.size(); ++i)
            if (!layer_.tracks[i].list.points.empty())
                writeTrack(layer_.tracks[i], i);
        for (const Waypoint& waypoint : layer_.waypoints)
            writeWaypoint(waypoint);
        out_.text("</Document>\n</kml>\n");
    }

private:
    void escaped(std::string_view text)
    {
        std::string out;
        appendEscapedText(out, TextModeFile::asUtf8(text, repaired_));
        out_.text(out);
    }

    void cdata(std::string_view text)
    {
        std::string out;
        appendCdataText(out, TextModeFile::asUtf8(text, repaired_));
        out_.text(out);
    }

    // The time span covers the points of all tracks, while the view is placed over the first point
    // of the given track. That track must have points, since front() is taken without a check.
    void writeView(const Track& track)
    {
        int64_t earliest = 2147483647, latest = 0;
        for (const Track& t : layer_.tracks)
            for (const TrackPoint& p : t.list.points) {
                earliest = std::min(earliest, p.time);
                latest = std::max(latest, p.time);
            }
        out_.text("<LookAt>\n");
        const std::string begin = formatIsoTime(earliest);
        // When the earliest time cannot be formatted the span is left out and only the position is
        // written. When only the latest fails, the span ends where it begins.
        if (!begin.empty()) {
            const std::string end = formatIsoTime(latest);
            out_.text("<gx:TimeSpan><begin>" + begin + "</begin>\n<end>" + (end.empty() ? begin : end) +
                "</end></gx:TimeSpan>\n");
        }
        const TrackPoint& p = track.list.points.front();
        out_.printf("<longitude>%f</longitude>\n<latitude>%f</latitude>\n", p.lon, p.lat);
        out_.text("<altitude>0</altitude><heading>0</heading><tilt>0</tilt><range>19081.034061</range>\n</LookAt>\n");
    }

    // A gx:Track holds the times and elevations of a track. Every coordinate has its when, so that
    // the n-th time stays with the n-th point: a point without a time has an empty one, as other
    // programs write it too.
    static bool writtenAsGxTrack(const PointList& list)
    {
        if (!list.hasTime)
            return false;
        // The list's hasTime flag is not enough: at least one point that will be written must have
        // a time that formats. Otherwise the track becomes a LineString.
        return std::any_of(list.points.begin(), list.points.end(),
            [](const TrackPoint& p) { return kmlPointWritten(p) && !formatIsoTime(p.time).empty(); });
    }

    void writeTrack(const Track& track, size_t index)
    {
        const PointList& list = track.list;
        out_.text("<Placemark>\n<name>");
        if (!track.name.empty())
            escaped(track.name);
        else {
            escaped(name_);
            out_.printf("-%zu", index);
        }
        out_.text("</name><Style><LineStyle>\n");
        // Alpha goes into the top byte, so alpha 0x80 with colour 0x0000FF is written as 800000ff.
        const uint32_t color =
            (static_cast<uint32_t>(list.alpha) << 24) | (static_cast<uint32_t>(list.color) & 0xFFFFFFu);
        out_.printf(
            "<color>%08x</color>\n<width>%.2f</width>\n</LineStyle></Style>\n", color, static_cast<double>(list.width));
        if (writtenAsGxTrack(list)) {
            out_.text("<gx:Track>\n");
            // The times are written in one pass and the coordinates in the next. Both passes must
            // skip the same points, or each later time would pair with the wrong position.
            for (const TrackPoint& p : list.points)
                if (kmlPointWritten(p))
                    out_.text("      <when>" + formatIsoTime(p.time) + "</when>\n");
            for (const TrackPoint& p : list.points) {
                if (!kmlPointWritten(p))
                    continue;
                double lat = 0, lon = 0;
                // The conversion gives latitude first but KML wants longitude first: latitude
                // 47.25 and longitude 8.5 come out as "8.500000 47.250000". A gx:coord separates
                // its values by spaces, a coordinates tuple by commas.
                utmToWgs84LatLon(p.northing, p.easting, p.zone, lat, lon);
                if (hasElevation(p))
                    out_.text(port::cformat("<gx:coord>%f %f ", lon, lat) + port::formatShortestFixed(p.ele) +
                        "</gx:coord>\n");
                else
                    out_.printf("<gx:coord>%f %f</gx:coord>\n", lon, lat);
            }
            out_.text("</gx:Track>\n</Placemark>\n");
            // The placemark is already closed here; going on would add a second geometry outside
            // it.
            return;
        }
        // Without times: elevations stand as the third value of each tuple, so that they are not lost;
        // a point without one has none (a drawn point off the elevation data, say), never a made-up
        // altitude.
        out_.text("<LineString>\n<tessellate>1</tessellate>\n<coordinates>\n");
        for (const TrackPoint& p : list.points) {
            if (!kmlPointWritten(p))
                continue;
            double lat = 0, lon = 0;
            utmToWgs84LatLon(p.northing, p.easting, p.zone, lat, lon);
            // A list without elevations gets 0 as the third value of each tuple. In a list that
            // has them, each point decides for itself, and one without an elevation is written as
            // a pair.
            if (!list.hasEle)
                out_.printf("%f,%f,0\n", lon, lat);
            else if (hasElevation(p))
                out_.text(port::cformat("%f,%f,", lon, lat) + port::formatShortestFixed(p.ele) + "\n");
            else
                out_.printf("%f,%f\n", lon, lat);
        }
        out_.text("</coordinates>\n</LineString>\n</Placemark>\n");
    }

    // The icon style of the waypoint's symbol, once per document.
    void writeSymbolStyle(const Waypoint& waypoint)
    {
        const int row = symbolRow(waypoint.symbol.view());
        // A negative row means the symbol is not in the table, and must be caught before the cast
        // turns it into a huge index. The flag lets waypoints with the same symbol share one
        // style, so no id is defined twice.
        if (row < 0 || styleWritten_[static_cast<size_t>(row)])
            return;
        styleWritten_[static_cast<size_t>(row)] = true;
        const char* name = GarminSymbolTable[static_cast<size_t>(row)].name;
        std::string style = "<Style id=\"";
        appendEscapedText(style, name);
        style += "\"><IconStyle><Icon><href><![CDATA[http://" MW_MAKER_WEB_HOST "/images/sym/";
        // The same name is encoded in two ways: XML escaping for the id attribute, URL encoding
        // for the image address, which stands in CDATA where XML escapes would not be decoded.
        appendUrlText(style, name);
        style += ".png]]></href></Icon></IconStyle></Style>";
        out_.text(style);
    }

    // Returns the reference unescaped, and writeWaypoint escapes it once. The name has to come
    // from the same table row as the id in writeSymbolStyle, or the waypoint would lose its icon.
    static std::string styleUrlOf(const Waypoint& waypoint)
    {
        const int row = symbolRow(waypoint.symbol.view());
        if (row < 0)
            return "#m_ylw-pushpin_copy1";
        std::string url = "#";
        url += GarminSymbolTable[static_cast<size_t>(row)].name;
        return url;
    }

    void writeWaypoint(const Waypoint& waypoint)
    {
        out_.text("<Placemark>\n<name>");
        escaped(waypoint.name.view());
        out_.text("</name>\n<description>");
        if (!waypoint.desc.empty()) {
            cdata(waypoint.desc);
        } else {
            const std::string_view url = waypoint.url.view();
            const bool linked =
                url.find("http") != std::string_view::npos || url.find("file") != std::string_view::npos;
            // Without a description, the waypoint's address becomes a link around a picture. The
            // prefix goes on the link only: "photo.jpg" gives the target "file:\photo.jpg" and the
            // image source "photo.jpg".
            std::string html = "<a href=\"";
            if (!linked)
                html += "file:\\";
            html += url;
            html += "\" target=\"_blank\"><img width=400 src=\"";
            html += url;
            html += "\" /></a>";
            cdata(html);
        }
        out_.text("</description>\n<styleUrl>");
        escaped(styleUrlOf(waypoint));
        out_.text("</styleUrl>\n<Point>\n<coordinates>\n");
        double lat = 0, lon = 0;
        const TrackPoint& p = waypoint.position;
        utmToWgs84LatLon(p.northing, p.easting, p.zone, lat, lon);
        if (hasElevation(p))
            out_.text(port::cformat("%f,%f,", lon, lat) + port::formatShortestFixed(p.ele) +
                "\n</coordinates>\n</Point>\n</Placemark>\n");
        else
            out_.printf("%f,%f\n</coordinates>\n</Point>\n</Placemark>\n", lon, lat);
    }

    TextModeFile& out_;
    const Layer& layer_;
    std::string name_;
    // Working buffer for the asUtf8 calls; escaped and cdata each copy the result into their own
    // string before the next call.
    std::string repaired_;
    // One flag for each symbol table row, all false at first and indexed by what symbolRow
    // returns.
    std::array<bool, kSymbolTableRows> styleWritten_{};
};

const FormatRegistration kmlWriterFormat{".kml", {.write = writeTrack_KML}};

} // namespace

// Both separators count, so "C:\tracks\a.kml" gives "a.kml" on either platform. A path without a
// separator is returned whole, and one that ends in a separator gives an empty name.
std::string documentNameOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

int writeTrack_KML(const std::string& path, const Layer& layer)
{
    TextModeFile out;
    if (!out.create(kKmlWriterName, path))
        return kFailed;
    // write() returns nothing, so a failure while writing can reach the caller only through the
    // result of finish().
    KmlDocument(out, layer, documentNameOf(path)).write();
    return out.finish();
}

} // namespace terrakit
