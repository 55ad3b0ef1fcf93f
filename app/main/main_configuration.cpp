// Pushing the settings into the control at fixed points of the start-up: the control keeps no
// settings of its own. A failing call is reported by the load's trap and the next one runs.
#include <cmath>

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

} // namespace

void frmMainForm::SendDefaultColors()
{
    forms::ErrorTrap trap("frmMain", "Load");
    for (int i = 0; i < 26; ++i)
        trap([&] { CallControl("setDefaultColor", {I2Arg(i), I4Arg(Colors[i])}); });
}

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
    trap([&] { CallControl("setDefaultTracksDir", {TextArg(DefaultTrackDirectory)}); });
    SendIcon(trap);
    SendShadeType(trap);
    SendZoomLimit(trap);
    SendMouseWheel(trap);
    SendZoomKeys(trap);
    SendBreakTrackSegs(trap);
    for (int layer : {0, 2})
        trap([&] {
            CallControl("setElevTiles",
                {I2Arg(layer), I2Arg(ShadeElevTiles), I2Arg(ContourElevTiles), RefArg(&MinGenEle), RefArg(&MaxGenEle)});
        });
    trap([&] {
        CallControl("set3dSettings",
            {I4Arg(NumberOfVertices), R4Arg(MinUnitSize), BoolArg(InvertMouse), I2Arg(Interpolation3d),
                R4Arg(VerticalExaggeration), BoolArg(ShowTracks3d), BoolArg(ShowWaypoints3d), I2Arg(ForceDownload),
                R4Arg(TextureRatio), I2Arg(ShowBall ? -1 : 0), I2Arg(ShowTrans ? -1 : 0)});
    });
    trap([&] {
        CallControl("setAthleteStats",
            {TextArg(AthleteName), R4Arg(AthleteAge), I2Arg(AthleteSex), R4Arg(AthleteHeight), R4Arg(AthleteWeight),
                I2Arg(ThresholdType), TextArg(ThresholdFile), R4Arg(ThresholdDist), R4Arg(ThresholdSlope),
                I4Arg(static_cast<int32_t>(std::nearbyint(ThresholdTime))), R4Arg(0), R4Arg(0), R4Arg(0), R4Arg(0),
                TextArg("")});
    });
    if (NudgeActive != 0)
        trap([&] {
            CallControl(
                "setNudgeFactor", {I2Arg(NudgeX), I2Arg(NudgeY), I2Arg(0), I4Arg(NudgeTileSetCode(NudgeTileset))});
        });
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
    trap([&] {
        CallControl("setImageProps",
            {I4Arg(NewComboTileset1), I4Arg(NewComboTileset2), R8Arg(AlphaBlendValue), R8Arg(BrightnessPro),
                R8Arg(ContrastPro), R8Arg(Sharpness), R8Arg(0)});
    });
    SendNumZoomSteps(trap);
}

void frmMainForm::configureBlockD()
{
    forms::ErrorTrap trap("frmMain", "Load");
    MainMenus& m = menus();
    for (int i = 0; i < UserMapCount && i < static_cast<int>(UserMaps.size()); ++i) {
        const UserMapRecord& map = UserMaps[static_cast<size_t>(i)];
        trap([&] {
            CallControl("addUserMap",
                {TextArg(map.FileName), I2Arg(map.Alpha), I2Arg(map.Enabled ? -1 : 0), I2Arg(0), I2Arg(1)});
        });
        for (int j = 0; j < 3; ++j) {
            const CalibrationPoint& p = map.Points[j];
            trap([&] {
                CallControl("setCalibrationPoint",
                    {TextArg(map.FileName), I2Arg(p.ImageX), I2Arg(p.ImageY), R8Arg(p.Lat), R8Arg(p.Lon), I2Arg(j)});
            });
        }
    }
    for (int i = 0; i < WmsServerCount && i < static_cast<int>(WmsServers.size()); ++i) {
        const WmsServerRecord& wms = WmsServers[static_cast<size_t>(i)];
        trap([&] {
            CallControl("setCustomWMS",
                {I2Arg(wms.InternalNum), TextArg(wms.DispName), TextArg(wms.Server), TextArg(wms.Request),
                    I2Arg(wms.Active), I2Arg(wms.Download)});
        });
        if (wms.Shortcut == 1 || wms.Shortcut == 2)
            trap([&] {
                CallControl("setCustomWMS",
                    {I2Arg(wms.InternalNum), TextArg(""), TextArg(""), TextArg(""), I2Arg(wms.Shortcut == 1 ? -1 : -2),
                        I2Arg(0)});
            });
    }
    // The saved set is applied once every set it may name is known: a custom server's set given
    // before its server is registered is not there yet, and the control falls back to another.
    trap([&] { CallControl("setInitZoomAndTile", {R8Arg(MapZoom), I2Arg(CurrentTileSet)}); });
    if (!ShowTiles)
        trap([&] { CallControl("setInitZoomAndTile", {R8Arg(MapZoom), I2Arg(38)}); });
    setViewSwitch(kToggleMap, ShowTiles, &m[MenuId::mnuShowTiles]);
    trap([&] { CallControl("setShowTracks", {BoolArg(ShowTracks)}); });
    setViewSwitch(kToggleTrack, ShowTracks, &m[MenuId::mnuShowTracks]);
    trap([&] { SendDebugCommand(DebugCommand::ShowTrackNames, "", ShowTrackNames ? -1 : 0); });
    setViewSwitch(kToggleTrackNames, ShowTrackNames, &m[MenuId::mnuShowTrackNames]);
    trap([&] {
        CallControl("setRelief",
            {I2Arg(ShadeRelief ? -1 : 0), I2Arg(ReliefDetail), R4Arg(ReliefAngle), I2Arg(ReliefStatic),
                I2Arg(ReliefAlpha2), R4Arg(static_cast<float>(ReliefExag))});
    });
    setViewSwitch(kToggleRelief, ShadeRelief, &m[MenuId::mnuShadeRelief]);
    trap([&] { CallControl("setShadeTracks", {BoolArg(ShadeTracks)}); });
    setShadeCheck(m, ShadeTracks ? ShadeBy + 1 : 0);
    setViewSwitch(kToggleShading, ShadeTracks, nullptr);
    trap([&] { CallControl("setShowWayPoints", {BoolArg(ShowWaypoints)}); });
    setViewSwitch(kToggleWaypoints, ShowWaypoints, &m[MenuId::mnuShowWaypoints]);
    trap([&] { CallControl("setShowPhotos", {I2Arg(ShowPhotos ? -1 : 0)}); });
    setViewSwitch(kTogglePhotos, ShowPhotos, &m[MenuId::mnuShowPhotos]);
    setViewSwitch(kToggleArrows, ArrowInterval > 0, &m[MenuId::mnuShowArrows]);
    // Files opened during the load may have let the control switch downloading off already (every
    // server out of reach): the user's setting stands for the next start, not against that.
    const bool downloading = Downloading && !downloadingFailedOff_;
    trap([&] { CallControl("setDownloading", {BoolArg(downloading)}); });
    setViewSwitch(kToggleDownloading, downloading, &m[MenuId::mnuTogDownload]);
    if (downloading)
        m[MenuId::mnuTogDownload].Checked(true);
    trap([&] { CallControl("setMapPos", {R8Arg(UTMPositionX), R8Arg(UTMPositionY), I2Arg(MapZone), TextArg("")}); });
}

void frmMainForm::configureBlockE()
{
    forms::ErrorTrap trap("frmMain", "Load");
    SendWaypointLabels(trap);
}

} // namespace mapwright
