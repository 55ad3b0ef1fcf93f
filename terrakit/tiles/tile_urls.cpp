/*
 * Turns a tile's set, position and view into the HTTP request that fetches it. buildTileRequest
 * checks the tile set, works out which kind of service holds it and passes a freshly reset request
 * to the builder for that kind, which fills in the connection target, the path and the headers. A
 * result of 0 means that the request is complete, a negative one that it must not be sent.
 * tileRequestText then joins the parts into the text to send, in a form that depends on the proxy
 * route.
 */
#include "terrakit/tiles/tile_urls.h"

#include <cctype>
#include <cmath>
#include <cstddef>

#include "platform/port/numbers.h"

#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/url_text.h"

namespace terrakit {

namespace {

// The NZ topo row, and the rows that stand in for it when the view is far from New Zealand.
constexpr int kNzTopoRow = 10;
constexpr int kOzTopoRow = 11;
constexpr int kTasTopoRow = 12;
constexpr int kCycleMapRow = 1;
constexpr size_t kMaxTemplatePath = 4000;
constexpr int kLastBasemapZoom = 17;

// Starts the headers text of the requests built here. The leading space parts it from the path, to
// which tileRequestText joins it directly.
const char* const kProtocolLine = " HTTP/1.1\r\n";
const char* const kOldBrowserAgent =
    "User-Agent: Mozilla/5.0 (Windows NT 5.1; rv:9.0.1) Gecko/20100101 Firefox/9.0.1\r\n";
const char* const kNationalMapBrowserLines =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:120.0) Gecko/20100101 Firefox/120.0\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
    "Accept-Language: en-US,en;q=0.5\r\n"
    "Accept-Encoding: identity\r\n"
    "Connection: keep-alive\r\n"
    "Upgrade-Insecure-Requests: 1\r\n";
const char* const kArcGisBrowserLines =
    "Connection: keep-alive\r\n"
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/43.0.2357.130 Safari/537.36\r\n";

// An empty part matches nothing, whereas find would report it in any text; a blank domain setting
// therefore selects no server.
bool contains(const std::string& text, const std::string& part)
{
    return !part.empty() && text.find(part) != std::string::npos;
}

// The request goes to the host named by text (a template row or custom server), which may end
// in ":port"; the Host header names the text as given.
bool routeToHostText(TileHttpRequest& out, const std::string& text, bool tls)
{
    out.tls = tls;
    out.host = text;
    return splitHostText(text, out.connectHost, out.port, defaultPortFor(tls));
}

std::string endpointHostText(const ServiceEndpoint& endpoint)
{
    return hostTextOf(endpoint.host, endpoint.port, endpoint.tls);
}

// The connection uses the endpoint's own host and port. Splitting the host text again is a check
// whose results are dropped: an endpoint whose text does not parse, or whose port is 0, fails.
bool routeToEndpoint(TileHttpRequest& out, const ServiceEndpoint& endpoint)
{
    out.tls = endpoint.tls;
    out.host = endpointHostText(endpoint);
    out.connectHost = endpoint.host;
    out.port = endpoint.port;
    std::string host;
    uint16_t port = 0;
    return endpoint.port != 0 && splitHostText(out.host, host, port, defaultPortFor(endpoint.tls));
}

std::string hostLine(const std::string& host) { return "Host: " + host + "\r\n"; }

std::string closingHeaders(const std::string& host) { return kProtocolLine + hostLine(host) + "Connection: Close\r\n"; }

std::string nationalMapHeaders(const std::string& hostHeader)
{
    return kProtocolLine + hostLine(hostHeader) + kNationalMapBrowserLines;
}

std::string connectionLine(bool keepAlive)
{
    return keepAlive ? "Connection: Keep-Alive\r\n" : "Connection: Close\r\n";
}

struct DegreeBounds {
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;
};

// Neighbouring tiles start d / k degrees apart, and each spans d. With d = 2, k = 1 and x = -91
// the west edge is -182, which is moved to 178, with the east edge at 180.
bool degreeTileBounds(const TileUrlInput& input, DegreeBounds& bounds)
{
    const TileSetInfo& info = tileSetCatalog[static_cast<size_t>(input.tileSet)];
    const double d = info.tileDegrees;
    const double k = tileScaleFactor(input.tileSet);
    bounds.west = input.x * d / k;
    bounds.south = input.y * d / k;
    bounds.east = bounds.west + d;
    bounds.north = bounds.south + d;
    if (bounds.west < -180) {
        bounds.west += 360;
        bounds.east += 360;
    }
    // Refuses a box that reaches past both edges of the globe at once; one that crosses a single
    // edge passes, such as 179 to 181.
    if (bounds.west < -180 && bounds.east > 180)
        return false;
    return !(bounds.north > 90 && bounds.south < -90);
}

std::string formatBox(double a, double b, double c, double d) { return port::cformat("%f,%f,%f,%f", a, b, c, d); }

std::string boundsText(const DegreeBounds& b) { return formatBox(b.west, b.south, b.east, b.north); }

// Failures keep their cause: -8 for a path template that does not expand, -9 for a host that does
// not expand or parse, -1 for the rest. The theme of a template tile set serves as its zoom level.
int templateRequest(const TileUrlInput& input, TileHttpRequest& out)
{
    const int zoom = tileSetCatalog[static_cast<size_t>(input.tileSet)].theme;
    int row = templateServerOf(input.tileSet);
    // A view centred at longitude 151, latitude -34 gets row 11 at zoom 12 and row 1 at zoom 14;
    // at latitude -42 it gets row 12 whatever the zoom.
    if (row == kNzTopoRow && input.centerLon < 160) {
        if (input.centerLat < -40)
            row = kTasTopoRow;
        else
            row = zoom < 13 ? kOzTopoRow : kCycleMapRow;
    }
    const TileServer& server = tileServers[static_cast<size_t>(row)];
    std::string rawPath;
    if (expandTemplate(rawPath, tileServerPath(row), zoom, input.x, input.y) < 0)
        return -8;
    if (!makeSafeUrlPath(rawPath, out.path))
        return -1;

    std::string hostText = server.host;
    if (server.numberedHost) {
        // The number is 0 or 1, so a retry that changes retriesLeft by one goes to the other host.
        if (expandHost(hostText, server.host, input.retriesLeft % 2) < 0)
            return -9;
    }
    const bool tls = server.useTls != 0;
    if (contains(server.pathTemplate, "special2") && zoom <= kLastBasemapZoom) {
        if (!routeToEndpoint(out, mapSettings.nationalMapBasemap))
            return -1;
    } else if (!routeToHostText(out, hostText, tls)) {
        return -9;
    }
    out.partnerServer = server.partnerCredit != 0;

    std::string referer;
    if (server.numberedHost || server.partnerCredit) {
        referer = mapSettings.providerMapReferer;
        out.headers =
            kProtocolLine + std::string(kOldBrowserAgent) + "Referer: " + referer + " \r\n" + hostLine(out.host);
    } else if (server.osmCredit || server.osmCreditAnyThread) {
        out.headers = kProtocolLine + programUserAgentLine() + hostLine(out.host) + "Connection: Close\r\n";
    } else if (contains(server.host, mapSettings.nationalMapDomain)) {
        out.headers = nationalMapHeaders(endpointHostText(mapSettings.nationalMapBasemap));
    } else {
        out.headers = closingHeaders(out.host);
    }
    // Replaces whatever headers were built above, so this test has to come after them.
    if (contains(server.host, mapSettings.arcGisOnlineDomain)) {
        referer = mapSettings.arcGisViewerReferer;
        out.headers = kProtocolLine + hostLine(out.host) + kArcGisBrowserLines + "Referer: " + referer + "\r\n";
    }
    // The referer comes from the settings and is pasted into the headers, where a line break would
    // end its line early.
    return hasControlByte(referer) ? -1 : 0;
}

// Tile size is tested before latitude: 8-degree tiles go to the global mosaic even at 60 north,
// while smaller ones go to the Alaska service when their south edge lies above 50 and to the
// imagery endpoint otherwise.
int builtInAerialRequest(const DegreeBounds& b, double tileDegrees, TileHttpRequest& out)
{
    std::string rawPath;
    const ServiceEndpoint* endpoint = &mapSettings.nationalMapImagery;
    if (tileDegrees >= 8) {
        endpoint = &mapSettings.globalMosaicWms;
        rawPath = "wms.cgi?request=GetMap&layers=global_mosaic&srs=EPSG:4326&format=image/jpeg&styles=visual&"
                  "width=512&height=512&bbox=" +
            boundsText(b);
    } else if (b.south > 50) {
        endpoint = &mapSettings.alaskaImageryWms;
        rawPath = "bdl?Layers=BestDataAvailableLayer&format=image/jpeg&BBOX=" + boundsText(b) +
            "&WIDTH=512&HEIGHT=512&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:4326&VERSION=1.1.1";
    } else {
        rawPath = "arcgis/rest/services/USGSNAIPPlus/ImageServer/exportImage?dpi=96&transparent=true&format=png24&"
                  "bbox=" +
            boundsText(b) + "&bboxSR=4326&imageSR=4326&size=512,512&f=image";
    }
    if (!routeToEndpoint(out, *endpoint) || !makeSafeUrlPath(rawPath, out.path))
        return -1;
    out.builtInAerial = true;
    out.headers = nationalMapHeaders(endpointHostText(mapSettings.nationalMapImagery));
    return 0;
}

int customWmsRequest(const TileUrlInput& input, const DegreeBounds& b, TileHttpRequest& out)
{
    // Six tile sets belong to one server: offsets 0 to 5 give index 0, and offset 13 gives 13 / 6
    // = 2.
    const int serverIndex = (input.tileSet - kFirstCustomWmsTileSet) / 6;
    if (serverIndex < 0 || serverIndex >= kMaxCustomWms)
        return -1;
    const CustomWmsEntry& entry = customWms[static_cast<size_t>(serverIndex)];
    if (entry.customWmsRequest == "special")
        return builtInAerialRequest(b, tileSetCatalog[static_cast<size_t>(input.tileSet)].tileDegrees, out);

    std::string serverText = entry.customWmsServer;
    const bool tls = contains(serverText, "https://");
    if (tls)
        serverText.erase(0, 8);
    std::string request = entry.customWmsRequest;
    // tileRequestText puts a slash ahead of the path, so the one given here is dropped to avoid
    // two.
    if (!request.empty() && request[0] == '/')
        request.erase(0, 1);
    // The added text begins with '&', so the configured request has to bring its own '?'.
    const std::string rawPath =
        request + "&BBOX=" + boundsText(b) + "&WIDTH=512&HEIGHT=512&service=WMS&request=getmap&SRS=EPSG:4326";
    if (!routeToHostText(out, serverText, tls) || !makeSafeUrlPath(rawPath, out.path))
        return -1;
    out.headers = closingHeaders(out.host);
    return 0;
}

std::string canadianTopoPath(double tileDegrees, const DegreeBounds& b)
{
    // Tiles of 2 degrees and more use the index map; smaller ones use the detailed layers, with
    // feature names added below 0.5 degrees, so a 1-degree tile has none.
    if (tileDegrees >= 2)
        return "wms/indexcouverture_toporama?LAYERS=landmass,road20m_l,decoupage250k_01,background,reference,"
               "coverage,boundaries,placename&VERSION=1.1.0&REQUEST=GetMap&format=image/gif&bgcolor=0xFFFFFF&"
               "exceptions=application/vnd.ogc.se_inimage&srs=EPSG:4326&bbox=" +
            boundsText(b) + "&width=512&height=512";
    const char* names = tileDegrees < 0.5 ? ",feature_names" : "";
    return "wms/toporama_en?version=1.1.1&request=GetMap&format=image/gif&bgcolor=0xFFFFFF&"
           "exceptions=application/vnd.ogc.se_inimage&srs=EPSG:4326&layers=vegetation,builtup_areas,"
           "designated_areas,hydrography,hypsography,water_saturated_soils,landforms,constructions,road_network,"
           "railway,structures,power_network" +
        std::string(names) + "&bbox=" + boundsText(b) + "&width=512&height=512";
}

int degreeRequest(const TileUrlInput& input, TileHttpRequest& out)
{
    DegreeBounds b;
    if (!degreeTileBounds(input, b))
        return -1;
    if (out.kind == TileServiceKind::CustomWms)
        return customWmsRequest(input, b, out);

    const double d = tileSetCatalog[static_cast<size_t>(input.tileSet)].tileDegrees;
    std::string rawPath;
    const ServiceEndpoint* endpoint = nullptr;
    switch (out.kind) {
    case TileServiceKind::Elevation:
        endpoint = &mapSettings.elevationWms;
        rawPath = "elev?service=WMS&request=GetMap&version=1.3.0&crs=CRS:84&layers=GEBCO,aster_v2,USGS-NED&styles=&"
                  "format=application/bil16&width=300&height=300&bbox=" +
            boundsText(b);
        break;
    case TileServiceKind::Landsat:
        endpoint = &mapSettings.landsatWms;
        rawPath = "wms/epsg4326/best/wms.cgi?service=WMS&request=GetMap&version=1.3.0&crs=CRS:84&"
                  "layers=Landsat_WELD_CorrectedReflectance_TrueColor_Global_Annual&styles=&transparent=TRUE&"
                  "format=image/jpeg&width=512&height=512&bbox=" +
            boundsText(b);
        break;
    // What is left here is CanadianTopo, as the other kinds are handled above or by other
    // builders. Tiles whose south edge is on or below the equator are refused.
    default:
        if (b.south <= 0)
            return -1;
        endpoint = &mapSettings.canadianTopoWms;
        rawPath = canadianTopoPath(d, b);
        break;
    }
    if (!routeToEndpoint(out, *endpoint) || !makeSafeUrlPath(rawPath, out.path))
        return -1;
    out.headers = closingHeaders(out.host);
    return 0;
}

int utmTileRequest(const TileUrlInput& input, bool keepAlive, TileHttpRequest& out)
{
    const TileSetInfo& info = tileSetCatalog[static_cast<size_t>(input.tileSet)];
    if (!routeToEndpoint(out, mapSettings.utmTileServer))
        return -1;
    out.path = port::cformat("tile.ashx?S=%d&T=%d&X=%d&Y=%d&Z=%d", info.scaleCode, info.theme, input.x, input.y,
        static_cast<int>(input.zone));
    out.headers = kProtocolLine + hostLine(out.host) + connectionLine(keepAlive);
    return 0;
}

// Asks for the map by centre and extent. The centre is half a tile in from the corner; a point one
// tile further north-east gives the height in degrees, and one a tile further east gives the
// width.
int tigerRequest(const TileUrlInput& input, bool keepAlive, TileHttpRequest& out)
{
    const double t = tileSetCatalog[static_cast<size_t>(input.tileSet)].tileMetres;
    const double easting = (input.x + 0.5) * t;
    const double northing = (input.y + 0.5) * t;
    double lat = 0, lon = 0, northLat = 0, cornerLon = 0, eastLat = 0, eastLon = 0;
    utmToWgs84LatLon(northing, easting, input.zone, lat, lon);
    utmToWgs84LatLon(northing + t, easting + t, input.zone, northLat, cornerLon);
    utmToWgs84LatLon(northing, easting + t, input.zone, eastLat, eastLon);
    // With 800-metre tiles, x = 400 puts the west edge at 320000, below 350000, so the height is
    // cut by 1 percent; x = 500 gives 400000 and leaves it whole. The width grows by 1 percent in
    // both cases.
    const double height = (northLat - lat) * (input.x * t < 350000 ? 0.99 : 1.0);
    const double width = (eastLon - lon) * 1.01;
    if (!routeToEndpoint(out, mapSettings.censusMapServer))
        return -1;
    out.path = port::cformat("cgi-bin/mapper/map.gif?lat=%f&lon=%f&ht=%f&wid=%f&iht=200&iwd=200&on=CITIES&&"
                             "on=majroads&on=interstate&on=statehwy&on=states&on=street_names&on=ushwy&on=water",
        lat, lon, height, width);
    out.headers = kProtocolLine + hostLine(out.host) + connectionLine(keepAlive);
    return 0;
}

// Checks the alphabet, not length or padding, and accepts an empty text. This keeps spaces and
// line breaks out of the proxy header.
bool isBase64Text(const std::string& text)
{
    for (unsigned char c : text)
        if (!std::isalnum(c) && c != '+' && c != '/' && c != '=')
            return false;
    return true;
}

} // namespace

