// The main window's tile-set combo and the control's word on the set it shows. The control is the
// authority on the set shown: a pick only asks for a change, and the combo follows the control's
// updateTileSet.
#include "app/files/tile_set_combo.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// The main combo names each family once; the control picks the family's level that fits the zoom.
constexpr TileSetNaming kMainComboNaming = TileSetNaming::Families;

} // namespace

void frmMainForm::refillTileSetCombo() { FillTileSetCombo(*this, cmbTileSet, kMainComboNaming, true); }

int32_t frmMainForm::comboTileSet() const { return TileSetIdInCombo(cmbTileSet, kMainComboNaming); }

void frmMainForm::showTileSetInCombo(int32_t tileset)
{
    if (tileset == kNoMapTileSet)
        return;
    const int32_t shown = ShowTileSetInCombo(cmbTileSet, tileset, kMainComboNaming);
    // A built-in set the control shows means map tiles are on.
    if (shown <= kLastBuiltInTileSet) {
        forms::IgnoreErrors([&] { setViewToggle("ToggleMap", true); });
        ShowTiles = true;
    }
    CurrentTileSet = static_cast<int16_t>(shown);
}

void frmMainForm::setViewToggle(const char* key, bool pressed)
{
    menus().ToolbarSelectShow.Buttons(key).Value(pressed ? forms::tbrPressed : forms::tbrUnpressed);
}

void frmMainForm::cmbTileSet_Click()
{
    if (bSettingTileCombo || bLoading)
        return;
    forms::IgnoreErrors([&] { GPS.SetFocus(); });
    // A family's name lets the control pick the family's level that fits.
    SetTileSet(comboTileSet(), TileSetSwitch::KeepZoom);
}

void frmMainForm::GPS_updateTileSet(int32_t tileset)
{
    bSettingTileCombo = true;
    forms::IgnoreErrors([&] { showTileSetInCombo(tileset); });
    bSettingTileCombo = false;
}

void frmMainForm::GPS_setViewMode(bool mode3d)
{
    bSettingTileCombo = true;
    forms::IgnoreErrors([&] {
        if (mode3d) {
            const int32_t current = comboTileSet();
            CurrentTileSet = static_cast<int16_t>(current);
            setViewToggle("Toggle3d", true);
            refillTileSetCombo();
            showTileSetInCombo(current);
        } else {
            setViewToggle("Toggle3d", false);
            refillTileSetCombo();
            // Leaving the 3-D view the control names the set it shows next; a build that failed
            // or was cancelled names none, and the box would stay blank: it names the set shown.
            ShowTileSetInCombo(cmbTileSet, CurrentTileSet, kMainComboNaming);
        }
    });
    bSettingTileCombo = false;
    RunViewHooks(handOffs_.viewModeChanged);
}

} // namespace mapwright
