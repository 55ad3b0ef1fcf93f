#include "app/files/tile_set_check_list.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/shell/app_records.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// Without the deprecated sets the list starts at the first set still served.
constexpr int kFirstCurrentTileSet = 17;

int32_t tileListBit(int n) { return static_cast<int32_t>(uint32_t{1} << n); }

// The mask and its bit that carry built-in set `id`.
int32_t& tileListMaskOf(int id, int32_t& mask1, int32_t& mask2) { return id < kFirstMaskSetCount ? mask1 : mask2; }
int32_t tileListSetBit(int id) { return tileListBit(id < kFirstMaskSetCount ? id : id - kFirstMaskSetCount); }

int tileListRowOfSet(int id) { return id - FirstListedTileSet() + 1; }
int tileListFirstWmsRow() { return kLastListedTileSet + 2 - FirstListedTileSet(); }

int tileListServerCount() { return std::min<int>(WmsServerCount, static_cast<int>(WmsServers.size())); }

// Each WMS row carries its server's internal number: servers added or removed in the WMS window
// while the list is open move the records, not the rows, and the ticks go back to the server
// each row was made for. A server added meanwhile has no rows and keeps its Download. Servers that
// share a number (settings written by hand) are told apart by their order. One tag per server.
std::vector<std::string> wmsRowTags()
{
    std::map<int16_t, int> seen;
    std::vector<std::string> tags;
    for (int j = 0; j < tileListServerCount(); ++j) {
        const int16_t number = WmsServers[static_cast<size_t>(j)].InternalNum;
        tags.push_back(std::to_string(number) + "#" + std::to_string(seen[number]++));
    }
    return tags;
}

template <typename Mask>
void tileListSetBitTo(Mask& mask, int32_t bit, bool on)
{
    mask = static_cast<Mask>(on ? (mask | bit) : (mask & ~bit));
}

} // namespace

int FirstListedTileSet() { return UseMSRMaps ? 0 : kFirstCurrentTileSet; }

void FillTilesetList(forms::ListView& list, int32_t mask1, int32_t mask2, bool elevation, bool includeWms)
{
    for (int id = FirstListedTileSet(); id <= kLastListedTileSet; ++id)
        list.ListItems.Add(0, {}, TileSetNames[static_cast<size_t>(id)]);
    if (includeWms) {
        const std::vector<std::string> tags = wmsRowTags();
        for (int j = 0; j < tileListServerCount(); ++j) {
            const WmsServerRecord& server = WmsServers[static_cast<size_t>(j)];
            for (int k = 0; k < kWmsSteps; ++k) {
                forms::ListItem& row =
                    list.ListItems.Add(0, {}, server.DispName + " " + WmsStepNames[static_cast<size_t>(k)]);
                row.Checked((server.Download & tileListBit(k)) != 0);
                row.Tag = tags[static_cast<size_t>(j)];
            }
        }
        list.ListItems.Add(0, {}, "Elevation (ALL)").Checked(elevation);
    }
    for (int id = FirstListedTileSet(); id <= kLastListedTileSet; ++id)
        list.ListItems(tileListRowOfSet(id)).Checked((tileListMaskOf(id, mask1, mask2) & tileListSetBit(id)) != 0);
}

void ReadTilesetList(
    forms::ListView& list, int32_t& mask1, int32_t& mask2, int32_t& wmsMask, bool& elevation, bool includeWms)
{
    wmsMask = 0;
    for (int id = FirstListedTileSet(); id <= kLastListedTileSet; ++id)
        tileListSetBitTo(
            tileListMaskOf(id, mask1, mask2), tileListSetBit(id), list.ListItems(tileListRowOfSet(id)).Checked());
    if (!includeWms)
        return;
    const int elevationRow = list.ListItems.Count();
    std::map<std::string, int> firstRowOf;
    for (int row = tileListFirstWmsRow(); row < elevationRow; row += kWmsSteps)
        firstRowOf.emplace(list.ListItems(row).Tag, row);
    const std::vector<std::string> tags = wmsRowTags();
    for (int j = 0; j < tileListServerCount(); ++j) {
        WmsServerRecord& server = WmsServers[static_cast<size_t>(j)];
        const auto rows = firstRowOf.find(tags[static_cast<size_t>(j)]);
        if (rows == firstRowOf.end())
            continue;
        for (int k = 0; k < kWmsSteps; ++k)
            tileListSetBitTo(server.Download, tileListBit(k), list.ListItems(rows->second + k).Checked());
    }
    elevation = list.ListItems(elevationRow).Checked();
}

} // namespace mapwright
