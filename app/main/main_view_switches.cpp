// The view switches: the ten buttons of ToolbarSelectShow and their entries of the Toggles menu,
// kept in step both ways; the track shading submenu and its drop-down on button 6; and the
// control's word that downloading has been switched off.
#include <cstdlib>

#include "app/files/tile_set_combo.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/shell/status_line.h"

namespace mapwright {
namespace {

// The Toggles entries that mirror a button, by button.
struct SwitchEntry {
    int button;
    MenuId entry;
};
const SwitchEntry kSwitchEntries[] = {
    {kToggleTrack, MenuId::mnuShowTracks},
    {kToggleWaypoints, MenuId::mnuShowWaypoints},
    {kToggleTrackNames, MenuId::mnuShowTrackNames},
    {kToggleMap, MenuId::mnuShowTiles},
    {kTogglePhotos, MenuId::mnuShowPhotos},
    {kToggleRelief, MenuId::mnuShadeRelief},
    {kToggleDownloading, MenuId::mnuTogDownload},
    {kToggleArrows, MenuId::mnuShowArrows},
};

// Button 6's drop-down: the caption and the quantity it shades by (-1: shading off).
struct ShadeDropDown {
    const char* caption;
    int16_t shadeBy;
};
const ShadeDropDown kShadeDropDown[] = {
    {"No Track Shading", -1},
    {"Elevation", 0},
    {"Speed", 1},
    {"Heart Rate", 3},
};

const char* const kDownloadsSwitchedOffStatus = "Map downloading switched off after repeated failures";

} // namespace

void frmMainForm::wireViewSwitches()
{
    MainMenus& m = menus();
    m.ToolbarSelectShow.ButtonClick = [this](forms::ToolbarButton& button) {
        ToolbarSelectShow_ButtonClick(button.Index());
    };
    // A menu entry presses its button when the entry is unticked and releases it when ticked.
    for (const SwitchEntry& sw : kSwitchEntries)
        m.wire(sw.entry, [this, sw] {
            forms::ToolbarButton& button = menus().ToolbarSelectShow.Buttons(sw.button);
            button.Value(menus()[sw.entry].Checked() ? forms::tbrUnpressed : forms::tbrPressed);
            ToolbarSelectShow_ButtonClick(sw.button);
        });
    m.wire(MenuId::mnuToggle3D, [this] { ToolbarSelectShow_ButtonClick(kToggle3d); });
    m.wire(MenuId::mnuShade, [this](int index) { mnuShade_Click(index); });
    forms::ToolbarButton& shading = m.ToolbarSelectShow.Buttons(kToggleShading);
    for (const ShadeDropDown& entry : kShadeDropDown)
        shading.AddButtonMenu(entry.caption, entry.caption);
    m.ToolbarSelectShow.ButtonMenuClick = [this](forms::ButtonMenu& entry) {
        ToolbarSelectShow_ButtonMenuClick(entry.Index());
    };
}

void frmMainForm::ToolbarSelectShow_ButtonClick(int button)
{
    MainMenus& m = menus();
    const bool pressed = m.ToolbarSelectShow.Buttons(button).Value() != forms::tbrUnpressed;
    switch (button) {
    case kToggleTrack:
        ShowTracks = pressed;
        m[MenuId::mnuShowTracks].Checked(pressed);
        SetShowTracks(ShowTracks);
        break;
    case kToggleWaypoints:
        ShowWaypoints = pressed;
        m[MenuId::mnuShowWaypoints].Checked(pressed);
        SetShowWaypoints(ShowWaypoints);
        break;
    case kToggleTrackNames:
        ShowTrackNames = pressed;
        m[MenuId::mnuShowTrackNames].Checked(pressed);
        SendDebugCommand(DebugCommand::ShowTrackNames, "", ShowTrackNames ? -1 : 0);
        break;
    case kToggleMap:
        if (pressed) {
            const int32_t shown = comboTileSet();
            SetTileSet(shown, TileSetSwitch::AtItsOwnScale);
        } else {
            SetTileSet(kNoMapTileSet, TileSetSwitch::AtItsOwnScale);
        }
        ShowTiles = pressed;
        m[MenuId::mnuShowTiles].Checked(pressed);
        break;
    case kTogglePhotos:
        ShowPhotos = pressed;
        m[MenuId::mnuShowPhotos].Checked(pressed);
        SendShowPhotos(ShowPhotos);
        break;
    case kToggleShading:
        if (pressed) {
            setShadeCheck(m, ShadeBy + 1);
            ShadeTracks = true;
        } else {
            ShadeTracks = false;
            setShadeCheck(m, 0);
        }
        SendShadeTracks(ShadeTracks);
        break;
    case kToggleRelief:
        ShadeRelief = pressed;
        m[MenuId::mnuShadeRelief].Checked(pressed);
        SendRelief();
        break;
    case kToggleDownloading:
        Downloading = pressed;
        downloadingFailedOff_ = downloadingFailedOff_ && !pressed;
        m[MenuId::mnuTogDownload].Checked(pressed);
        SendDownloading(Downloading);
        if (pressed) {
            forgetDownloadsSwitchedOff();
            for (const auto& [room, follow] : handOffs_.downloadingSwitchedOn)
                follow();
        }
        break;
    case kToggleArrows:
        m[MenuId::mnuShowArrows].Checked(pressed);
        // The spacing keeps its size while hidden; its sign says whether arrows show.
        ArrowInterval = -ArrowInterval;
        SendArrowProps();
        RepaintMap();
        break;
    case kToggle3d:
        // The control switches between the flat and the 3-D view on its own key.
        sendKeyToMap("3", false);
        RunViewHooks(handOffs_.viewModeChanged);
        break;
    default: break;
    }
}

void frmMainForm::turnViewSwitch(ToggleButton button, bool on)
{
    menus().ToolbarSelectShow.Buttons(button).Value(on ? forms::tbrPressed : forms::tbrUnpressed);
    ToolbarSelectShow_ButtonClick(button);
}

bool frmMainForm::viewSwitchOn(ToggleButton button) const
{
    forms::ToolbarButton* found = nullptr;
    forms::IgnoreErrors([&] { found = &menus_->ToolbarSelectShow.Buttons(button); });
    return found && found->Value() == forms::tbrPressed;
}

void frmMainForm::switchDownloadingOnForThisRun()
{
    menus().ToolbarSelectShow.Buttons(kToggleDownloading).Value(forms::tbrPressed);
    SendDownloading(true);
    forgetDownloadsSwitchedOff();
}

void frmMainForm::mnuShade_Click(int index)
{
    MainMenus& m = menus();
    setShadeCheck(m, index);
    forms::ToolbarButton& button = m.ToolbarSelectShow.Buttons(kToggleShading);
    if (index != 0) {
        button.Value(forms::tbrPressed);
        ShadeBy = static_cast<int16_t>(index - 1);
        SendShadeType();
    } else {
        button.Value(forms::tbrUnpressed);
    }
    ToolbarSelectShow_ButtonClick(kToggleShading);
}

void frmMainForm::ToolbarSelectShow_ButtonMenuClick(int entry)
{
    if (entry < 1 || entry > static_cast<int>(std::size(kShadeDropDown)))
        return;
    const ShadeDropDown& chosen = kShadeDropDown[entry - 1];
    if (chosen.shadeBy < 0) {
        mnuShade_Click(0);
        return;
    }
    ShadeBy = chosen.shadeBy;
    SendShadeType();
    RepaintMap();
    // While shading is on the submenu's tick names the quantity the map now shows.
    if (ShadeTracks)
        setShadeCheck(menus(), ShadeBy + 1);
}

void frmMainForm::forgetDownloadsSwitchedOff()
{
    // Whatever the status line said since is left as it is.
    if (StatusBar1.SimpleText() == kDownloadsSwitchedOffStatus)
        ShowStatus("");
}

void frmMainForm::connectViewAndPopupEvents()
{
    // Downloads failed again and again and the control stopped downloading for this run: the
    // toggle and its tick say so and switch it back on. The setting stays, so the next start
    // tries again.
    events_.on(ControlEvent::disableInternet, [this](const EventArgs&) {
        downloadingFailedOff_ = true;
        menus().ToolbarSelectShow.Buttons(kToggleDownloading).Value(forms::tbrUnpressed);
        menus()[MenuId::mnuTogDownload].Checked(false);
        ShowStatus(kDownloadsSwitchedOffStatus);
    });
    connectMapPopupEvents();
}

} // namespace mapwright
