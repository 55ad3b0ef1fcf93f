// Pushing the settings into the control at fixed points of the start-up: the control keeps no
// settings of its own. A failing call is reported by the load's trap and the next one runs.
#include <cmath>

#include "app/files/listed_tile_sets.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_mouse_tools.h"
#include "app/shell/app_records.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// The tile sets of a first start; the TIGER entry stays hidden while they are active.
constexpr int32_t kFirstStartTileSets = 0x3FE0000;
// The set the map starts on while the user keeps tiles hidden.
constexpr int16_t kNoTilesStartSet = 38;

} // namespace

void frmMainForm::applySettingsToMenus()
{
    MainMenus& m = menus();
    if (ActiveTileSetsA == kFirstStartTileSets)
        m[MenuId::mnuTiger].Visible(false);
    // The deprecated tile sets are offered only to those who asked for them.
    if (!UseMSRMaps) {
        m[MenuId::mnuOldTopo].Visible(false);
        m[MenuId::mnuAerial].Visible(false);
    }
    pressStartTool(*this);
}

void frmMainForm::setViewSwitch(int button, bool pressed, forms::Menu* entry)
{
    menus().ToolbarSelectShow.Buttons(button).Value(pressed ? forms::tbrPressed : forms::tbrUnpressed);
    if (entry && !pressed)
        entry->Checked(false);
}

void frmMainForm::configureBlockA()
{
    forms::ErrorTrap trap("frmMain", "Load");
    SendInternetSettings(trap);
    SendCoordType(trap);
    SendGridProps(trap);
    SendArrowProps(trap);
    SendDefaultTracksDir(trap);
    SendIcon(trap);
    SendShadeType(trap);
    SendZoomLimit(trap);
    SendMouseWheel(trap);
    SendZoomKeys(trap);
    SendBreakTrackSegs(trap);
    for (ElevTileStep step : {ElevTileStep::StoreFlags, ElevTileStep::StoreRange})
        trap([&] { SendElevTileStep(step); });
    // A new start's 3-D view takes the stored elevation source.
    trap([] { Send3dSettingsWithElevationSource(ForceDownload); });
    trap([] { SendAthleteStats(); });
    if (NudgeActive != 0)
        trap([] { SendNudgeFactor(NudgeX, NudgeY, 0); });
}

void frmMainForm::configureBlockB()
{
    forms::ErrorTrap trap("frmMain", "Load");
    SendActiveTileSets(trap);
    SendMyTopo16(trap);
    if (GMEnabled)
        trap([&] { SendDebugCommand(DebugCommand::EnableHiddenMaps); });
}

void frmMainForm::configureBlockC()
{
    forms::ErrorTrap trap("frmMain", "Load");
    trap([] { SendImageProps(); });
    SendNumZoomSteps(trap);
}

void frmMainForm::configureBlockD()
{
    forms::ErrorTrap trap("frmMain", "Load");
    MainMenus& m = menus();
    for (int i = 0; i < UserMapCount && i < static_cast<int>(UserMaps.size()); ++i) {
        const UserMapRecord& map = UserMaps[static_cast<size_t>(i)];
        trap([&] { SendUserMap(map.FileName, map.Alpha, map.Enabled, UserMapCommand::AddImage); });
        for (int j = 0; j < 3; ++j) {
            trap([&] { SendCalibrationPoint(map.FileName, map.Points[j], j); });
        }
    }
    for (int i = 0; i < WmsServerCount && i < static_cast<int>(WmsServers.size()); ++i) {
        const WmsServerRecord& wms = WmsServers[static_cast<size_t>(i)];
        trap([&] { SendWmsServer(wms, wms.Active); });
        if (wms.Shortcut == 1 || wms.Shortcut == 2)
            trap([&] { BindWmsServerKey(wms.InternalNum, wms.Shortcut); });
    }
    // The saved set is applied once every set it may name is known: a custom server's set given
    // before its server is registered is not there yet, and the control falls back to another.
    // A set saved before its server was removed is shown no more.
    CurrentTileSet = static_cast<int16_t>(ExistingTileSet(CurrentTileSet));
    trap([&] { SendStartView(MapZoom, CurrentTileSet); });
    if (!ShowTiles)
        trap([&] { SendStartView(MapZoom, kNoTilesStartSet); });
    setViewSwitch(kToggleMap, ShowTiles, &m[MenuId::mnuShowTiles]);
    trap([&] { SetShowTracks(ShowTracks); });
    setViewSwitch(kToggleTrack, ShowTracks, &m[MenuId::mnuShowTracks]);
    trap([&] { SendDebugCommand(DebugCommand::ShowTrackNames, "", ShowTrackNames ? -1 : 0); });
    setViewSwitch(kToggleTrackNames, ShowTrackNames, &m[MenuId::mnuShowTrackNames]);
    trap([] { SendRelief(); });
    setViewSwitch(kToggleRelief, ShadeRelief, &m[MenuId::mnuShadeRelief]);
    trap([] { SendShadeTracks(ShadeTracks); });
    setShadeCheck(m, ShadeTracks ? ShadeBy + 1 : 0);
    setViewSwitch(kToggleShading, ShadeTracks, nullptr);
    trap([&] { SetShowWaypoints(ShowWaypoints); });
    setViewSwitch(kToggleWaypoints, ShowWaypoints, &m[MenuId::mnuShowWaypoints]);
    trap([&] { SendShowPhotos(ShowPhotos); });
    setViewSwitch(kTogglePhotos, ShowPhotos, &m[MenuId::mnuShowPhotos]);
    setViewSwitch(kToggleArrows, ArrowInterval > 0, &m[MenuId::mnuShowArrows]);
    trap([&] { SetMapPos(UTMPositionX, UTMPositionY, MapZone, ""); });
    // Downloading was held off while the window loaded; switched on here, the first tiles fetched
    // are the restored view's. Files opened during the load may have let the control switch it off
    // already (every server out of reach): the user's setting stands for the next start, not
    // against that.
    const bool downloading = Downloading && !downloadingFailedOff_;
    trap([&] { SendDownloading(downloading); });
    setViewSwitch(kToggleDownloading, downloading, &m[MenuId::mnuTogDownload]);
    if (downloading)
        m[MenuId::mnuTogDownload].Checked(true);
}

void frmMainForm::configureBlockE()
{
    forms::ErrorTrap trap("frmMain", "Load");
    SendWaypointLabels(trap);
}

} // namespace mapwright
