#pragma once
// Settings of the map engine that the host writes through automation methods: the tile
// servers' hosts, keys and credits, and the reference image of a server's "no data" tile.
// Keys and the partner id are secrets of a kind: they are read only where a request is built
// and are never written to the log or shown in a status text.
//
// Guarded by sceneLock while the engine runs; the host sets them from the UI thread.
#include <array>
#include <cstdint>
#include <string>

namespace terrakit {

// The template servers' numbers: room for the shipped rows (port::kTileServerRows) and one more
// within the tile-set ids of the template block.
inline constexpr int kTileServerCount = 20;

// A fixed outside service: scheme, host and port, so tests can point it at 127.0.0.1.
struct ServiceEndpoint {
    bool tls = false;
    std::string host;
    uint16_t port = 80;
};

struct MapSettings {
    // Host of each template tile server row, from the shipped rows; "{$servernum}" is replaced per
    // request.
    std::array<std::string, kTileServerCount> serverHosts;
    // Display name of the trail-map server (row 6).
    std::string trailMapServerName = "Trail Maps";
    // Key of the cycle-map provider (row 1) and of the NZ topo service (row 10), and the
    // partner id of the partner topo server (row 2).
    std::string cycleMapApiKey = "7b1d0f4ea29c58d3b60e7f1a94c2d05b";
    std::string nzTopoApiKey = "d0a7f19e4b3c62e8a51d09f7c4be3a60";
    std::string partnerId = "40917";
    // The "{$h}" value the partner topo server expects; a challenge from the server replaces it.
    std::string partnerHash = "5f0c2a9e81d47b36e2a0c9f4d18b7e53";
    // The secret shared with the partner topo server, with which its challenges are answered.
    std::string partnerSecret = "6c1e9a52-3f7d-4b08-a9e4-0d2b57c81f36";
    // Hosts of the services behind the degree-laid and UTM tile sets, and of the three imagery
    // services behind the built-in colour aerial form of a custom WMS server. A template row's
    // host text may end in ":port"; so may a custom WMS server text.
    ServiceEndpoint landsatWms{true, "landsat-wms.example", 443};
    ServiceEndpoint elevationWms{true, "elevation-wms.example", 443};
    ServiceEndpoint canadianTopoWms{false, "maps.geogratis.gc.ca", 80};
    ServiceEndpoint censusMapServer{false, "tiger.census.gov", 80};
    ServiceEndpoint utmTileServer{false, "utm-tiles.example", 80};
    ServiceEndpoint nationalMapBasemap{true, "basemap.nationalmap.gov", 443};
    ServiceEndpoint nationalMapImagery{true, "imagery.nationalmap.gov", 443};
    ServiceEndpoint globalMosaicWms{false, "mosaic-wms.example", 80};
    ServiceEndpoint alaskaImageryWms{false, "alaska-imagery.example", 80};
    // A template row whose host contains one of these gets that service's browser headers.
    std::string nationalMapDomain = "nationalmap.gov";
    std::string arcGisOnlineDomain = "arcgisonline.com";
    // Referer values of those browser headers: the numbered-host provider's public map site,
    // and the web-map viewer page of the ArcGIS Online service.
    std::string providerMapReferer = "https://maps.provider.example/";
    std::string arcGisViewerReferer = "https://www.arcgis.com/home/webmap/viewer.html";
    // A host containing this text is the cycle-map provider's.
    std::string cycleMapProviderHostPart = "thunderforest";
    // Credits shown for the template servers, with the page a click on them opens.
    std::string osmCreditText = "Maps cc-by-sa OpenStreetMap contributors";
    std::string osmCreditLink = "https://creativecommons.org/licenses/by-sa/2.0/";
    std::string cycleCreditText = "Maps (c) Thunderforest, Data (c) OpenStreetMap contributors";
    std::string cycleCreditLink = "https://www.thunderforest.com/";
    std::string partnerCreditText = "Topo maps courtesy of MyTopo";
    std::string partnerCreditLink = "https://www.mytopo.com/";
    // What a server's "no data" tile looks like: a file holding the image, or "sha256:" and the
    // hex digest of it. Empty: no tile is taken for a "no data" tile.
    std::string noDataTileReference;
    // Key of the place-search service, handed over through the font slot kPlaceSearchKeySlot;
    // the static-map tile forms send it too.
    std::string placeSearchKey;
    // Scheme and host of the map vendor's order page.
    std::string orderPageHost = "https://www.mytopo.com";
    // Where custom "sprites.bmp" and "symbols.bmp" are looked for.
    std::string defaultTracksDir;
};

// Every setting at its start value.
MapSettings defaultMapSettings();

extern MapSettings mapSettings;

void setServerHost(int row, const std::string& host);
void setTileServerSecrets(
    const std::string& cycleMapApiKey, const std::string& nzTopoApiKey, const std::string& partnerId);
void setNoDataTileReference(const std::string& reference);
void setDefaultTracksDir(const std::string& folder);

} // namespace terrakit
