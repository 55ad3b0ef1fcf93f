#include "app/shell/settings_lists.h"

#include <algorithm>

#include "app/shell/app_records.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

std::string listKey(const char* prefix, int n) { return prefix + std::to_string(n); }

void ensureListSizes()
{
    if (ListColumns.size() < kListColumnCount + 2)
        ListColumns.resize(kListColumnCount + 2);
    if (WmsServers.size() < 257)
        WmsServers.resize(257);
}

void resetListColumn(int column)
{
    ListColumn& c = ListColumns[static_cast<size_t>(column)];
    c.pos = c.realpos = static_cast<int16_t>(column);
    c.show = DefaultColumnShow[static_cast<size_t>(column - 1)];
    c.colwidth = DefaultColumnWidths[static_cast<size_t>(column - 1)];
}

void readWmsEntry(const CSetting& store, int n, const WmsServerRecord& defaults)
{
    WmsServerRecord& e = WmsServers[static_cast<size_t>(n)];
    e.DispName = store.GetSettingStr("CustomWMS", listKey("DispName", n), defaults.DispName);
    e.Server = store.GetSettingStr("CustomWMS", listKey("Server", n), defaults.Server);
    e.Request = store.GetSettingStr("CustomWMS", listKey("Request", n), defaults.Request);
    e.Active = store.GetSettingInt("CustomWMS", listKey("Active", n), defaults.Active);
    e.InternalNum = store.GetSettingInt("CustomWMS", listKey("InternalNum", n), static_cast<int16_t>(n));
    e.Shortcut = store.GetSettingInt("CustomWMS", listKey("Shortcut", n), defaults.Shortcut);
    e.Download = store.GetSettingInt("CustomWMS", listKey("Download", n), defaults.Download);
}

} // namespace

void ResetListColumns()
{
    ensureListSizes();
    for (int i = 1; i <= kListColumnCount; ++i)
        resetListColumn(i);
}

void ReadListColumns(const CSetting& store)
{
    ensureListSizes();
    bool anyShown = false;
    for (int i = 1; i <= kListColumnCount; ++i) {
        ListColumn& c = ListColumns[static_cast<size_t>(i)];
        const auto column = static_cast<int16_t>(i);
        c.pos = store.GetSettingInt("ListViewNew", listKey("pos", i), column);
        c.show = store.GetSettingBool("ListViewNew", listKey("show", i), DefaultColumnShow[static_cast<size_t>(i - 1)]);
        c.realpos = store.GetSettingInt("ListViewNew", listKey("realpos", i), column);
        c.colwidth =
            store.GetSettingInt("ListViewNew", listKey("colwidth", i), DefaultColumnWidths[static_cast<size_t>(i - 1)]);
        anyShown = anyShown || c.show;
    }
    // A list without any column could not be brought back from the Options dialog.
    if (!anyShown)
        ResetListColumns();
}

void ValidateListColumns()
{
    ensureListSizes();
    for (int i = 1; i <= kListColumnCount; ++i) {
        const int16_t pos = ListColumns[static_cast<size_t>(i)].pos;
        if (pos < 1 || pos > kListColumnCount)
            resetListColumn(i);
    }
}

void ReadColors(const CSetting& store)
{
    for (int n = 0; n < kColorCount; ++n)
        Colors[n] = store.GetSettingLong("Colors", listKey("Color", n), DefaultColorTable[static_cast<size_t>(n)]);
}

void ReadCustomWms(const CSetting& store)
{
    ensureListSizes();
    const auto& builtIn = BuiltInWmsServers();
    readWmsEntry(store, 0, builtIn[0]);
    // A file whose entry 7 holds the topographic server keeps its entry 1; the land-ownership
    // server then moves behind it.
    const bool topoAtSeven = store.GetSettingStr("CustomWMS", "DispName7", "Not TopWMS") == "TopoWMS";
    const int landOwnership = topoAtSeven ? 8 : 1;
    const int minimumCount = topoAtSeven ? 9 : kBuiltInWmsCount;
    readWmsEntry(store, landOwnership, builtIn[1]);
    for (int n = 2; n < kBuiltInWmsCount; ++n)
        readWmsEntry(store, n, builtIn[static_cast<size_t>(n)]);

    int n = 0;
    const int capacity = static_cast<int>(WmsServers.size());
    for (; n < capacity; ++n) {
        const std::string server = store.GetSettingStr("CustomWMS", listKey("Server", n), "NULL");
        if (server == "NULL")
            break;
        WmsServerRecord defaults;
        defaults.Server = server;
        defaults.Request = defaults.DispName = "NULL";
        readWmsEntry(store, n, defaults);
    }
    WmsServerCount = static_cast<int16_t>(std::max(n, minimumCount));
}

