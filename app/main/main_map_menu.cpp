// The Map menu's tile sets. Most entries hand the map the same key the user could press on it, so
// a menu choice and a key on the map do the same thing; a few name their tile set directly. The
// online servers' entries do what their rows say (platform/port/tile_servers.h). Also the
// land-ownership blend and its toggle.
#include "app/files/tile_set_ids.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

constexpr int16_t kBlendTileSet = 37;
constexpr int32_t kLandOwnershipTileSet = OnlineTileSetIdOf("Land Ownership (US)");
// The deprecated topographic family, which the map has no key for.
constexpr int16_t kOldTopoTileSet = 0;

struct KeyEntry {
    MenuId entry;
    const char* key;
    bool resetFirst; // the control forgets its held keys before this one
};
const KeyEntry kKeyEntries[] = {
    {MenuId::mnuCanTopo, "n", false},
    {MenuId::mnuColorSpecial, "c", true},
    {MenuId::mnuLandsat, "l", false},
    {MenuId::mnuAerial, "B", false},
    {MenuId::mnuElevation, "e", false},
    {MenuId::mnuCombo2, "o", false},
};

} // namespace

void frmMainForm::wireMapMenu()
{
    MainMenus& m = menus();
    for (const KeyEntry& entry : kKeyEntries)
        m.wire(entry.entry, [this, entry] { sendKeyToMap(entry.key, entry.resetFirst); });
    for (int server = 0; server < port::kTileServerRowCount; ++server)
        wireServerEntry(server);
    // Its key would reach this window too, which takes "d" for the drawing tool.
    m.wire(MenuId::mnuOldTopo, [this] { SetTileSet(kOldTopoTileSet, TileSetSwitch::KeepZoom); });
    m.wire(MenuId::mnToggleLandOwner, [this] { toggleLandOwnership(); });
}

void frmMainForm::wireServerEntry(int server)
{
    const port::TileServerRow& row = port::kTileServerRows[server];
    const port::MapMenuEntry& entry = row.menu;
    const int32_t tileSet = OnlineTileSetId(server);
    MainMenus& m = menus();
    switch (entry.choice) {
    case port::kNoMenuEntry: break;
    case port::kMenuMapKey:
        m.wire(ServerEntryId(server), [this, entry] { sendKeyToMap(entry.key, entry.resetKeysFirst != 0); });
        break;
    case port::kMenuNamedSet:
        m.wire(ServerEntryId(server), [this, tileSet] { SetTileSet(tileSet, TileSetSwitch::AtItsOwnScale); });
        break;
    case port::kMenuListedSet:
        // The combo's own click asks the control for the set; a combo not offering it does nothing.
        m.wire(ServerEntryId(server),
            [this, caption = row.caption] { forms::IgnoreErrors([&] { cmbTileSet.Text(caption); }); });
        break;
    case port::kMenuBlendOver: m.wire(ServerEntryId(server), [this, tileSet] { showBlendOver(tileSet); }); break;
    }
}

void frmMainForm::showBlendOver(int32_t overlaySet)
{
    if (CurrentTileSet != kBlendTileSet && CurrentTileSet != overlaySet)
        NewComboTileset1 = CurrentTileSet;
    NewComboTileset2 = overlaySet;
    forms::IgnoreErrors([] { FocusMapControl(); });
    if (AlphaBlendValue == 1.0 || AlphaBlendValue == 0.0)
        AlphaBlendValue = 0.5;
    SendImageProps();
    forms::IgnoreErrors([] { FocusMapControl(); });
    SetTileSet(kBlendTileSet, TileSetSwitch::KeepZoom);
    RunViewHooks(handOffs_.blendTileSetsChanged);
}

void frmMainForm::toggleLandOwnership()
{
    forms::Menu& toggle = menus()[MenuId::mnToggleLandOwner];
    if (CurrentTileSet == kBlendTileSet) {
        CurrentTileSet = static_cast<int16_t>(oldLandTileset);
        SetTileSet(oldLandTileset, TileSetSwitch::KeepZoom);
        toggle.Checked(false);
    } else {
        oldLandTileset = CurrentTileSet;
        showBlendOver(kLandOwnershipTileSet);
        toggle.Checked(true);
    }
}

} // namespace mapwright
