// World file, projection file, ground-overlay KML and KMZ packing of an exported picture.
#include "terrakit/view/export_writers.h"

#include <charconv>
#include <cmath>

#include "platform/gfx/image_io.h"
#include "platform/imaging/jpeg_codec.h"
#include "platform/port/line_ends.h"
#include "platform/port/numbers.h"
#include "platform/port/paths.h"
#include "platform/port/safe_file.h"

#include "terrakit/core/dx_log.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/xml_output.h"
#include "terrakit/formats/zip_writer.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/view_state.h"

#ifndef MW_MAKER_WEB_HOST
// Has to be a string literal, since appendOverlayDescription joins it to the literals on either
// side.
#define MW_MAKER_WEB_HOST "www.mapwright.example"
#endif

namespace terrakit {

namespace {

// Six decimals place a picture in metres to a micrometre, but a degree's millionth is 11 cm on the
// ground, a tenth of a pixel or more at street zooms, so a number six decimals do not hold is
// written with as many as read back to the value the view holds.
constexpr int kWorldFileDecimals = 6;

// Keeps six decimals when they read back exactly, as 2.5 does with 2.500000. A pixel size of
// 0.0000107288 would shrink to 0.000011, so it is written out in full instead.
std::string worldFileNumber(double value)
{
    std::string text = port::formatFixed(value, kWorldFileDecimals);
    // NaN never equals itself, so without the second test it would go on to the search for
    // shortest digits.
    if (port::parseDouble(text) == value || !std::isfinite(value))
        return text;
    char buffer[port::kShortestFixedChars];
    // With no precision given, to_chars writes the fewest digits that read back to the same value,
    // and the fixed format keeps an exponent out.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // Seventeen significant digits are enough to restore any double, should the buffer be too
    // small.
    return error == std::errc() ? std::string(buffer, end) : port::cformat("%.17g", value);
}

constexpr const char* kOverlayKmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.0\">\n";
// Serves alone as the projection of a degree view and nested inside the UTM text, so it has to
// stay one complete element without a line end.
constexpr const char* kExportWgs84Geogcs = "GEOGCS[\"Geographic Coordinate System\",DATUM[\"WGS84\",SPHEROID[\"WGS84\","
                                           "6378137,298.257223560493]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\","
                                           "0.0174532925199433]]";
// The side of a tile's box, used in place of view.width and view.height.
constexpr int kOverlayTilePixels = 1000;

void appendOverlayDescription(std::string& text, int32_t drawOrder)
{
    text += "<description><![CDATA[from <a href=\"" + productWebAddress() +
        "\">" MW_MAKER_WEB_HOST "</a>]]></description>\n";
    text += port::cformat("<drawOrder>%d</drawOrder>\n", drawOrder);
}

void appendOverlayName(std::string& text, const std::string& name)
{
    text += "<name>";
    appendCdataText(text, name);
    text += "</name>\n";
}

// The four sides, then the rotation of a UTM view's box.
void appendOverlayBoxSides(std::string& text, const OverlayBox& box)
{
    text += port::cformat("<north>%f</north>\n<west>%f</west>\n<south>%f</south>\n<east>%f</east>\n", box.north,
        box.west, box.south, box.east);
    if (!view.geographicTiles)
        text += "<rotation>0</rotation>\n";
}

} // namespace

std::string worldFileName(const std::string& pictureName)
{
    // A JPEG's longer ending gives the world file of its shorter one (map.jpeg gives map.jgw), the
    // name GIS programs look for beside it.
    std::string name = pictureName;
    // Removes the e, the second-to-last character, so map.jpeg goes on as map.jpg.
    if (port::endsWithNoCase(name, ".jpeg"))
        name.erase(name.size() - 2, 1);
    if (name.size() >= 2) {
        // The last character is copied before it is overwritten: map.jpg becomes map.jgg, then
        // map.jgw. Names shorter than two characters stay as they are.
        name[name.size() - 2] = name.back();
        name.back() = 'w';
    }
    return name;
}

std::string projectionFileName(const std::string& worldFile)
{
    // The dot is kept, so map.jgw gives map.prj; a name shorter than three characters gives just
    // prj.
    return worldFile.substr(0, worldFile.size() >= 3 ? worldFile.size() - 3 : 0) + "prj";
}

std::string worldFileText()
{
    const bool degrees = view.geographicTiles != 0;
    const double size = degrees ? viewGrid.viewDegPerPixel : viewGrid.viewMetersPerPixel;
    // A world file places the centre of the top-left pixel: half a pixel in from the corner.
    const double left = (degrees ? viewGrid.viewLeftLon : viewGrid.viewLeftX) + size / 2;
    // Northing and latitude fall down the picture, so half a pixel is taken off here but added on
    // the left. A 2 m pixel with its corner at 500000, 4000000 has its centre at 500001, 3999999.
    const double top = (degrees ? viewGrid.viewTopLat : viewGrid.viewTopY) - size / 2;
    const std::string_view end = port::kTextModeLineEnd;
    std::string text;
    // Readers know the values by their order alone: x size, two rotations, y size, then x and y of
    // the pixel centre. The y size is negative because rows run southwards.
    for (const std::string& line : {worldFileNumber(size), std::string("0.0"), std::string("0.0"),
             worldFileNumber(-size), worldFileNumber(left), worldFileNumber(top)}) {
        text += line;
        text += end;
    }
    return text;
}

std::string projectionText()
{
    if (view.geographicTiles)
        return kExportWgs84Geogcs;
    // Zones are six degrees wide and zone 1 is centred on -177, hence 6 * zone - 183: zone 33
    // gives a central meridian of 15.
    return port::cformat("PROJCS[\"UTM Zone %d, Northern Hemisphere\",%s,PROJECTION[\"Transverse_Mercator\"],"
                         "PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",%d],"
                         "PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],"
                         "PARAMETER[\"false_northing\",0],UNIT[\"Meter\",1]]",
        view.UTMzone, kExportWgs84Geogcs, 6 * view.UTMzone - 183);
}

