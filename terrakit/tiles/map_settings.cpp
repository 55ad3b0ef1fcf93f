#include "terrakit/tiles/map_settings.h"

#include "terrakit/model/damaged_file_backup.h"

namespace terrakit {

MapSettings defaultMapSettings()
{
    MapSettings settings;
    settings.serverHosts = {
        "tile.openstreetmap.org",        // 0 Open Street Maps
        "tile.thunderforest.com",        // 1 Open Cycle Maps
        "tileserver.mytopo.com",         // 2 MyTopo
        "otile1.mqcdn.com",              // 3 MapquestOSM
        "otile1.mqcdn.com",              // 4 Open Aerial
        "basemap.nationalmap.gov",       // 5 US Topo
        "tiles.trailmaps.example",       // 6 trail maps
        "basemap.nationalmap.gov",       // 7 USGS Imagery Topo
        "tile.opentopomap.org",          // 8 OpenTopoMap
        "landowner.tiles.example",       // 9 LandOwner
        "tiles-a.data-cdn.linz.govt.nz", // 10 NZ Topo
        "services.ga.gov.au",            // 11 OZ Topo
        "services.thelist.tas.gov.au",   // 12 TAS Topo
        "heatmap-external-a.strava.com", // 13 Strava Heat Map
        "services.arcgisonline.com",     // 14 USA Topo Maps
        "mt{$servernum}.google.com",     // 15 Google Sat
        "mt{$servernum}.google.com",     // 16 Google Street
        "mt{$servernum}.google.com",     // 17 Google Terrain
        "s3.amazonaws.com",              // 18 S3 Terrain Elev
        "",                              // 19 unused
    };
    return settings;
}

MapSettings mapSettings = defaultMapSettings();

void setServerHost(int row, const std::string& host)
{
    if (row >= 0 && row < kTileServerCount)
        mapSettings.serverHosts[static_cast<size_t>(row)] = host;
}

void setTileServerSecrets(
    const std::string& cycleMapApiKey, const std::string& nzTopoApiKey, const std::string& partnerId)
{
    mapSettings.cycleMapApiKey = cycleMapApiKey;
    mapSettings.nzTopoApiKey = nzTopoApiKey;
    mapSettings.partnerId = partnerId;
}

void setNoDataTileReference(const std::string& reference) { mapSettings.noDataTileReference = reference; }

void setDefaultTracksDir(const std::string& folder)
{
    mapSettings.defaultTracksDir = folder;
    setDamagedFileBackupFolder(folder.empty() ? std::string() : folder + "/backup");
}

} // namespace terrakit