void WriteActiveTracks(CSetting& store)
{
    // Entries are numbered as they are written, so a record without a path leaves no gap that
    // would end the list early at the next start.
    int written = 0;
    const int count = std::min<int>(LayerCount, static_cast<int>(Layers.size()));
    for (int i = 0; i < count; ++i) {
        const LayerRecord& layer = Layers[static_cast<size_t>(i)];
        if (layer.Path.empty())
            continue;
        store.SaveSettingStr("Active Tracks", listKey("Track", written), layer.Path);
        store.SaveSettingBool("Active Tracks", listKey("TrackEnabled", written), layer.Enabled);
        ++written;
    }
    store.DeleteKey("Active Tracks", listKey("Track", written));
}

void WriteUserMaps(CSetting& store)
{
    const int count = std::min<int>(UserMapCount, static_cast<int>(UserMaps.size()));
    for (int n = 0; n < count; ++n) {
        const UserMapRecord& map = UserMaps[static_cast<size_t>(n)];
        const std::string id = std::to_string(n);
        store.SaveSettingStr("User Maps", "UserFilename" + id, map.FileName);
        store.SaveSettingBool("User Maps", "UserEnabled" + id, map.Enabled);
        store.SaveSettingInt("User Maps", "UserAlpha" + id, map.Alpha);
        for (int j = 0; j < 3; ++j) {
            const CalibrationPoint& p = map.Points[j];
            const std::string point = id + "p" + std::to_string(j);
            store.SaveSettingInt("User Maps", "UserImagex" + point, p.ImageX);
            store.SaveSettingInt("User Maps", "UserImagey" + point, p.ImageY);
            store.SaveSettingDouble("User Maps", "UserLat" + point, p.Lat);
            store.SaveSettingDouble("User Maps", "UserLon" + point, p.Lon);
        }
    }
    store.DeleteKey("User Maps", listKey("UserFilename", count));
}

void WriteCustomWms(CSetting& store)
{
    const int count = std::min<int>(WmsServerCount, static_cast<int>(WmsServers.size()));
    for (int n = 0; n < count; ++n) {
        const WmsServerRecord& e = WmsServers[static_cast<size_t>(n)];
        store.SaveSettingStr("CustomWMS", listKey("Server", n), e.Server);
        store.SaveSettingInt("CustomWMS", listKey("Active", n), e.Active);
        store.SaveSettingStr("CustomWMS", listKey("Request", n), e.Request);
        store.SaveSettingInt("CustomWMS", listKey("InternalNum", n), e.InternalNum);
        store.SaveSettingStr("CustomWMS", listKey("DispName", n), e.DispName);
        store.SaveSettingInt("CustomWMS", listKey("Shortcut", n), e.Shortcut);
        store.SaveSettingInt("CustomWMS", listKey("Download", n), e.Download);
    }
    store.DeleteKey("CustomWMS", listKey("Server", count));
}

void WriteColors(CSetting& store)
{
    for (int n = 0; n < kColorCount; ++n)
        store.SaveSettingLong("Colors", listKey("Color", n), Colors[n]);
}

void WriteListColumns(CSetting& store)
{
    ensureListSizes();
    for (int i = 1; i <= kListColumnCount; ++i) {
        const ListColumn& c = ListColumns[static_cast<size_t>(i)];
        store.SaveSettingInt("ListViewNew", listKey("pos", i), c.pos);
        store.SaveSettingBool("ListViewNew", listKey("show", i), c.show);
        store.SaveSettingInt("ListViewNew", listKey("realpos", i), c.realpos);
        store.SaveSettingInt("ListViewNew", listKey("colwidth", i), c.colwidth);
    }
}

} // namespace mapwright
