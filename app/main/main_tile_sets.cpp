// The main window's tile-set combo and the control's word on the set it shows. The control is the
// authority on the set shown: a pick only asks for a change, and the combo follows the control's
// updateTileSet.
#include "app/files/tile_set_combo.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"

namespace mapwright {

TileSetNaming frmMainForm::tileSetNaming(int simple) const
{
    return simple != 0 || viewSwitchOn(kToggle3d) ? TileSetNaming::Families : TileSetNaming::Levels;
}

void frmMainForm::refillTileSetCombo() { FillTileSetCombo(*this, cmbTileSet, tileSetNaming(SimpleTileSetNames), true); }

int32_t frmMainForm::comboTileSet() const { return TileSetIdInCombo(cmbTileSet, tileSetNaming(SimpleTileSetNames)); }

void frmMainForm::showTileSetInCombo(int32_t tileset, int simple)
{
    if (tileset == kNoMapTileSet)
        return;
    const int32_t shown = ShowTileSetInCombo(cmbTileSet, tileset, tileSetNaming(simple));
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
    // The family names (the start-up's choice) let the control pick the family's level that fits.
    SetTileSet(comboTileSet(), SimpleTileSetNames != 1 ? TileSetSwitch::AtItsOwnScale : TileSetSwitch::KeepZoom);
}

void frmMainForm::GPS_updateTileSet(int32_t tileset)
{
    bSettingTileCombo = true;
    forms::IgnoreErrors([&] { showTileSetInCombo(tileset, SimpleTileSetNames); });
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
            showTileSetInCombo(current, 1);
        } else {
            setViewToggle("Toggle3d", false);
            refillTileSetCombo();
            // Leaving the 3-D view the control names the set it shows next; a build that failed
            // or was cancelled names none, and the box would stay blank: it names the set shown.
            ShowTileSetInCombo(cmbTileSet, CurrentTileSet, tileSetNaming(SimpleTileSetNames));
        }
    });
    bSettingTileCombo = false;
    RunViewHooks(handOffs_.viewModeChanged);
}

} // namespace mapwright
