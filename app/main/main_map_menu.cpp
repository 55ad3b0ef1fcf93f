// The Map menu's tile sets, each entry doing what the tree's line says (map_menu_tile_sets.h). Most
// hand the map the same key the user could press on it, so a menu choice and a key on the map do
// the same thing; a few name their tile set directly. Also the land-ownership blend and its
// toggle.
#include <cctype>

#include "app/files/tile_set_ids.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/map_menu_tile_sets.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

constexpr int16_t kBlendTileSet = 37;
constexpr int32_t kLandOwnershipTileSet = OnlineTileSetIdOf("Land Ownership (US)");

// The key-sending object's text for a server's key: its letter in lower case, or its digit.
std::string serverKeyText(int server)
{
    return std::string(
        1, static_cast<char>(std::tolower(static_cast<unsigned char>(port::kTileServerRows[server].mapKey))));
}

} // namespace

void frmMainForm::wireMapMenu()
{
    MainMenus& m = menus();
    for (const MapMenuTileSetEntry& entry : kMapMenuTileSets)
        m.wire(entry.id, tileSetCommand(entry.tileSet));
    m.wire(MenuId::mnuCombo2, [this] { sendKeyToMap("o", false); });
    m.wire(MenuId::mnToggleLandOwner, [this] { toggleLandOwnership(); });
}

std::function<void()> frmMainForm::tileSetCommand(const MapMenuTileSet& tileSet)
{
    const bool forgetHeldKeys = tileSet.heldKeys == HeldKeys::Forgotten;
    switch (tileSet.brings) {
    case MapMenuBrings::MapKey:
        return [this, key = std::string(tileSet.key), forgetHeldKeys] { sendKeyToMap(key.c_str(), forgetHeldKeys); };
    case MapMenuBrings::ServerKey:
        return
            [this, key = serverKeyText(tileSet.server), forgetHeldKeys] { sendKeyToMap(key.c_str(), forgetHeldKeys); };
    case MapMenuBrings::ServerSet:
        return [this, set = OnlineTileSetId(tileSet.server)] { SetTileSet(set, TileSetSwitch::AtItsOwnScale); };
    case MapMenuBrings::ServerListed:
        // The combo's own click asks the control for the set; a combo not offering it does nothing.
        return [this, caption = port::kTileServerRows[tileSet.server].caption] {
            forms::IgnoreErrors([&] { cmbTileSet.Text(caption); });
        };
    case MapMenuBrings::BlendOverServer: return [this, set = OnlineTileSetId(tileSet.server)] { showBlendOver(set); };
    case MapMenuBrings::BuiltInSet: return [this, set = tileSet.tileSet] { SetTileSet(set, TileSetSwitch::KeepZoom); };
    }
    return {};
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
