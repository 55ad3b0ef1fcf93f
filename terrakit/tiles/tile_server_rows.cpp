// The template tile servers as shipped. Hosts come from the settings; keys and the partner id
// are placeholders here and only ever filled in when a request is built.
#include "terrakit/tiles/tile_server_rows.h"

namespace terrakit {

namespace {

struct ServerRow {
    const char* name;
    const char* pathTemplate;
    int8_t maxZoom;
    uint8_t numberedHost, osmCredit, partnerCredit, osmCreditAnyThread, useTls;
};

constexpr ServerRow kServerRows[kTileServerCount - 1] = {
    {"Open Street Maps", "{$z}/{$x}/{$y}.png", 17, 0, 1, 0, 0, 0},
    {"Open Cycle Maps", "cycle/{$z}/{$x}/{$y}.png?apikey={$apikey}", 15, 0, 1, 0, 0, 0},
    {"MyTopo", "SecureTile/TileHandler.ashx?mapType=Topo&partnerID={$partnerid}&hash={$h}&x={$x}&y={$y}&z={$z}", 15, 0,
        0, 1, 0, 0},
    {"MapquestOSM", "mapqueststreet", 17, 0, 0, 0, 1, 0},
    {"Open Aerial", "mapquestaerial", 17, 0, 0, 0, 1, 0},
    {"US Topo", "arcgis/rest/services/USGSTopo/MapServer/tile/{$z}/{$y}/{$x}", 15, 0, 0, 0, 0, 1},
    {nullptr, "rimrock/{$z}/{$x}/{$y}.png", 16, 0, 1, 0, 0, 0},
    {"USGS Imagery Topo", "special2", 16, 0, 0, 0, 0, 1},
    {"OpenTopoMap", "{$z}/{$x}/{$y}.png", 15, 0, 1, 0, 0, 1},
    {"LandOwner", "special4", 13, 0, 0, 0, 0, 1},
    {"NZ Topo", "services;key={$apikey}/tiles/v4/layer=50767/EPSG:3857/{$z}/{$x}/{$y}.png", 15, 0, 0, 0, 0, 0},
    {"OZ Topo", "gis/rest/services/Topographic_Base_Map/MapServer/tile/{$z}/{$y}/{$x}", 12, 0, 0, 0, 0, 0},
    {"TAS Topo", "arcgis/rest/services/Basemaps/Topographic/MapServer/tile/{$z}/{$y}/{$x}", 16, 0, 0, 0, 0, 1},
    {"Strava Heat Map", "tiles/all/color7/{$z}/{$x}/{$y}.png?v=19", 15, 0, 0, 1, 0, 0},
    {"USA Topo Maps", "ArcGIS/rest/services/USA_Topo_Maps/MapServer/tile/{$z}/{$y}/{$x}", 15, 0, 0, 1, 0, 1},
    {"Google Sat", "kh/v=967?x={$x}&y={$y}&z={$z}", 19, 1, 0, 0, 0, 0},
    {"Google Street", "vt/lyrs=m@142&hl=en&x={$x}&y={$y}&z={$z}&s=Galileo", 19, 1, 0, 0, 0, 0},
    {"Google Terrain", "vt/lyrs=t@131,r@234000000&hl=en&src=app&x={$x}&y={$y}&z={$z}&s=G", 15, 1, 0, 0, 0, 0},
    {"S3 Terrain Elev", "elevation-tiles-prod/terrarium/{$z}/{$x}/{$y}.png", 14, 0, 0, 0, 0, 1},
};

} // namespace

void fillTileServerRows(std::array<TileServer, kTileServerCount>& servers)
{
    servers.fill(TileServer{});
    for (int row = 0; row < kTileServerCount - 1; ++row) {
        const ServerRow& source = kServerRows[row];
        TileServer& server = servers[static_cast<size_t>(row)];
        server.name = source.name ? source.name : mapSettings.trailMapServerName;
        server.host = mapSettings.serverHosts[static_cast<size_t>(row)];
        server.pathTemplate = source.pathTemplate;
        server.maxZoom = source.maxZoom;
        server.numberedHost = source.numberedHost;
        server.osmCredit = source.osmCredit;
        server.partnerCredit = source.partnerCredit;
        server.osmCreditAnyThread = source.osmCreditAnyThread;
        server.useTls = source.useTls;
        server.inUse = 1;
    }
}

} // namespace terrakit
