#include "app/mapsources/batch_tileset_list.h"

#include <cstdint>
#include <string>

#include "platform/forms/list_view.h"

#include "app/shell/app_records.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// The sets offered to everyone: Landsat, Canadian topographic and TIGER; the retired sets before
// them only to those who asked for them.
constexpr int kFirstCurrentTileSet = 17;
constexpr int kLastBatchTileSet = 31;
// Sets 0 to 25 have their bits in the first mask, the rest in the second.
constexpr int kFirstMaskSets = 26;
constexpr int kWmsSteps = 6;
const char* const kElevationRow = "Elevation (ALL)";

int firstBatchTileSet() { return UseMSRMaps ? 0 : kFirstCurrentTileSet; }

bool tileSetTicked(int set)
{
    if (set < kFirstMaskSets)
        return (BatchTileSets >> set) & 1;
    return (BatchTileSets2 >> (set - kFirstMaskSets)) & 1;
}

void tickTileSet(int set)
{
    if (set < kFirstMaskSets)
        BatchTileSets |= int32_t{1} << set;
    else
        BatchTileSets2 |= int32_t{1} << (set - kFirstMaskSets);
}

void addRow(forms::ListView& list, const std::string& caption, bool ticked)
{
    list.ListItems.Add(0, {}, caption).Checked(ticked);
}

} // namespace

void FillBatchTilesetList(forms::ListView& list)
{
    list.ListItems.Clear();
    for (int set = firstBatchTileSet(); set <= kLastBatchTileSet; ++set)
        addRow(list, TileSetNames[static_cast<size_t>(set)], tileSetTicked(set));
    for (int n = 0; n < WmsServerCount; ++n) {
        const WmsServerRecord& server = WmsServers[static_cast<size_t>(n)];
        for (int step = 0; step < kWmsSteps; ++step)
            addRow(list, server.DispName + " " + WmsStepNames[static_cast<size_t>(step)],
                (server.Download >> step) & 1);
    }
    addRow(list, kElevationRow, BatchElevation);
}

void ReadBatchTilesetList(const forms::ListView& list)
{
    BatchTileSets = 0;
    BatchTileSets2 = 0;
    BatchWMS = 0;
    int row = 1;
    const int rows = list.ListItems.Count();
    auto ticked = [&](int at) { return at <= rows && list.ListItems(at).Checked(); };
    for (int set = firstBatchTileSet(); set <= kLastBatchTileSet; ++set, ++row)
        if (ticked(row))
            tickTileSet(set);
    for (int n = 0; n < WmsServerCount; ++n) {
        int16_t mask = 0;
        for (int step = 0; step < kWmsSteps; ++step, ++row)
            if (ticked(row))
                mask = static_cast<int16_t>(mask | (1 << step));
        WmsServers[static_cast<size_t>(n)].Download = mask;
    }
    BatchElevation = ticked(row);
}

} // namespace mapwright
