#include "app/shell/app_records.h"

namespace mapwright {

std::vector<LayerRecord> Layers;
int16_t LayerCount = 0;
std::vector<UserMapRecord> UserMaps;
int16_t UserMapCount = 0;
std::vector<WmsServerRecord> WmsServers;
int16_t WmsServerCount = 0;

void DimensionApplicationTables()
{
    // A count left from a window loaded before would make the new window list blank records as
    // loaded files: the counts start from nothing with their tables.
    LayerCount = 0;
    UserMapCount = 0;
    WmsServerCount = 0;
    Layers.assign(101, {});
    UserMaps.assign(1001, {});
    WmsServers.assign(257, {});
}

int FindLayerIndex(const std::string& path)
{
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i)
        if (Layers[static_cast<size_t>(i)].Path == path)
            return i;
    return -1;
}

void RemoveLayerRecord(const std::string& path)
{
    const int count = LayerCount;
    for (int i = 0; i < count && i < LayerCount; ++i) {
        if (Layers[static_cast<size_t>(i)].Path == path) {
            Layers[static_cast<size_t>(i)] = Layers[static_cast<size_t>(LayerCount - 1)];
            --LayerCount;
        }
    }
}

} // namespace mapwright
