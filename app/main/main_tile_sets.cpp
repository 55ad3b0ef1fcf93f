// The tile-set combo of the main window and the translation between its entries and the ids the
// control knows. The control is the authority on the set shown: a pick only asks for a change,
// and the combo follows the control's updateTileSet.
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/tile_sets.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/form_helpers.h"

namespace mapwright {

const char* const WmsStepSuffixes[6] = {" 0.003", " 0.015", " 0.06\u00B0", " 0.25\u00B0", " 1\u00B0", " 4\u00B0"};

namespace {

struct FamilyName {
    const char* prefix; // the first four characters of the built-in names
    const char* family;
    int id;
};
const FamilyName kFamilies[] = {{"Topo", "Topo", 0}, {"Aeri", "Aerial", 8}, {"Urba", "Urban", 12},
    {"Land", "Landsat", 17}, {"Can ", "Can Topo", 22}, {"TIGE", "TIGER", 28}, {"Comb", "Combo", 37},
    {"Elev", "Elevation", 40}};

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int wmsStepOf(const std::string& text)
{
    for (int step = 0; step < 6; ++step)
        if (endsWith(text, WmsStepSuffixes[step] + 1))
            return step;
    return 0;
}

} // namespace

bool isHiddenTileSetName(const std::string& name) { return name.find("Hide") != std::string::npos; }

std::string tileSetFamilyOf(int id)
{
    if (id < 0 || id >= kTileSetNameCount)
        return {};
    const std::string name = TileSetNames[id];
    for (const FamilyName& f : kFamilies)
        if (name.compare(0, 4, f.prefix) == 0)
            return f.family;
    return {};
}

int16_t frmMainForm::getTileSetIndex(const std::string& tileset)
{
    for (int i = 0; i < kTileSetNameCount; ++i)
        if (tileset == TileSetNames[i])
            return static_cast<int16_t>(i);
    int result = -1;
    for (int i = 0; i < WmsServerCount && i < static_cast<int>(WmsServers.size()); ++i) {
        const WmsServerRecord& server = WmsServers[static_cast<size_t>(i)];
        if (tileset.compare(0, server.DispName.size(), server.DispName) == 0)
            result = 100 + 6 * server.InternalNum + wmsStepOf(tileset);
    }
    if (result != -1)
        return static_cast<int16_t>(result);
    for (int j = 0; j < OnlineTileSetCount; ++j)
        if (tileset == OnlineTileSetNames[j])
            result = 2010 + 20 * j;
    return static_cast<int16_t>(result);
}

int16_t frmMainForm::getTileSetLVIndex(const std::string& tileset, forms::ComboBox& cmbTile)
{
    int16_t result = 1;
    for (int i = 0; i < cmbTile.ListCount(); ++i)
        if (cmbTile.List(i) == tileset)
            result = static_cast<int16_t>(i);
    return result;
}

void frmMainForm::setViewToggle(const char* key, bool pressed)
{
    menus().ToolbarSelectShow.Buttons(key).Value(pressed ? forms::tbrPressed : forms::tbrUnpressed);
}

bool frmMainForm::threeDPressed() const
{
    forms::ToolbarButton* button = nullptr;
    forms::IgnoreErrors([&] { button = &menus_->ToolbarSelectShow.Buttons("Toggle3d"); });
    return button && button->Value() == forms::tbrPressed;
}

int32_t frmMainForm::getCurrentTileset(forms::ComboBox& cmbTile, int simple)
{
    const std::string text = cmbTile.Text();
    if (simple == 0 && !threeDPressed())
        return getTileSetIndex(text);
    int32_t result = 0;
    for (const FamilyName& f : kFamilies)
        if (text == f.family)
            result = f.id;
    for (int i = 0; i < WmsServerCount && i < static_cast<int>(WmsServers.size()); ++i)
        if (WmsServers[static_cast<size_t>(i)].DispName == text)
            result = 100 + 6 * WmsServers[static_cast<size_t>(i)].InternalNum;
    for (int j = 0; j < OnlineTileSetCount; ++j)
        if (text == OnlineTileSetNames[j])
            result = 2010 + 20 * j;
    return result;
}

void frmMainForm::setcmbTileSet(forms::Form& frm, forms::ComboBox& cmbTile, int simple, bool doCombo)
{
    cmbTile.Clear();
    const int servers = std::min<int>(WmsServerCount, static_cast<int>(WmsServers.size()));
    auto addOnline = [&] {
        for (int j = 0; j < OnlineTileSetCount; ++j)
            if (!isHiddenTileSetName(OnlineTileSetNames[j]))
                cmbTile.AddItem(OnlineTileSetNames[j]);
    };
    auto addSteps = [&](const WmsServerRecord& server) {
        for (const char* suffix : WmsStepSuffixes)
            cmbTile.AddItem(server.DispName + suffix);
    };
    if (simple != 0 || threeDPressed()) {
        addOnline();
        for (const char* name : {"Color", "Landsat", "Can Topo"})
            cmbTile.AddItem(name);
        if (doCombo)
            cmbTile.AddItem("Combo");
        cmbTile.AddItem("Elevation");
        if (UseMSRMaps)
            for (const char* name : {"Topo", "Aerial", "Urban", "TIGER"})
                cmbTile.AddItem(name);
        for (int i = 0; i < servers; ++i) {
            const WmsServerRecord& server = WmsServers[static_cast<size_t>(i)];
            if (server.DispName != "Color" && server.Active != 0)
                cmbTile.AddItem(server.DispName);
        }
        SetComboDropHeight(frm, cmbTile, -1);
        return;
    }
    addOnline();
    cmbTile.AddItem("Combo");
    cmbTile.AddItem("Elevation");
    for (int id = 0; id <= 37; ++id) {
        if (id == 12 && servers > 0 && WmsServers[0].Active != 0)
            addSteps(WmsServers[0]);
        const std::string name = TileSetNames[id];
        if (id <= 25 ? (ActiveTileSetsA >> id) & 1
                     : ((ActiveTileSetsA2 >> (id - 26)) & 1) && name.rfind("Combo", 0) != 0)
            cmbTile.AddItem(name);
    }
    for (int i = 0; i < servers; ++i) {
        const WmsServerRecord& server = WmsServers[static_cast<size_t>(i)];
        if (server.Request != "special" && server.Active != 0)
            addSteps(server);
    }
    SetComboDropHeight(frm, cmbTile, cmbTile.ListCount() <= 59 ? -1 : 20);
}

void frmMainForm::setTileSetIndex(forms::ComboBox& cmbTile, int32_t& tileset, int simple)
{
    if (tileset == kNoMapTileSet)
        return;
    const bool family = simple != 0 || threeDPressed();
    if (tileset <= 48) {
        if (tileset > 38)
            tileset = 38;
        const int id = tileset;
        forms::IgnoreErrors([&] {
            if (family) {
                const std::string name = tileSetFamilyOf(id);
                if (!name.empty())
                    cmbTile.Text(name);
            } else {
                cmbTile.ListIndex(getTileSetLVIndex(TileSetNames[id], cmbTile));
            }
        });
        forms::IgnoreErrors([&] { menus().ToolbarSelectShow.Buttons("ToggleMap").Value(forms::tbrPressed); });
        ShowTiles = true;
        // The Map menu's "show tiles" tick follows ShowTiles when that menu is built.
    } else if (tileset >= 100 && tileset <= 2000) {
        forms::IgnoreErrors([&] {
            const int number = (tileset - 100) / 6;
            const int step = (tileset - 100) % 6;
            const WmsServerRecord* server = WmsServers.empty() ? nullptr : &WmsServers[0];
            for (int i = 0; i < WmsServerCount && i < static_cast<int>(WmsServers.size()); ++i)
                if (WmsServers[static_cast<size_t>(i)].InternalNum == number)
                    server = &WmsServers[static_cast<size_t>(i)];
            if (!server)
                return;
            if (family)
                cmbTile.Text(server->DispName);
            else
                cmbTile.ListIndex(getTileSetLVIndex(server->DispName + WmsStepSuffixes[step], cmbTile));
        });
    } else {
        const int j = (tileset - 2000) / 20;
        if (j >= 0 && j < OnlineTileSetCount) {
            // A hidden online set is not listed: nothing in the combo names it, so nothing is
            // selected, rather than some other set that the settings would then store.
            const std::string name = OnlineTileSetNames[j];
            forms::IgnoreErrors([&] {
                if (isHiddenTileSetName(name))
                    cmbTile.ListIndex(-1);
                else
                    cmbTile.ListIndex(getTileSetLVIndex(name, cmbTile));
            });
        }
    }
    CurrentTileSet = static_cast<int16_t>(tileset);
}

void frmMainForm::cmbTileSet_Click()
{
    if (bSettingTileCombo || bLoading)
        return;
    forms::IgnoreErrors([&] { GPS.SetFocus(); });
    const int32_t id = getCurrentTileset(cmbTileSet, SimpleTileSetNames);
    // The family names (the start-up's choice) let the control pick the family's level that fits.
    SetTileSet(id, SimpleTileSetNames != 1 ? TileSetSwitch::AtItsOwnScale : TileSetSwitch::KeepZoom);
}

void frmMainForm::GPS_updateTileSet(int32_t tileset)
{
    bSettingTileCombo = true;
    forms::IgnoreErrors([&] { setTileSetIndex(cmbTileSet, tileset, SimpleTileSetNames); });
    bSettingTileCombo = false;
}

void frmMainForm::GPS_setViewMode(bool mode3d)
{
    if (mode3d) {
        bSettingTileCombo = true;
        forms::IgnoreErrors([&] {
            int32_t current = getCurrentTileset(cmbTileSet, SimpleTileSetNames);
            CurrentTileSet = static_cast<int16_t>(current);
            menus().ToolbarSelectShow.Buttons("Toggle3d").Value(forms::tbrPressed);
            setcmbTileSet(*this, cmbTileSet, SimpleTileSetNames, true);
            setTileSetIndex(cmbTileSet, current, 1);
        });
        bSettingTileCombo = false;
    } else {
        bSettingTileCombo = true;
        forms::IgnoreErrors([&] {
            menus().ToolbarSelectShow.Buttons("Toggle3d").Value(forms::tbrUnpressed);
            setcmbTileSet(*this, cmbTileSet, SimpleTileSetNames, true);
        });
        bSettingTileCombo = false;
    }
    RunViewHooks(handOffs_.viewModeChanged);
}

} // namespace mapwright
