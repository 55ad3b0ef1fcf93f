#pragma once
// The HTTP request for one tile: which service, host, port and scheme it goes to, the path and
// query sent, and the header block that follows the path. Pure text work: the HTTP client sends
// what is built here and classifies the answer.
//
// Reads the catalogue, the template servers, the custom WMS table and the map settings, so the
// caller holds sceneLock (or works on copies taken under it).
#include <cstdint>
#include <string>

namespace terrakit {

// Web Mercator bounds of a 256-pixel tile, in metres.
struct MercatorBounds {
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;
};
MercatorBounds webMercatorBounds(int z, int x, int y);

struct TileCentre {
    double lon = 0;
    double lat = 0;
};
TileCentre tileCentre(int z, int x, int y);

// Fills "{$x}", "{$y}", "{$z}" and "{$h}" (the partner hash); 1 when x, y and z all occurred,
// -1 otherwise or for an unknown placeholder. The static-map and export forms write their
// finished path and answer 0.
int expandTemplate(std::string& out, const std::string& pathTemplate, int z, int x, int y);
// Replaces "{$servernum}" by n; -1 when the host has no placeholder or a "{" that starts none.
int expandHost(std::string& out, const std::string& hostTemplate, int n);

// Edge length in pixels of the tiles of a set.
int tileSizePixels(int id);

enum class TileServiceKind { Landsat, Elevation, CanadianTopo, Tiger, CustomWms, Template, UtmTile };
TileServiceKind tileServiceKind(int id);

// What the URL depends on: the request's tile key, its attempts left (it picks the numbered
// host) and the view centre (it picks the NZ topo row's stand-in outside New Zealand).
struct TileUrlInput {
    int32_t x = 0;
    int32_t y = 0;
    int32_t tileSet = 0;
    uint8_t zone = 0;
    int retriesLeft = 15;
    double centerLon = 0;
    double centerLat = 0;
};

struct TileHttpRequest {
    TileServiceKind kind = TileServiceKind::UtmTile;
    bool tls = false;
    // Where the connection goes, and the host text the request line and Host header name.
    std::string connectHost;
    uint16_t port = 80;
    std::string host;
    // The path and query after the first "/", percent-encoded.
    std::string path;
    // Everything from the end of the path to the blank line, without it: the protocol version
    // and the header lines.
    std::string headers;
    // The answer needs the partner server's challenge handling.
    bool partnerServer = false;
    // The built-in colour aerial form of a custom WMS server.
    bool builtInAerial = false;
};

// Builds the request for one tile. 0 done; -1 no source for this tile, or a setting that would
// make an unsafe request; -8 the path template could not be expanded; -9 the host template
// could not be expanded.
int buildTileRequest(const TileUrlInput& input, bool keepAlive, TileHttpRequest& out);

struct TileRequestRoute {
    bool viaProxy = false;
    // The Base64 user:password of Basic proxy authorization; empty for none.
    std::string proxyAuthorization;
};
// The request text as sent: request line, path, headers and the blank line. Empty when the
// proxy authorization holds anything a header line must not.
std::string tileRequestText(const TileHttpRequest& request, const TileRequestRoute& route);

} // namespace terrakit
