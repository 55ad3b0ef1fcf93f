#pragma once
// The online tile servers, one row each, read by the engine (its template tile servers: name,
// host, path, zoom, flags, and the map's key for the server's set) and by the program (the caption
// its lists give the server's tile set). A server's position is its number on both sides: its
// tile-set ids are the engine's block 2000 + 20 n to 2019 + 20 n. Adding a server is a row at the
// end; its entry in the program's Map menu, if it has one, is a line of the menu's tree
// (app/main/main_menu_tree.h) that names the server by its caption and shows the row's key.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/port/taken_keys.h"

namespace port {

struct TileServerRow {
    // The engine's name, in its log and credits; none: the trail-map server, whose name is a
    // setting of the engine.
    const char* name;
    // The program's caption; a caption holding "Hide" is left out of the tile-set lists, and a
    // server without one is offered by no list of the program.
    const char* caption;
    // The default host, which the engine's settings may replace; "{$servernum}" is replaced per
    // request.
    const char* host;
    // Path and query after the host; "{$apikey}" and "{$partnerid}" stand for secrets the engine
    // keeps in its settings.
    const char* pathTemplate;
    int8_t maxZoom;
    // The host names a numbered server ("mt{$servernum}"), spread over the requests.
    bool numberedHost = false;
    // The credits the map shows while the set is drawn, the OpenStreetMap one also when the tiles
    // come from another thread; the partner's one.
    bool osmCredit = false;
    bool partnerCredit = false;
    bool osmCreditAnyThread = false;
    bool useTls = false;
    // The key that brings up the server's set on the map, at its finest level (its virtual-key
    // code: the capital letter or the digit); 0 for none. A key the map or the main window takes
    // for itself (taken_keys.h) does not compile. A letter is answered only while Ctrl is
    // not held, unless keyWithCtrl says otherwise; a key answered under Ctrl that a menu takes as
    // its shortcut does not compile either.
    char mapKey = 0;
    bool keyWithCtrl = false;
    // A key answered, with Ctrl held or not, only while the map's extra tile keys are switched on.
    char extraTileKey = 0;
};

inline constexpr TileServerRow kTileServerRows[] = {
    {.name = "Open Street Maps",
        .caption = "Open Street Map",
        .host = "tile.openstreetmap.org",
        .pathTemplate = "{$z}/{$x}/{$y}.png",
        .maxZoom = 17,
        .osmCredit = true,
        .mapKey = 'S'},
    {.name = "Open Cycle Maps",
        .caption = "Open Cycle Map",
        .host = "tile.thunderforest.com",
        .pathTemplate = "cycle/{$z}/{$x}/{$y}.png?apikey={$apikey}",
        .maxZoom = 15,
        .osmCredit = true,
        .mapKey = 'Y'},
    {.name = "MyTopo",
        .caption = "MyTopo",
        .host = "tileserver.mytopo.com",
        .pathTemplate =
            "SecureTile/TileHandler.ashx?mapType=Topo&partnerID={$partnerid}&hash={$h}&x={$x}&y={$y}&z={$z}",
        .maxZoom = 15,
        .partnerCredit = true,
        .mapKey = 'M'},
    {.name = "MapquestOSM",
        .caption = "Open Aerial Hide",
        .host = "otile1.mqcdn.com",
        .pathTemplate = "mapqueststreet",
        .maxZoom = 17,
        .osmCreditAnyThread = true},
    {.name = "Open Aerial",
        .caption = "MapQuest OSM Hide",
        .host = "otile1.mqcdn.com",
        .pathTemplate = "mapquestaerial",
        .maxZoom = 17,
        .osmCreditAnyThread = true,
        .mapKey = 'I'},
    {.name = "US Topo",
        .caption = "US Topo",
        .host = "basemap.nationalmap.gov",
        .pathTemplate = "arcgis/rest/services/USGSTopo/MapServer/tile/{$z}/{$y}/{$x}",
        .maxZoom = 15,
        .useTls = true,
        .mapKey = 'T'},
    {.name = nullptr,
        .caption = "Trail Map",
        .host = "tiles.trailmaps.example",
        .pathTemplate = "rimrock/{$z}/{$x}/{$y}.png",
        .maxZoom = 16,
        .osmCredit = true,
        .mapKey = 'J'},
    {.name = "USGS Imagery Topo",
        .caption = "USGS Imagery",
        .host = "basemap.nationalmap.gov",
        .pathTemplate = "special2",
        .maxZoom = 16,
        .useTls = true,
        .mapKey = 'U'},
    {.name = "OpenTopoMap",
        .caption = "OpenTopoMap",
        .host = "tile.opentopomap.org",
        .pathTemplate = "{$z}/{$x}/{$y}.png",
        .maxZoom = 15,
        .osmCredit = true,
        .useTls = true},
    {.name = "LandOwner",
        .caption = "Land Ownership (US)",
        .host = "landowner.tiles.example",
        .pathTemplate = "special4",
        .maxZoom = 13,
        .useTls = true},
    {.name = "NZ Topo",
        .caption = "NZ / OZ Topo",
        .host = "tiles-a.data-cdn.linz.govt.nz",
        .pathTemplate = "services;key={$apikey}/tiles/v4/layer=50767/EPSG:3857/{$z}/{$x}/{$y}.png",
        .maxZoom = 15,
        .mapKey = 'Z'},
    {.name = "OZ Topo",
        .caption = "OZ Topo Hide",
        .host = "services.ga.gov.au",
        .pathTemplate = "gis/rest/services/Topographic_Base_Map/MapServer/tile/{$z}/{$y}/{$x}",
        .maxZoom = 12},
    {.name = "TAS Topo",
        .caption = "TAS Topo Hide",
        .host = "services.thelist.tas.gov.au",
        .pathTemplate = "arcgis/rest/services/Basemaps/Topographic/MapServer/tile/{$z}/{$y}/{$x}",
        .maxZoom = 16,
        .useTls = true,
        .extraTileKey = '4'},
    {.name = "Strava Heat Map",
        .caption = "Unknown Hide",
        .host = "heatmap-external-a.strava.com",
        .pathTemplate = "tiles/all/color7/{$z}/{$x}/{$y}.png?v=19",
        .maxZoom = 15,
        .partnerCredit = true},
    {.name = "USA Topo Maps",
        .caption = "USGS Topo",
        .host = "services.arcgisonline.com",
        .pathTemplate = "ArcGIS/rest/services/USA_Topo_Maps/MapServer/tile/{$z}/{$y}/{$x}",
        .maxZoom = 15,
        .partnerCredit = true,
        .useTls = true,
        // Only while Ctrl is not held: Ctrl+G is the GPS transfer's shortcut.
        .mapKey = 'G',
        .extraTileKey = '6'},
    {.name = "Google Sat",
        .caption = "GE Aerial",
        .host = "mt{$servernum}.google.com",
        .pathTemplate = "kh/v=967?x={$x}&y={$y}&z={$z}",
        .maxZoom = 19,
        .numberedHost = true,
        .mapKey = '7',
        .keyWithCtrl = true},
    {.name = "Google Street",
        .caption = "G Street",
        .host = "mt{$servernum}.google.com",
        .pathTemplate = "vt/lyrs=m@142&hl=en&x={$x}&y={$y}&z={$z}&s=Galileo",
        .maxZoom = 19,
        .numberedHost = true,
        .mapKey = '8',
        .keyWithCtrl = true},
    {.name = "Google Terrain",
        .caption = "GE Terrain",
        .host = "mt{$servernum}.google.com",
        .pathTemplate = "vt/lyrs=t@131,r@234000000&hl=en&src=app&x={$x}&y={$y}&z={$z}&s=G",
        .maxZoom = 15,
        .numberedHost = true,
        .mapKey = '9',
        .keyWithCtrl = true},
    // The elevation tiles behind the relief, which the program offers as no map of its own.
    {.name = "S3 Terrain Elev",
        .caption = nullptr,
        .host = "s3.amazonaws.com",
        .pathTemplate = "elevation-tiles-prod/terrarium/{$z}/{$x}/{$y}.png",
        .maxZoom = 14,
        .useTls = true},
};
inline constexpr int kTileServerRowCount = static_cast<int>(std::size(kTileServerRows));

// The number of the server with that caption; -1 when none has it.
constexpr int TileServerWithCaption(std::string_view caption)
{
    for (int n = 0; n < kTileServerRowCount; ++n)
        if (kTileServerRows[n].caption && caption == kTileServerRows[n].caption)
            return n;
    return -1;
}

// One past the last server the program names: the length of its list of online tile sets.
constexpr int CaptionedTileServerCount()
{
    int count = 0;
    for (int n = 0; n < kTileServerRowCount; ++n)
        if (kTileServerRows[n].caption)
            count = n + 1;
    return count;
}

// A server's keys are capital letters or digits that neither the map nor the main window takes
// for itself, nor, for a key it answers under Ctrl, the menus as a shortcut (taken_keys.h).
constexpr bool ServerKeyIsFree(char key, const char* caption, bool answeredUnderCtrl)
{
    if (key == 0)
        return true;
    const bool letterOrDigit = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    return letterOrDigit && KeyFreeForServer(key, caption ? caption : "", answeredUnderCtrl);
}
constexpr bool ServerKeysAreFree()
{
    for (const TileServerRow& row : kTileServerRows)
        if (!ServerKeyIsFree(row.mapKey, row.caption, row.keyWithCtrl) ||
            !ServerKeyIsFree(row.extraTileKey, row.caption, true))
            return false;
    return true;
}
static_assert(ServerKeysAreFree(),
    "a tile server's key is one the map or the main window takes, or a menu's shortcut it answers under Ctrl "
    "(taken_keys.h)");

} // namespace port
