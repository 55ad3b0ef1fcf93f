/*
 * Builds the engine's start settings and holds the one global copy that the setters here change in
 * place. Shipped tile server rows supply the first hosts, while the other fields keep the
 * initialisers of MapSettings. The setters take no lock themselves.
 */
#include "terrakit/tiles/map_settings.h"

#include "platform/port/tile_servers.h"

#include "terrakit/model/damaged_file_backup.h"

namespace terrakit {

MapSettings defaultMapSettings()
{
    MapSettings settings;
    for (int row = 0; row < port::kTileServerRowCount; ++row)
        settings.serverHosts[static_cast<size_t>(row)] = port::kTileServerRows[row].host;
    return settings;
}

MapSettings mapSettings = defaultMapSettings();

void setServerHost(int row, const std::string& host)
{
    // A row outside 0 to 19 is ignored, as it would index past the array.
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
    // "/maps" gives "/maps/backup"; an empty folder is passed on as empty, not as "/backup".
    setDamagedFileBackupFolder(folder.empty() ? std::string() : folder + "/backup");
}

} // namespace terrakit
