/*
 * Loads the numbered lists of the settings file into shared tables and writes them back. Readers
 * of open-ended lists count up from 0 until a read answers the text NULL, which they pass as the
 * default. The matching writers also number from 0 and delete the key one past their last entry,
 * which gives the next read its end. Columns, user maps, WMS servers and colours travel through
 * global tables, while the track reader returns a vector of its own. Store errors are not caught
 * here, so a SettingError reaches the caller.
 */
#include "app/shell/settings_lists.h"

#include <algorithm>
#include <cmath>

#include "app/shell/app_records.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/list_columns.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// Passed as the default so that an absent key can be told from a present one. A key that really
// holds this text ends its list too.
constexpr const char* kEndOfList = "NULL";

std::string numbered(const char* prefix, int n) { return prefix + std::to_string(n); }

void readListColumns(const CSetting& store)
{
    bool anyShown = false;
    // ListColumns is used from index 1, so element 0 is left alone here and in SaveListColumns.
    for (int i = 1; i <= kListColumnCount; ++i) {
        ListColumn& c = ListColumns[i];
        c.Caption = ListColumnCaption(i);
        // Each key falls back on its own: if only pos3 is missing, column 3 gets position 3 and
        // keeps its stored show, realpos and colwidth.
        c.pos = store.GetSettingInt("ListViewNew", numbered("pos", i), static_cast<int16_t>(i));
        c.show = store.GetSettingBool("ListViewNew", numbered("show", i), true);
        c.realpos = store.GetSettingInt("ListViewNew", numbered("realpos", i), static_cast<int16_t>(i));
        c.colwidth = store.GetSettingInt(
            "ListViewNew", numbered("colwidth", i), static_cast<int16_t>(ListColumnDefaultWidth(i)));
        anyShown = anyShown || c.show;
    }
    // A list without any column could not be brought back from the Options dialog.
    if (!anyShown)
        ResetListColumns();
}

// Works in two passes. The first fills the built-in slots and takes each missing key from the
// built-in record. The second runs from slot 0 to the first absent Server key and overwrites those
// slots without using built-in defaults. With Server0 to Server2 stored, slots 0 to 2 therefore
// come from the file alone, while a built-in slot 3 keeps the result of the first pass.
void readWmsServers(const CSetting& store)
{
    const bool topoMoved = store.GetSettingStr("CustomWMS", "DispName7", "Not TopWMS") == "TopoWMS";
    const int minimum = topoMoved ? 9 : kBuiltInWmsCount;
    // Both passes index the table directly, so slots 0 to 256 must exist first. A longer table is
    // not shortened.
    if (WmsServers.size() < 257)
        WmsServers.resize(257);
    const auto& builtIn = BuiltInWmsServers();
    for (int n = 0; n < kBuiltInWmsCount; ++n) {
        const WmsServerRecord& d = builtIn[static_cast<size_t>(n)];
        // After the move, built-in record 1 belongs to slot 8 and slot 1 is left to the second
        // pass. If Server0 to Server7 are stored, that pass stops at n = 8, and the minimum of 9
        // still counts slot 8.
        const int k = topoMoved && n == 1 ? 8 : n;
        WmsServerRecord& s = WmsServers[static_cast<size_t>(k)];
        s.Server = store.GetSettingStr("CustomWMS", numbered("Server", k), d.Server);
        s.Active = store.GetSettingInt("CustomWMS", numbered("Active", k), d.Active);
        s.Request = store.GetSettingStr("CustomWMS", numbered("Request", k), d.Request);
        s.InternalNum = store.GetSettingInt("CustomWMS", numbered("InternalNum", k), static_cast<int16_t>(k));
        s.DispName = store.GetSettingStr("CustomWMS", numbered("DispName", k), d.DispName);
        s.Shortcut = store.GetSettingInt("CustomWMS", numbered("Shortcut", k), d.Shortcut);
        s.Download = store.GetSettingInt("CustomWMS", numbered("Download", k), d.Download);
    }
    int n = 0;
    // The bound keeps n inside the resized table. In reset mode the first read already answers
    // NULL, so n stays 0 and the built-in values remain.
    for (; n < 257 && store.GetSettingStr("CustomWMS", numbered("Server", n), kEndOfList) != kEndOfList; ++n) {
        WmsServerRecord& s = WmsServers[static_cast<size_t>(n)];
        s.Server = store.GetSettingStr("CustomWMS", numbered("Server", n), "");
        s.Active = store.GetSettingInt("CustomWMS", numbered("Active", n), 0);
        s.Request = store.GetSettingStr("CustomWMS", numbered("Request", n), kEndOfList);
        s.InternalNum = store.GetSettingInt("CustomWMS", numbered("InternalNum", n), static_cast<int16_t>(n));
        s.DispName = store.GetSettingStr("CustomWMS", numbered("DispName", n), kEndOfList);
        s.Shortcut = store.GetSettingInt("CustomWMS", numbered("Shortcut", n), 0);
        s.Download = store.GetSettingInt("CustomWMS", numbered("Download", n), 0);
    }
    // An empty section leaves n at 0 and so gives the minimum; a longer stored list gives its own
    // length.
    WmsServerCount = static_cast<int16_t>(std::max(n, minimum));
}

