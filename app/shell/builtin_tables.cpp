/*
 * Copies compile-time data into the global arrays that the rest of the program indexes. The
 * globals start out empty, so BuildSettingsTables has to run before anything reads a name, caption
 * or colour from them. NamedOnlineTileSet depends on that too, since it walks the online names up
 * to OnlineTileSetCount. BuiltInWmsServers and NudgeTileSetCode need no such order: the first
 * builds its list on its first call, the second is plain arithmetic.
 */
#include "app/shell/builtin_tables.h"

#include "platform/port/tile_servers.h"

#include "app/shell/list_columns.h"

namespace mapwright {
namespace {

// The position is the tile-set id, so inserting or reordering a name shifts the ids after it.
// NudgeTileSetCode relies on "Combo 1M" to "Combo 64M" standing at 32 to 35.
const char* const kBuiltInTileSetNames[kTileSetNameCount] = {"Topo 2M", "Topo 4M", "Topo 8M", "Topo 16M", "Topo 32M",
    "Topo 64M", "Topo 256M", "Topo 512M", "Aerial 1M", "Aerial 4M", "Aerial 16M", "Aerial 64M", "Urban 0.25M",
    "Urban 1M", "Urban 4M", "Urban 16M", "Urban 64M", "LandSat .0625\u00B0", "LandSat .5\u00B0", "LandSat 2\u00B0",
    "LandSat 16\u00B0", "LandSat 64\u00B0", "Can Topo 0.003", "Can Topo 0.006", "Can Topo 0.5\u00B0",
    "Can Topo 2\u00B0", "Can Topo 16\u00B0", "Can Topo 64\u00B0", "TIGER 4M", "TIGER 16M", "TIGER 64M", "TIGER 256M",
    "Combo 1M", "Combo 4M", "Combo 16M", "Combo 64M", "No Map", "Combo", "Elevation"};

// Blue is the high byte here, so entries 5 to 9 run blue, cyan, green, yellow, red: 0xFF0000 is
// pure blue and 0x0000FF pure red.
constexpr std::array<int32_t, kColorCount> kDefaultColors = {0x0000FF, 0xFFFF00, 0x80FFFF, 0xFF0000, 0x00FFFF, 0xFF0000,
    0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0x38538B, 0x1BFAEF, 0x46F222, 0xB01175, 0xFFF0FA, 0xFF0000, 0x38538B,
    0x1BFAEF, 0x46F222, 0xB01175, 0xFFF0FA, 0x320095, 0x0000D5, 0x0046FF, 0x008CFF, 0xFFFFFF};

// The hosts are settings: any WMS 1.1.1 server answering the request texts serves.
WmsServerRecord builtInServer(const char* name, const char* server, const char* request, int16_t active,
    int16_t internalNum, int16_t shortcut, int16_t download)
{
    WmsServerRecord r;
    r.DispName = name;
    r.Server = server;
    r.Request = request;
    r.Active = active;
    r.InternalNum = internalNum;
    r.Shortcut = shortcut;
    r.Download = download;
    return r;
}

} // namespace

std::array<std::string, kTileSetNameCount> TileSetNames;
std::array<std::string, kOnlineTileSetTotal> OnlineTileSetNames;
// Stays 0 until the names are filled, so a lookup made earlier answers -1.
int16_t OnlineTileSetCount = 0;
std::array<std::string, 6> WmsStepNames;
std::array<int32_t, kColorCount> DefaultColorTable{};

const std::array<WmsServerRecord, kBuiltInWmsCount>& BuiltInWmsServers()
{
    // InternalNum repeats each record's position, 0 to 5, and has to move with it. Request texts
    // come both with and without a leading slash, so code joining them to Server cannot assume
    // either.
    static const std::array<WmsServerRecord, kBuiltInWmsCount> servers = {
        builtInServer("Color", "varied", "special", 1, 0, 0, 255),
        builtInServer("Land Ownership BLM", "wms.land-ownership.invalid",
            "/wmsconnector/com.esri.wms.Esrimap/BLM_MAP_SURFACE_MGT_AGY?VERSION=1.1.1&SERVICE=WMS&REQUEST=GetMap&"
            "SRS=EPSG:4326&LAYERS=BLM+Lands,BLM+National+Monuments,BLM+Wilderness+Areas,BLM+National+Conservation+"
            "Areas&TRANSPARENT=FALSE&FORMAT=image/jpeg",
            1, 1, 1, 0),
        builtInServer("Mexico BW", "wms.orthophoto-mx.invalid",
            "/cgi-bin/map4/mapserv_orto?LAYERS=Mexorto&MAP=%2Fwebd%2Fmap%2Fweb%2Forto_wms.map&SERVICE=WMS&amp;"
            "SRS=EPSG:4326&VERSION=1.1.1&FORMAT=image/jpeg",
            1, 2, 2, 0),
        builtInServer("TopoWMS", "wms.topo-maps.invalid",
            "ogcmap6.ashx?Layers=DRG&Format=image/jpeg&Version=1.1.1&Styles=&Exceptions=se_xml", 0, 3, 0, 0),
        builtInServer("Utah alt", "wms.imagery-utah.invalid",
            "wms/utah?SRS=EPSG:4326&format=image/jpeg&version=1.1.1&service=WMS&request=getmap&Layers=naip2006", 0, 4,
            0, 0),
        builtInServer("Oregon alt", "wms.imagery-oregon.invalid",
            "ImageX/ecw_wms.dll?REQUEST=GetMap&SERVICE=WMS&VERSION=1.1.1&LAYERS=2005ORTHOIMAGERY.ECW&STYLES=&"
            "FORMAT=image/jpeg&BGCOLOR=0xFFFFFF&TRANSPARENT=TRUE&SRS=EPSG:4326",
            0, 5, 2, 0),
    };
    return servers;
}

int NamedOnlineTileSet(int entry)
{
    // The empty test comes first so that entry counts down only on named sets. With names "A", "",
    // "B", entry 1 drops to 0 at "A", skips the blank and answers 2. A negative entry never meets
    // 0 and ends at -1.
    for (int j = 0; j < OnlineTileSetCount; ++j)
        if (!OnlineTileSetNames[static_cast<size_t>(j)].empty() && entry-- == 0)
            return j;
    return -1;
}

int32_t NudgeTileSetCode(int32_t entry)
{
    // Entry 23 becomes 32 + 23 - 22 = 33, "Combo 4M"; entries 21 and 26 come back unchanged.
    constexpr int32_t kFirstComboEntry = 22, kLastComboEntry = 25, kFirstComboSet = 32;
    return entry >= kFirstComboEntry && entry <= kLastComboEntry ? kFirstComboSet + entry - kFirstComboEntry : entry;
}

void BuildSettingsTables()
{
    WmsStepNames = {"0.003", "0.015", "0.06", "0.25", "1", "4"};
    for (int i = 0; i < kTileSetNameCount; ++i)
        TileSetNames[static_cast<size_t>(i)] = kBuiltInTileSetNames[i];
    for (int i = 0; i < kOnlineTileSetTotal; ++i) {
        // A server without a caption has a null pointer, which std::string must not be given. It
        // still takes its slot, as an empty name, so that later indexes keep matching their id
        // ranges.
        const char* caption = port::kTileServerRows[i].caption;
        OnlineTileSetNames[static_cast<size_t>(i)] = caption ? caption : "";
    }
    OnlineTileSetCount = kOnlineTileSetTotal;
    // List columns count from 1, so the last index used is kListColumnCount itself.
    for (int i = 1; i <= kListColumnCount; ++i)
        ListColumns[i].Caption = ListColumnCaption(i);
    DefaultColorTable = kDefaultColors;
}

} // namespace mapwright
