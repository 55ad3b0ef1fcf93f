// The Map menu's tile sets. Most entries hand the map the same key the user could press on it, so
// a menu choice and a key on the map do the same thing; a few name their tile set directly. Also
// the land-ownership blend and its toggle.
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
    {MenuId::mnuMyTopo, "m", false},
    {MenuId::mnuUSGStopomap, "g", false},
    {MenuId::mnuTopo, "t", false},
    {MenuId::mnuGterrain, "9", true},
    {MenuId::mnuCanTopo, "n", false},
    {MenuId::mnuGaerials, "7", true},
    {MenuId::mnuColorSpecial, "c", true},
    {MenuId::mnuUSGSImage, "u", false},
    {MenuId::mnuLandsat, "l", false},
    {MenuId::mnuAerial, "B", false},
    {MenuId::mnuGstreet, "8", true},
    {MenuId::mnuStreet, "s", false},
    {MenuId::mnuTiger, "i", false},
    {MenuId::mnuElevation, "e", false},
    {MenuId::mnuCombo2, "o", false},
};

// The entries that show an online set, which the map has no key for, named by its server's caption.
struct OnlineSetEntry {
    MenuId entry;
    int32_t tileSet;
};
constexpr OnlineSetEntry kOnlineSetEntries[] = {
    {MenuId::mnuNZtopo, OnlineTileSetIdOf("NZ / OZ Topo")},
    {MenuId::mnuOpenTopo, OnlineTileSetIdOf("OpenTopoMap")},
};

} // namespace

void frmMainForm::wireMapMenu()
{
    MainMenus& m = menus();
    for (const KeyEntry& entry : kKeyEntries)
        m.wire(entry.entry, [this, entry] { sendKeyToMap(entry.key, entry.resetFirst); });
    for (const OnlineSetEntry& entry : kOnlineSetEntries)
        m.wire(entry.entry, [this, entry] { SetTileSet(entry.tileSet, TileSetSwitch::AtItsOwnScale); });
    // Its key would reach this window too, which takes "d" for the drawing tool.
    m.wire(MenuId::mnuOldTopo, [this] { SetTileSet(kOldTopoTileSet, TileSetSwitch::KeepZoom); });
    // The combo's own click asks the control for the set; a combo not offering it does nothing.
    m.wire(MenuId::mnuOpenCycle, [this] { forms::IgnoreErrors([&] { cmbTileSet.Text("Open Cycle Map"); }); });
    m.wire(MenuId::mnuLandOwner, [this] { mnuLandOwner_Click(); });
    m.wire(MenuId::mnToggleLandOwner, [this] { toggleLandOwnership(); });
}

void frmMainForm::mnuLandOwner_Click()
{
    if (CurrentTileSet != kBlendTileSet && CurrentTileSet != kLandOwnershipTileSet)
        NewComboTileset1 = CurrentTileSet;
    NewComboTileset2 = kLandOwnershipTileSet;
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
        mnuLandOwner_Click();
        toggle.Checked(true);
    }
}

} // namespace mapwright