std::string colorKey(int n) { return "Color" + std::to_string(n); }

// The width the list shows for a shown column, else the one kept.
int16_t columnWidthToSave(int id, const ShownFileList* shown)
{
    const ListColumn& c = ListColumns[id];
    // realpos counts from 1 and headerWidths from 0, so realpos 3 reads element 2. A realpos of 0
    // or past the last header falls back to the kept width. A header width of 1199.6 is saved as
    // 1200.
    if (shown && c.show && c.realpos >= 1 && c.realpos <= static_cast<int>(shown->headerWidths.size()))
        return static_cast<int16_t>(std::lround(shown->headerWidths[static_cast<size_t>(c.realpos - 1)]));
    return static_cast<int16_t>(c.colwidth);
}

// The loaded files in the order the list shows them (table order without a list).
std::vector<int> layersInListOrder(const ShownFileList* shown)
{
    std::vector<int> order;
    if (shown) {
        for (const std::string& key : shown->rowKeys) {
            const int index = FindLayerIndex(key);
            // A row whose key matches no loaded file is dropped rather than used as an index.
            if (index != -1)
                order.push_back(index);
        }
        // Returns even when the shown list has no rows. Table order is for a null pointer only, so
        // an empty shown list saves no tracks.
        return order;
    }
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i)
        order.push_back(i);
    return order;
}

} // namespace

void GetSettingsLists(const CSetting& store)
{
    readListColumns(store);
    readWmsServers(store);
}

std::vector<SavedTrack> ReadActiveTracks(const CSetting& store)
{
    std::vector<SavedTrack> tracks;
    // Reading ends at the first gap: with Track0 and Track2 stored but no Track1, one entry comes
    // back.
    for (int n = 0;; ++n) {
        const std::string path = store.GetSettingStr("Active Tracks", numbered("Track", n), kEndOfList);
        if (path == kEndOfList)
            break;
        tracks.push_back({path, store.GetSettingBool("Active Tracks", numbered("TrackEnabled", n), true)});
    }
    return tracks;
}

void ReadUserMaps(const CSetting& store)
{
    // Slots past the final count keep what they held before, so UserMapCount, not the vector's
    // size, marks the valid entries.
    if (UserMaps.size() < 1001)
        UserMaps.resize(1001);
    int n = 0;
    for (; n < static_cast<int>(UserMaps.size()); ++n) {
        const std::string file = store.GetSettingStr("User Maps", numbered("UserFilename", n), kEndOfList);
        if (file == kEndOfList)
            break;
        UserMapRecord& map = UserMaps[static_cast<size_t>(n)];
        map.FileName = file;
        // A map stored with nothing but its file name comes in disabled, with alpha 200 and its
        // three points at zero.
        map.Enabled = store.GetSettingBool("User Maps", numbered("UserEnabled", n), false);
        map.Alpha = store.GetSettingInt("User Maps", numbered("UserAlpha", n), 200);
        for (int k = 0; k < 3; ++k) {
            // Point keys carry both indexes, such as UserLat4p2 for map 4, point 2. SaveUserMaps
            // must build the same names.
            const std::string suffix = std::to_string(n) + "p" + std::to_string(k);
            map.Points[k].ImageX = store.GetSettingInt("User Maps", "UserImagex" + suffix, 0);
            map.Points[k].ImageY = store.GetSettingInt("User Maps", "UserImagey" + suffix, 0);
            map.Points[k].Lat = store.GetSettingDouble("User Maps", "UserLat" + suffix, 0);
            map.Points[k].Lon = store.GetSettingDouble("User Maps", "UserLon" + suffix, 0);
        }
    }
    UserMapCount = static_cast<int16_t>(n);
}

