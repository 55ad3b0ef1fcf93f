/*
 * Fills the tile-set combos, turns their text back into a tile-set id and selects the entry that
 * names a given id. Entries carry no id of their own, so the text is the only link: filling,
 * reading and showing must use the same naming. The names come from the built-in table, the custom
 * WMS servers and the online table, and the numeric range of an id tells which of the three owns
 * it. Changes to the servers or the active-set masks show up in a combo only when it is filled
 * again.
 */
#include "app/files/tile_set_combo.h"

#include <algorithm>

#include "app/shell/app_records.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/settings_vars.h"
#include "app/text/form_helpers.h"

namespace mapwright {

const char* const WmsStepSuffixes[kWmsSteps] = {
    " 0.003", " 0.015", " 0.06\u00B0", " 0.25\u00B0", " 1\u00B0", " 4\u00B0"};

namespace {

// Links a family entry with the built-in sets in both directions: the prefix leads from a set's
// name to its family, and the id is what the family entry reads back as.
struct FamilyName {
    const char* prefix; // the first four characters of the built-in names
    const char* family;
    int id;
};
// Each prefix must be exactly four characters, because it is compared with the first four of a
// name; "Can " therefore keeps its space.
const FamilyName kFamilies[] = {{"Topo", "Topo", 0}, {"Aeri", "Aerial", 8}, {"Urba", "Urban", 12},
    {"Land", "Landsat", 17}, {"Can ", "Can Topo", 22}, {"TIGE", "TIGER", 28}, {"Comb", "Combo", 37},
    {"Elev", "Elevation", 40}};

// The built-in sets the level naming lists, checked against the active-set masks: the first
// mask's bits stand for sets 0 to 25, the second's for the sets from 26 on.
constexpr int kLastListedBuiltInSet = 37;
constexpr int kFirstSecondMaskSet = 26;
// The first custom server's steps are listed among the built-in sets, before this one.
constexpr int kFirstUrbanSet = 12;
// The level naming's drop-down shows every entry up to this many, else this many rows.
constexpr int kWholeDropDownLimit = 59;
constexpr int kScrolledDropDownRows = 20;
constexpr int kWholeDropDown = -1;

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The suffixes are compared without their leading space: "Color 0.25°" ends with "0.25°" and gives
// step 3. A text with no known ending counts as step 0.
int wmsStepOfName(const std::string& text)
{
    for (int step = 0; step < kWmsSteps; ++step)
        if (endsWith(text, WmsStepSuffixes[step] + 1))
            return step;
    return 0;
}

// The smaller of the stored count and the real size, so that loops over the servers stay inside
// the vector.
int serverCount() { return std::min<int>(WmsServerCount, static_cast<int>(WmsServers.size())); }

// The index of the last entry with that text, 1 when none has it.
int comboIndexOfName(const std::string& name, const forms::ComboBox& combo)
{
    int result = 1;
    for (int i = 0; i < combo.ListCount(); ++i)
        if (combo.List(i) == name)
            result = i;
    return result;
}

// Set 25 is bit 25 of the first mask and set 28 is bit 2 of the second. Names starting with
// "Combo" are left out there because the level list already has its own "Combo" entry.
bool builtInSetActive(int id)
{
    if (id < kFirstSecondMaskSet)
        return ((ActiveTileSetsA >> id) & 1) != 0;
    return ((ActiveTileSetsA2 >> (id - kFirstSecondMaskSet)) & 1) != 0 &&
        std::string(TileSetNames[static_cast<size_t>(id)]).rfind("Combo", 0) != 0;
}

void addOnlineSets(forms::ComboBox& combo)
{
    for (int j = 0; j < OnlineTileSetCount; ++j)
        if (!isHiddenTileSetName(OnlineTileSetNames[static_cast<size_t>(j)]))
            combo.AddItem(OnlineTileSetNames[static_cast<size_t>(j)]);
}

void addWmsSteps(forms::ComboBox& combo, const WmsServerRecord& server)
{
    for (const char* suffix : WmsStepSuffixes)
        combo.AddItem(server.DispName + suffix);
}

void fillFamilies(forms::Form& form, forms::ComboBox& combo, bool withBlend)
{
    addOnlineSets(combo);
    for (const char* name : {"Color", "Landsat", "Can Topo"})
        combo.AddItem(name);
    if (withBlend)
        combo.AddItem("Combo");
    combo.AddItem("Elevation");
    if (UseMSRMaps)
        for (const char* name : {"Topo", "Aerial", "Urban", "TIGER"})
            combo.AddItem(name);
    for (int i = 0; i < serverCount(); ++i) {
        const WmsServerRecord& server = WmsServers[static_cast<size_t>(i)];
        // "Color" is already among the fixed entries above, so a server of that name is not added
        // again; its text still reads back as that server.
        if (server.DispName != "Color" && server.Active != 0)
            combo.AddItem(server.DispName);
    }
    SetComboDropHeight(form, combo, kWholeDropDown);
}

void fillLevels(forms::Form& form, forms::ComboBox& combo)
{
    addOnlineSets(combo);
    combo.AddItem("Combo");
    combo.AddItem("Elevation");
    for (int id = 0; id <= kLastListedBuiltInSet; ++id) {
        // Tested before set 12 itself, so the steps appear here even when that set is inactive. A
        // first server whose Request is "special" is listed only here, since the later loop skips
        // that Request.
        if (id == kFirstUrbanSet && serverCount() > 0 && WmsServers[0].Active != 0)
            addWmsSteps(combo, WmsServers[0]);
        if (builtInSetActive(id))
            combo.AddItem(TileSetNames[static_cast<size_t>(id)]);
    }
    for (int i = 0; i < serverCount(); ++i) {
        const WmsServerRecord& server = WmsServers[static_cast<size_t>(i)];
        if (server.Request != "special" && server.Active != 0)
            addWmsSteps(combo, server);
    }
    // Must follow the last AddItem, since the height depends on the final count: 59 entries drop
    // down whole, 60 show 20 rows.
    SetComboDropHeight(form, combo, combo.ListCount() <= kWholeDropDownLimit ? kWholeDropDown : kScrolledDropDownRows);
}

void showBuiltInSet(forms::ComboBox& combo, int id, TileSetNaming naming)
{
    if (id < 0)
        return;
    // A set without a family leaves the combo as it was. The level naming selects by index
    // instead, through the name's position.
    if (naming == TileSetNaming::Families) {
        const std::string name = tileSetFamilyOf(id);
        if (!name.empty())
            combo.Text(name);
    } else {
        combo.ListIndex(comboIndexOfName(TileSetNames[static_cast<size_t>(id)], combo));
    }
}

void showWmsSet(forms::ComboBox& combo, int id, TileSetNaming naming)
{
    // The first server stands in when none has the id's number. Id 115 is 100 + 6 x 2 + 3, so it
    // looks for server number 2 and step 3.
    const WmsServerRecord* server = WmsServers.empty() ? nullptr : &WmsServers[0];
    for (int i = 0; i < serverCount(); ++i)
        if (WmsServers[static_cast<size_t>(i)].InternalNum == WmsServerNumberOf(id))
            server = &WmsServers[static_cast<size_t>(i)];
    if (!server)
        return;
    if (naming == TileSetNaming::Families)
        combo.Text(server->DispName);
    else
        combo.ListIndex(comboIndexOfName(server->DispName + WmsStepSuffixes[WmsStepOf(id)], combo));
}

void showOnlineSet(forms::ComboBox& combo, int id)
{
    // Ids 2000 to 2019 give index 0, and 2035 gives 1. Ids between the built-in and WMS ranges,
    // such as 60, also arrive here; their index is negative and the combo stays unchanged.
    const int j = OnlineTileSetIndexOf(id);
    if (j < 0 || j >= OnlineTileSetCount)
        return;
    // A hidden online set is not listed: nothing in the combo names it, so nothing is selected,
    // rather than some other set that the settings would then store.
    const std::string name = OnlineTileSetNames[static_cast<size_t>(j)];
    combo.ListIndex(isHiddenTileSetName(name) ? -1 : comboIndexOfName(name, combo));
}

} // namespace

bool isHiddenTileSetName(const std::string& name) { return name.empty() || name.find("Hide") != std::string::npos; }

std::string tileSetFamilyOf(int id)
{
    if (id < 0 || id >= kTileSetNameCount)
        return {};
    const std::string name = TileSetNames[static_cast<size_t>(id)];
    for (const FamilyName& f : kFamilies)
        if (name.compare(0, 4, f.prefix) == 0)
            return f.family;
    return {};
}

void FillTileSetCombo(forms::Form& form, forms::ComboBox& combo, TileSetNaming naming, bool withBlend)
{
    combo.Clear();
    if (naming == TileSetNaming::Families)
        fillFamilies(form, combo, withBlend);
    else
        fillLevels(form, combo);
}

// An exact built-in name wins at once, then a server match, then an online name. Within the
// servers and the online sets the last match counts.
int32_t TileSetIdOfName(const std::string& name)
{
    for (int i = 0; i < kTileSetNameCount; ++i)
        if (name == TileSetNames[static_cast<size_t>(i)])
            return i;
    int32_t result = -1;
    for (int i = 0; i < serverCount(); ++i) {
        const WmsServerRecord& server = WmsServers[static_cast<size_t>(i)];
        // Only the start is compared, because the step suffix follows the server's name. With
        // server number 0, "Color 0.25°" becomes 100 + 0 + 3 = 103.
        if (name.compare(0, server.DispName.size(), server.DispName) == 0)
            result = WmsTileSetId(server.InternalNum, wmsStepOfName(name));
    }
    if (result != -1)
        return result;
    for (int j = 0; j < OnlineTileSetCount; ++j)
        if (!name.empty() && name == OnlineTileSetNames[static_cast<size_t>(j)])
            result = OnlineTileSetId(j);
    return result;
}

int32_t TileSetIdInCombo(const forms::ComboBox& combo, TileSetNaming naming)
{
    const std::string text = combo.Text();
    if (naming == TileSetNaming::Levels)
        return TileSetIdOfName(text);
    // Later matches overwrite earlier ones: an online set beats a server, and a server beats a
    // family. A result of 0 can mean "Topo" as well as an unknown text.
    int32_t result = 0;
    for (const FamilyName& f : kFamilies)
        if (text == f.family)
            result = f.id;
    // The family naming carries no step, so a server's entry stands for its step 0.
    for (int i = 0; i < serverCount(); ++i)
        if (WmsServers[static_cast<size_t>(i)].DispName == text)
            result = WmsTileSetId(WmsServers[static_cast<size_t>(i)].InternalNum, 0);
    for (int j = 0; j < OnlineTileSetCount; ++j)
        if (!text.empty() && text == OnlineTileSetNames[static_cast<size_t>(j)])
            result = OnlineTileSetId(j);
    return result;
}

int32_t ShowTileSetInCombo(forms::ComboBox& combo, int32_t id, TileSetNaming naming)
{
    // Has to come before the range test, because 36 also lies within the built-in range.
    if (id == kNoMapTileSet)
        return id;
    if (id <= kLastBuiltInTileSetRange) {
        // An id of 45 is shown and returned as 38, so the caller gets the clamped value even if no
        // entry could be selected.
        id = std::min<int32_t>(id, kLastBuiltInTileSet);
        forms::IgnoreErrors([&] { showBuiltInSet(combo, id, naming); });
    } else if (id >= kFirstWmsTileSet && id <= kLastWmsTileSet) {
        forms::IgnoreErrors([&] { showWmsSet(combo, id, naming); });
    } else {
        forms::IgnoreErrors([&] { showOnlineSet(combo, id); });
    }
    return id;
}

} // namespace mapwright
