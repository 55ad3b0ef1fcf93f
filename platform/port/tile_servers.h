#pragma once
// The online tile servers, one row each, read by the engine (its template tile servers: name,
// host, path, zoom and flags) and by the program (the caption its lists give the server's tile
// set, and the server's entry in the Map menu). A server's position is its number on both sides:
// its tile-set ids are the engine's block 2000 + 20 n to 2019 + 20 n. Adding a server, with its
// Map-menu entry or without, is a row at the end.
#include <array>
#include <cstdint>
#include <string_view>

namespace port {

// How a server's entry in the program's Map menu brings up the server's set.
enum MapMenuChoice : uint8_t {
    kNoMenuEntry,
    kMenuMapKey,    // hands the map the server's key, as if the user pressed it on the map
    kMenuNamedSet,  // names the set to the map, which shows it at the set's own scale
    kMenuListedSet, // picks the server's caption in the window's tile-set list, which offers the active sets only
    kMenuBlendOver, // blends the server's set over the map shown
};

// A server's entry in the program's Map menu.
struct MapMenuEntry {
    MapMenuChoice choice;
    // The entry's name, by which the program and its tests reach it.
    const char* name;
    const char* caption;
    // The entry it is listed right above: one the menu tree declares, or another server's.
    const char* above;
    // kMenuMapKey: the map's key for the server; with resetKeysFirst the map forgets the keys it
    // holds down (a Ctrl) before it.
    const char* key;
    uint8_t resetKeysFirst;
    // Declared hidden: an entry the program keeps but never shows.
    uint8_t hidden;
};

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
    uint8_t numberedHost, osmCredit, partnerCredit, osmCreditAnyThread, useTls;
    MapMenuEntry menu;
};

inline constexpr TileServerRow kTileServerRows[] = {
    {"Open Street Maps", "Open Street Map", "tile.openstreetmap.org", "{$z}/{$x}/{$y}.png", 17, 0, 1, 0, 0, 0,
        {kMenuMapKey, "mnuStreet", "Street - [S] &Street", "mnuTiger", "s"}},
    {"Open Cycle Maps", "Open Cycle Map", "tile.thunderforest.com", "cycle/{$z}/{$x}/{$y}.png?apikey={$apikey}", 15, 0,
        1, 0, 0, 0, {kMenuListedSet, "mnuOpenCycle", "Street - [Y] Open Cycle Map", "mnuElevation"}},
    {"MyTopo", "MyTopo", "tileserver.mytopo.com",
        "SecureTile/TileHandler.ashx?mapType=Topo&partnerID={$partnerid}&hash={$h}&x={$x}&y={$y}&z={$z}", 15, 0, 0, 1,
        0, 0, {kMenuMapKey, "mnuMyTopo", "Topo - [M] &MyTopo", "mnuUSGStopomap", "m"}},
    {"MapquestOSM", "Open Aerial Hide", "otile1.mqcdn.com", "mapqueststreet", 17, 0, 0, 0, 1, 0},
    {"Open Aerial", "MapQuest OSM Hide", "otile1.mqcdn.com", "mapquestaerial", 17, 0, 0, 0, 1, 0,
        {kMenuMapKey, "mnuTiger", "Switch to T&IGER [I]", "mnuOpenCycle", "i", 0, 1}},
    {"US Topo", "US Topo", "basemap.nationalmap.gov", "arcgis/rest/services/USGSTopo/MapServer/tile/{$z}/{$y}/{$x}", 15,
        0, 0, 0, 0, 1, {kMenuMapKey, "mnuTopo", "Topo - [T] US &Topo", "mnuGterrain", "t"}},
    {nullptr, "Trail Map", "tiles.trailmaps.example", "rimrock/{$z}/{$x}/{$y}.png", 16, 0, 1, 0, 0, 0},
    {"USGS Imagery Topo", "USGS Imagery", "basemap.nationalmap.gov", "special2", 16, 0, 0, 0, 0, 1,
        {kMenuMapKey, "mnuUSGSImage", "Aerial - [U] &USGS Aerial Imagery", "mnuLandsat", "u"}},
    {"OpenTopoMap", "OpenTopoMap", "tile.opentopomap.org", "{$z}/{$x}/{$y}.png", 15, 0, 1, 0, 0, 1,
        {kMenuNamedSet, "mnuOpenTopo", "Topo - OpenTopoMap", "mnuLandOwner"}},
    {"LandOwner", "Land Ownership (US)", "landowner.tiles.example", "special4", 13, 0, 0, 0, 0, 1,
        {kMenuBlendOver, "mnuLandOwner", "Blend - [A] LandOwnership (US)", "mnuOldTopo"}},
    {"NZ Topo", "NZ / OZ Topo", "tiles-a.data-cdn.linz.govt.nz",
        "services;key={$apikey}/tiles/v4/layer=50767/EPSG:3857/{$z}/{$x}/{$y}.png", 15, 0, 0, 0, 0, 0,
        {kMenuNamedSet, "mnuNZtopo", "Topo - [Z] NZ / OZ Topo", "mnuOpenTopo"}},
    {"OZ Topo", "OZ Topo Hide", "services.ga.gov.au",
        "gis/rest/services/Topographic_Base_Map/MapServer/tile/{$z}/{$y}/{$x}", 12, 0, 0, 0, 0, 0},
    {"TAS Topo", "TAS Topo Hide", "services.thelist.tas.gov.au",
        "arcgis/rest/services/Basemaps/Topographic/MapServer/tile/{$z}/{$y}/{$x}", 16, 0, 0, 0, 0, 1},
    {"Strava Heat Map", "Unknown Hide", "heatmap-external-a.strava.com", "tiles/all/color7/{$z}/{$x}/{$y}.png?v=19", 15,
        0, 0, 1, 0, 0},
    {"USA Topo Maps", "USGS Topo", "services.arcgisonline.com",
        "ArcGIS/rest/services/USA_Topo_Maps/MapServer/tile/{$z}/{$y}/{$x}", 15, 0, 0, 1, 0, 1,
        {kMenuMapKey, "mnuUSGStopomap", "Topo - [G] US&GS Topo", "mnuTopo", "g"}},
    {"Google Sat", "GE Aerial", "mt{$servernum}.google.com", "kh/v=967?x={$x}&y={$y}&z={$z}", 19, 1, 0, 0, 0, 0,
        {kMenuMapKey, "mnuGaerials", "Aerial - [7] GE Aerials", "mnuColorSpecial", "7", 1}},
    {"Google Street", "G Street", "mt{$servernum}.google.com", "vt/lyrs=m@142&hl=en&x={$x}&y={$y}&z={$z}&s=Galileo", 19,
        1, 0, 0, 0, 0, {kMenuMapKey, "mnuGstreet", "Street - [8] G Street", "mnuStreet", "8", 1}},
    {"Google Terrain", "GE Terrain", "mt{$servernum}.google.com",
        "vt/lyrs=t@131,r@234000000&hl=en&src=app&x={$x}&y={$y}&z={$z}&s=G", 15, 1, 0, 0, 0, 0,
        {kMenuMapKey, "mnuGterrain", "Topo - [9] GE Terrain", "mnuCanTopo", "9", 1}},
    // The elevation tiles behind the relief, which the program offers as no map of its own.
    {"S3 Terrain Elev", nullptr, "s3.amazonaws.com", "elevation-tiles-prod/terrarium/{$z}/{$x}/{$y}.png", 14, 0, 0, 0,
        0, 1},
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

} // namespace port
