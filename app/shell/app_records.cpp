#include "app/shell/app_records.h"

namespace mapwright {

std::vector<LayerRecord> Layers;
int16_t LayerCount = 0;
std::vector<UserMapRecord> UserMaps;
int16_t UserMapCount = 0;
std::vector<WmsServerRecord> WmsServers;
int16_t WmsServerCount = 0;
std::vector<LayerRecord> LogBook;

bool AddNextLayerToLog = false;
bool GPSTransferActive = false;
std::string ColorBarText;
int SimpleTileSetNames = 1;

void DimensionApplicationTables()
{
    Layers.assign(101, {});
    UserMaps.assign(1001, {});
    WmsServers.assign(257, {});
    LogBook.assign(4001, {});
}

} // namespace mapwright