void addWorldFiles(port::SafeFileSet& files, const std::string& worldFile)
{
    // The projection file's name is derived from the world file's, so the two stay a pair beside
    // the picture.
    files.add(worldFile).write(worldFileText());
    files.add(projectionFileName(worldFile)).write(projectionText());
}

int writeWorldFile(const std::string& worldFile)
{
    port::SafeFileSet files;
    addWorldFiles(files, worldFile);
    if (!files.commit()) {
        logPrintf("writeWorldFile: cannot write '%s': %s\n", files.failedTarget().c_str(), files.error().c_str());
        return -1;
    }
    return 0;
}

OverlayBox overlayBox(int width, int height)
{
    OverlayBox box;
    if (view.geographicTiles) {
        box.north = viewGrid.viewTopLat;
        box.west = viewGrid.viewLeftLon;
        box.south = viewGrid.viewTopLat - height * view.zoomDegPerPixel;
        box.east = viewGrid.viewLeftLon + width * view.zoomDegPerPixel;
        return box;
    }
    const double left = viewGrid.viewLeftX, top = viewGrid.viewTopY;
    // Northing grows upwards, so the bottom edge is the top minus the height in metres.
    const double right = left + width * view.UTMzoom, bottom = top - height * view.UTMzoom;
    struct Corner {
        double lat = 0, lon = 0;
    } topLeft, topRight, bottomLeft, bottomRight;
    // All four corners are converted in the view's zone, even one that lies past the zone's edge,
    // because their coordinates belong to that one grid.
    UTMToLatLong(kWgs84Ellipsoid, top, left, view.UTMzone, topLeft.lat, topLeft.lon);
    UTMToLatLong(kWgs84Ellipsoid, top, right, view.UTMzone, topRight.lat, topRight.lon);
    UTMToLatLong(kWgs84Ellipsoid, bottom, left, view.UTMzone, bottomLeft.lat, bottomLeft.lon);
    UTMToLatLong(kWgs84Ellipsoid, bottom, right, view.UTMzone, bottomRight.lat, bottomRight.lon);
    // The grid is turned against the meridians on either side of the zone's centre: take the
    // corners that lie outermost on that side.
    if (view.UTMposX <= 500000) {
        box = {topLeft.lat, bottomLeft.lon, bottomRight.lat, topRight.lon};
    } else {
        box = {topRight.lat, topLeft.lon, bottomLeft.lat, bottomRight.lon};
    }
    return box;
}

std::string productWebAddress() { return std::string("http://") + MW_MAKER_WEB_HOST; }

