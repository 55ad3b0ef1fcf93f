// The tracks of a layer as blue polylines in an 800 x 600 SVG picture, in UTM metres with north up.
#include <cmath>

#include "terrakit/formats/kml_writer.h"
#include "terrakit/formats/text_mode_output.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {
const FormatRegistration svgFormat{".svg", {.write = writeTrack_SVG}};
} // namespace

// The picture is drawn in the UTM zone of the layer's south-west corner: every point and the
// north-east corner are expressed in that zone, so that a layer across a zone edge keeps its
// shape and a box of positive size.
int writeTrack_SVG(const std::string& path, const Layer& layer)
{
    TextModeFile out;
    if (!out.create("writeTrack_SVG", path))
        return kFailed;
    double n1 = 0, e1 = 0, n2 = 0, e2 = 0;
    int zone = 0, northEastZone = 0;
    latLongToUTM(kWgs84Ellipsoid, layer.south, layer.west, n1, e1, zone);
    latLongToUTM(kWgs84Ellipsoid, layer.north, layer.east, n2, e2, northEastZone);
    if (northEastZone != zone)
        e2 = eastingInZone(layer.north, layer.east, northEastZone, zone);
    out.text("<?xml version=\"1.0\" standalone=\"no\"?>\n"
             "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20010904//EN\"\n"
             "\"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">\n"
             "<svg width=\"800px\" height=\"600px\"\n");
    out.printf("viewBox=\"%lld %lld %lld %lld\"\n", static_cast<long long>(std::floor(e1 - 1)),
        static_cast<long long>(std::floor(n1 - 1)), static_cast<long long>(std::ceil(e2 - e1)) + 1,
        static_cast<long long>(std::ceil(n2 - n1)) + 1);
    out.text("xmlns=\"http://www.w3.org/2000/svg\">\n");
    for (const Track& track : layer.tracks) {
        out.text("<polyline fill=\"none\" stroke=\"blue\" stroke-width=\"10\" points=\"\n");
        for (const TrackPoint& p : track.list.points) {
            if (!p.isWalked())
                continue;
            const double easting = p.zone == zone ? p.easting : shiftEastingToZone(p.northing, p.easting, p.zone, zone);
            out.printf("%f,%f\n", easting, n1 + n2 - p.northing);
        }
        out.text("\"/>\n");
    }
    out.text("</svg>\n");
    return out.finish();
}

} // namespace terrakit
