// The marker script: one labelled marker per waypoint for a web page that holds a map of the
// Leaflet library in the variable `map`.
#include <cstdio>

#include "terrakit/formats/kml_writer.h"
#include "terrakit/formats/text_mode_output.h"
#include "terrakit/model/format_registry.h"

// The chart-image service that draws the marker labels: its host, a setting of the build
// (MW_CHART_IMAGE_HOST).
#ifndef MW_CHART_IMAGE_HOST
#define MW_CHART_IMAGE_HOST "chart.googleapis.com"
#endif

namespace terrakit {
namespace {

// RFC 3986 percent-encoding of everything but the unreserved characters, so that a name can
// neither end the query parameter nor the address.
std::string markerPercentEncoded(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

const FormatRegistration markerScriptFormat{".js", {.write = writeTrack_JS}};

} // namespace

// Safe inside a single-quoted JavaScript string within an HTML page: quotes and backslashes
// cannot end the string, "<" cannot end the script element, and line ends (U+2028 and U+2029
// among them) cannot end the line.
std::string javaScriptStringText(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '<': out += "\\x3C"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
                static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                out += c;
            }
        }
    }
    return out;
}

int writeTrack_JS(const std::string& path, const Layer& layer)
{
    TextModeFile out;
    if (!out.create("writeTrack_JS", path))
        return kFailed;
    out.text("\n   function addfmarkers() {   flayer = L.layerGroup(); ");
    std::string repaired;
    for (size_t i = 0; i < layer.waypoints.size(); ++i) {
        const Waypoint& w = layer.waypoints[i];
        const std::string label = markerPercentEncoded(TextModeFile::asUtf8(w.name.view(), repaired));
        out.printf("var ficon%zu = L.icon({ iconUrl:'%s', iconSize: [30, 16], iconAnchor: [15,10]});", i,
            javaScriptStringText(
                "//" MW_CHART_IMAGE_HOST "/chart?chst=d_bubble_text_small&chld=bbT|" + label + "|fc4503|000000")
                .c_str());
        out.printf(
            "markerf%zu = L.marker([%f,%f], { icon: ficon%zu }).addTo(map);", i, w.position.lat, w.position.lon, i);
        out.printf("flayer.addLayer(markerf%zu);", i);
    }
    out.text("} \n");
    return out.finish();
}

} // namespace terrakit