// Rows count down from the north, so a larger y lowers the north edge. r is metres per pixel of a
// 256-pixel tile: at z = 1 a tile is about 20037508 metres wide, and x = 1, y = 0 covers 0 to
// 20037508 both ways.
MercatorBounds webMercatorBounds(int z, int x, int y)
{
    const double r = 156543.03374916446 / std::ldexp(1.0, z);
    const double originShift = 20037508.31989305;
    MercatorBounds b;
    b.west = 256 * r * x - originShift;
    b.east = b.west + 256 * r;
    b.north = originShift - 256 * r * y;
    b.south = b.north - 256 * r;
    return b;
}

// Inverts the Mercator projection at the middle of the tile, which is not the mean of its edge
// latitudes: z = 1, x = 1, y = 0 gives longitude 90 and latitude about 66.5, though the edges lie
// at 0 and about 85.05.
TileCentre tileCentre(int z, int x, int y)
{
    const double tiles = std::ldexp(1.0, z);
    TileCentre c;
    c.lon = (x + 0.5) / tiles * 360 - 180;
    c.lat = std::atan(std::sinh(3.14159265 - 6.2831853 * (y + 0.5) / tiles)) * 57.29577957855229;
    return c;
}

// Returns 1 when placeholders were filled in, 0 when a path was built whole, and -1 on failure,
// when out may hold the template or a partial path and must not be used.
int expandTemplate(std::string& out, const std::string& pathTemplate, int z, int x, int y)
{
    out = pathTemplate;
    if (contains(pathTemplate, "mapquest")) {
        const char* type = nullptr;
        if (contains(pathTemplate, "mapquestaerial"))
            type = "sat";
        else if (contains(pathTemplate, "mapqueststreet"))
            type = "map";
        else
            return -1;
        const TileCentre centre = tileCentre(z, x, y);
        out = "staticmap/v5/map?key=" + encodeQueryValue(mapSettings.placeSearchKey) +
            port::cformat("&size=256,256&type=%s&scalebar=false&center=%f,%f&zoom=%d", type, centre.lat, centre.lon, z);
        return 0;
    }
    std::string text = pathTemplate;
    const size_t special2 = text.find("special2");
    // Has to precede the test for "special" below, which would otherwise send this name to the
    // refusal at the end. The text put in goes through the ordinary placeholder loop.
    if (special2 != std::string::npos)
        text.replace(special2, 8, "arcgis/rest/services/USGSImageryOnly/MapServer/tile/{$z}/{$y}/{$x}");
    if (!contains(text, "special")) {
        out.clear();
        bool sawX = false, sawY = false, sawZ = false;
        for (size_t i = 0; i < text.size() && out.size() < kMaxTemplatePath; ++i) {
            if (text[i] != '{') {
                out += text[i];
                continue;
            }
            // Placeholders have the form {$x}, and the letter decides: with the brace at position
            // 10 it is read at 12, and skipping 3 plus the loop's own step resumes at 14.
            if (i + 2 >= text.size())
                return -1;
            switch (text[i + 2]) {
            case 'x':
                out += std::to_string(x);
                sawX = true;
                break;
            case 'y':
                out += std::to_string(y);
                sawY = true;
                break;
            case 'z':
                out += std::to_string(z);
                sawZ = true;
                break;
            case 'h': out += encodeQueryValue(mapSettings.partnerHash); break;
            default: return -1;
            }
            i += 3;
        }
        // The last placeholder can overshoot the limit. An x, y or z that lies beyond it was not
        // seen, so a template that needs it fails.
        if (out.size() > kMaxTemplatePath)
            out.resize(kMaxTemplatePath);
        return sawX && sawY && sawZ ? 1 : -1;
    }
    if (text == "special4") {
        const MercatorBounds b = webMercatorBounds(z, x, y);
        out = "arcgis/rest/services/padus3/Fee_Managers/MapServer/export?bbox=" +
            formatBox(b.west, b.north, b.east, b.south) +
            "&size=256,256&dpi=96&format=png24&transparent=true&bboxSR=3857&imageSR=3857&f=image";
        return 0;
    }
    return -1;
}