void SaveListColumns(CSetting& store, const ShownFileList* shown)
{
    for (int i = 1; i <= kListColumnCount; ++i) {
        const ListColumn& c = ListColumns[i];
        store.SaveSettingInt("ListViewNew", numbered("pos", i), c.pos);
        store.SaveSettingBool("ListViewNew", numbered("show", i), c.show);
        store.SaveSettingInt("ListViewNew", numbered("realpos", i), c.realpos);
        // The measured width goes to the file alone; the entry in ListColumns keeps its old
        // colwidth.
        store.SaveSettingInt("ListViewNew", numbered("colwidth", i), columnWidthToSave(i, shown));
    }
}

void SaveActiveTracks(CSetting& store, const ShownFileList* shown)
{
    // Entries are numbered as they are written, so a record without a path leaves no gap that
    // would end the list early at the next start.
    int n = 0;
    for (int index : layersInListOrder(shown)) {
        const LayerRecord& record = Layers[static_cast<size_t>(index)];
        if (record.Path.empty())
            continue;
        store.SaveSettingStr("Active Tracks", numbered("Track", n), record.Path);
        store.SaveSettingBool("Active Tracks", numbered("TrackEnabled", n), record.Enabled);
        ++n;
    }
    // Saving two files over five stored ones writes Track0 and Track1 and deletes Track2. Track3
    // and Track4 stay in the file out of reach, and a later save of three files deletes Track3 in
    // turn.
    store.DeleteKey("Active Tracks", numbered("Track", n));
}

void SaveUserMaps(CSetting& store)
{
    for (int m = 0; m < UserMapCount && m < static_cast<int>(UserMaps.size()); ++m) {
        const UserMapRecord& map = UserMaps[static_cast<size_t>(m)];
        store.SaveSettingStr("User Maps", numbered("UserFilename", m), map.FileName);
        store.SaveSettingBool("User Maps", numbered("UserEnabled", m), map.Enabled);
        store.SaveSettingInt("User Maps", numbered("UserAlpha", m), map.Alpha);
        for (int k = 0; k < 3; ++k) {
            const std::string suffix = std::to_string(m) + "p" + std::to_string(k);
            store.SaveSettingInt("User Maps", "UserImagex" + suffix, map.Points[k].ImageX);
            store.SaveSettingInt("User Maps", "UserImagey" + suffix, map.Points[k].ImageY);
            store.SaveSettingDouble("User Maps", "UserLat" + suffix, map.Points[k].Lat);
            store.SaveSettingDouble("User Maps", "UserLon" + suffix, map.Points[k].Lon);
        }
    }
    // Removing the file name is enough to end the list, because ReadUserMaps looks at it before
    // the other keys of an entry.
    store.DeleteKey("User Maps", numbered("UserFilename", UserMapCount));
}

void SaveCustomWms(CSetting& store)
{
    // Built-in servers are written along with added ones, so the next readWmsServers takes them
    // from the file and not from the built-in table.
    for (int s = 0; s < WmsServerCount && s < static_cast<int>(WmsServers.size()); ++s) {
        const WmsServerRecord& server = WmsServers[static_cast<size_t>(s)];
        store.SaveSettingStr("CustomWMS", numbered("Server", s), server.Server);
        store.SaveSettingInt("CustomWMS", numbered("Active", s), server.Active);
        store.SaveSettingStr("CustomWMS", numbered("Request", s), server.Request);
        store.SaveSettingInt("CustomWMS", numbered("InternalNum", s), server.InternalNum);
        store.SaveSettingStr("CustomWMS", numbered("DispName", s), server.DispName);
        store.SaveSettingInt("CustomWMS", numbered("Shortcut", s), server.Shortcut);
        store.SaveSettingInt("CustomWMS", numbered("Download", s), server.Download);
    }
    store.DeleteKey("CustomWMS", numbered("Server", WmsServerCount));
}

void ReadColors(const CSetting& store)
{
    // The default table covers missing keys one by one. A key that is present but holds no number
    // reads as 0, not as its default.
    for (int n = 0; n < kColorCount; ++n)
        Colors[n] = store.GetSettingLong("Colors", colorKey(n), DefaultColorTable[static_cast<size_t>(n)]);
}

void WriteColors(CSetting& store)
{
    for (int n = 0; n < kColorCount; ++n)
        store.SaveSettingLong("Colors", colorKey(n), Colors[n]);
}

} // namespace mapwright