void buildGroundOverlayKml(std::string& text, const std::string& name, int32_t drawOrder)
{
    // Text is appended and never cleared, so the caller has to pass an empty string to get a valid
    // document.
    text += kOverlayKmlHeader;
    text += "<GroundOverlay>\n";
    appendOverlayName(text, name);
    appendOverlayDescription(text, drawOrder);
    text += "<Icon>\n<href><![CDATA[files/MWmap.jpg]]></href>\n</Icon>\n<LatLonBox>\n";
    appendOverlayBoxSides(text, overlayBox(view.width, view.height));
    text += "</LatLonBox>\n</GroundOverlay>\n</kml>";
}

void buildTileOverlayKml(std::string& text, const std::string& name, int32_t drawOrder, int column, int row)
{
    // Tile 0, 0 has to be appended first, as it alone opens the kml and Document elements. Neither
    // is closed here, so the caller must add both end tags after the last tile.
    if (row == 0 && column == 0) {
        text += kOverlayKmlHeader;
        text += "<Document>\n";
        appendOverlayDescription(text, drawOrder);
    }
    text += "<GroundOverlay>\n";
    appendOverlayName(text, name);
    // The document's description is written once, so each overlay carries a drawing order of its
    // own.
    text += port::cformat("<drawOrder>%d</drawOrder>\n", drawOrder);
    // The picture's name has the row first, although the parameters start with the column: column
    // 3 of row 1 is MWmap-1-3.jpg. The tile pictures have to be stored under the same names.
    text += port::cformat("<Icon>\n<href><![CDATA[MWmap-%d-%d.jpg]]></href>\n</Icon>\n<LatLonBox>\n", row, column);
    const OverlayBox box = overlayBox(kOverlayTilePixels, kOverlayTilePixels);
    appendOverlayBoxSides(text, box);
    text += "</LatLonBox>\n";
    text += view.geographicTiles ? "<Region>\n<LatLonAltBox>" : "<Region><LatLonAltBox>";
    // The sides are written out again rather than through appendOverlayBoxSides, which would add a
    // rotation element for a UTM view.
    text += port::cformat("<north>%f</north>\n<west>%f</west>\n<south>%f</south>\n<east>%f</east>\n", box.north,
        box.west, box.south, box.east);
    text += "</LatLonAltBox>\n</Region>\n</GroundOverlay>\n";
}

bool encodeSurfaceJpeg(const gfx::Surface& picture, std::string& out)
{
    std::vector<uint8_t> bytes;
    if (!imaging::encodeJpeg(gfx::surfaceRows(picture), kExportJpegQuality, bytes)) {
        // The encoder reports only success or failure, so a general error code stands in the log.
        logDxResult("export_writers", __LINE__, gfx::E_FAIL);
        return false;
    }
    // Filled only after the encoding has succeeded; on failure the caller's string is left
    // untouched.
    out.assign(bytes.begin(), bytes.end());
    return true;
}

int writeKmz(const gfx::Surface& picture, port::SafeFileWriter& file, int32_t drawOrder)
{
    // The overlay box is north-up: a UTM picture is turned onto the meridians first.
    if (!view.geographicTiles)
        reprojectToLatLon(picture);
    std::string jpeg;
    if (!encodeSurfaceJpeg(picture, jpeg)) {
        // No archive exists yet, so the member is abandoned directly; once the archive is open,
        // zipAbandon does it.
        file.abandon();
        return kKmzPictureFailed;
    }
    std::string kml;
    buildGroundOverlayKml(kml, file.target(), drawOrder);
    ZipWriterPtr zip = zipCreateIn(file);
    // A failed first entry skips the second, and either failure gives up the whole archive rather
    // than closing it half filled.
    if (zipAddFromMemory(zip.get(), "doc.kml", kml.data(), kml.size()) != 0 ||
        zipAddFromMemory(zip.get(), "files\\MWmap.jpg", jpeg.data(), jpeg.size()) != 0) {
        zipAbandon(std::move(zip));
        return kKmzArchiveFailed;
    }
    // Closing can fail too, so success is reported only after zipClose has returned 0.
    return zipClose(std::move(zip)) == 0 ? kKmzWritten : kKmzArchiveFailed;
}

} // namespace terrakit