// With n = 1, "t{$servernum}" becomes "t1". Any other brace, or no placeholder at all, is a
// failure, so templateRequest calls this for numbered hosts and leaves plain ones alone.
int expandHost(std::string& out, const std::string& hostTemplate, int n)
{
    static const std::string kPlaceholder = "{$servernum}";
    out.clear();
    bool replaced = false;
    for (size_t i = 0; i < hostTemplate.size(); ++i) {
        if (hostTemplate[i] != '{') {
            out += hostTemplate[i];
            continue;
        }
        if (hostTemplate.compare(i, kPlaceholder.size(), kPlaceholder) != 0)
            return -1;
        out += std::to_string(n);
        replaced = true;
        i += kPlaceholder.size() - 1;
    }
    return replaced ? 1 : -1;
}

int tileSizePixels(int id)
{
    if (id >= kFirstTemplateTileSet)
        return 256;
    return isGeographicTileSet(id) ? 512 : 200;
}

// Ids outside the ranges tested fall through to UtmTile, so an invalid id is not noticed here;
// buildTileRequest checks it first.
TileServiceKind tileServiceKind(int id)
{
    if (id >= 17 && id <= 21)
        return TileServiceKind::Landsat;
    if (id >= 64 && id <= 71)
        return TileServiceKind::Elevation;
    if (id >= 22 && id <= 27)
        return TileServiceKind::CanadianTopo;
    if (id >= 28 && id <= 31)
        return TileServiceKind::Tiger;
    if (id >= kFirstCustomWmsTileSet && id < kFirstTemplateTileSet)
        return TileServiceKind::CustomWms;
    if (id >= kFirstTemplateTileSet)
        return TileServiceKind::Template;
    return TileServiceKind::UtmTile;
}

int buildTileRequest(const TileUrlInput& input, bool keepAlive, TileHttpRequest& out)
{
    // Clears what an earlier use left, since the builders fill just some of the fields.
    out = TileHttpRequest{};
    if (!isTileSetId(input.tileSet))
        return -1;
    out.kind = tileServiceKind(input.tileSet);
    switch (out.kind) {
    case TileServiceKind::Template:
        if (!isTemplateTileSet(input.tileSet))
            return -1;
        return templateRequest(input, out);
    case TileServiceKind::UtmTile: return utmTileRequest(input, keepAlive, out);
    case TileServiceKind::Tiger: return tigerRequest(input, keepAlive, out);
    default: return degreeRequest(input, out);
    }
}

std::string tileRequestText(const TileHttpRequest& request, const TileRequestRoute& route)
{
    // An https request through a proxy travels in a tunnel that the client opens with the proxy's
    // authorization; inside it the request is the origin's own and carries no proxy credentials.
    const bool absoluteForm = route.viaProxy && !request.tls;
    std::string text;
    if (absoluteForm)
        text = "GET http://" + request.host + "/";
    else
        text = contains(request.path, "http://") ? "GET " : "GET /";
    text += request.path + request.headers;
    if (absoluteForm && !route.proxyAuthorization.empty()) {
        // The credentials are pasted into a header line, so text outside the Base64 alphabet
        // yields an empty request, which the caller must take as failure.
        if (!isBase64Text(route.proxyAuthorization))
            return {};
        text += "Proxy-Authorization: Basic " + route.proxyAuthorization + "\r\n";
    }
    // The headers end with a line break of their own, so this one makes the blank line that closes
    // them.
    return text + "\r\n";
}

} // namespace terrakit
