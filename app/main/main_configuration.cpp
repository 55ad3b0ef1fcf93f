// Pushing the settings into the control at fixed points of the start-up: the control keeps no
// settings of its own. A failing call is reported by the load's trap and the next one runs.
#include <cmath>

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_mouse_tools.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

using com::Variant;

Variant configI2(int v) { return Variant::fromI2(static_cast<int16_t>(v)); }
Variant configI4(int32_t v) { return Variant::fromI4(v); }
Variant configR8(double v) { return Variant::fromR8(v); }
Variant configR4(float v) { return Variant::fromR4(v); }
Variant configFlag(bool v) { return Variant::fromBool(v); }
Variant configText(const std::string& v) { return Variant::fromBstr(com::SysAllocString(v)); }

// Colour 15 of the colour table: the direction arrows.
constexpr int kArrowColorIndex = 15;
// The tile sets of a first start; the TIGER entry stays hidden while they are active.
constexpr int32_t kFirstStartTileSets = 0x3FE0000;

} // namespace

void frmMainForm::SendDefaultColors()
{
    forms::ErrorTrap trap("frmMain", "Load");
    for (int i = 0; i < 26; ++i)
        trap([&] { callGPS("setDefaultColor", {configI2(i), configI4(Colors[i])}); });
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
    trap([&] {
        callGPS("setInternetSettings",
            {configFlag(UseProxy), configText(Proxy), configI4(ProxyPort), configText(ProxyName), configText(ProxyPass),
                configI4(NumThreads), configI4(Timeout), configFlag(UsePersistentHTTP)});
    });
    trap([&] {
        callGPS("setCoordType",
            {configI2(CoordinateType), configI2(DatumIndex), configI2(Units), configFlag(ShowScale),
                configI2(GridSetting), configI2(LLGridSetting)});
    });
    trap([&] { callGPS("setGridProps", {configR8(GridWidth), configI2(GridAlpha)}); });
    trap([&] {
        callGPS("setArrowProps",
            {configI2(ArrowAlpha), configR8(ArrowSize), configR8(ArrowInterval), configI4(Colors[kArrowColorIndex])});
    });
    trap([&] { callGPS("setDefaultTracksDir", {configText(DefaultTrackDirectory)}); });
    trap([&] { callGPS("setIcon", {configI4(mapwright::Icon)}); });
    trap([&] { callGPS("setShadeType", {configI4(ShadeBy), configR8(SpeedLimit), configR8(MinSpeed)}); });
    trap([&] { callGPS("setZoomLimit", {configR8(ZoomLimit), configR8(ZoomAmount)}); });
    trap([&] { callGPS("setMouseWheel", {configI2(ReverseMouseWheel)}); });
    trap([&] { callGPS("setKey", {configI2(0), configI2(ZoomInKey)}); });
    trap([&] { callGPS("setKey", {configI2(1), configI2(ZoomOutKey)}); });
    trap([&] { callGPS("setBreakTrackSegs", {configI2(BreakTrackSegs)}); });
    for (int layer : {0, 2})
        trap([&] {
            callGPS("setElevTiles",
                {configI2(layer), configI2(ShadeElevTiles), configI2(ContourElevTiles), Variant::refTo(&MinGenEle),
                    Variant::refTo(&MaxGenEle)});
        });
    trap([&] {
        callGPS("set3dSettings",
            {configI4(NumberOfVertices), configR4(MinUnitSize), configFlag(InvertMouse), configI2(Interpolation3d),
                configR4(VerticalExaggeration), configFlag(ShowTracks3d), configFlag(ShowWaypoints3d),
                configI2(ForceDownload), configR4(TextureRatio), configI2(ShowBall ? -1 : 0),
                configI2(ShowTrans ? -1 : 0)});
    });
    trap([&] {
        callGPS("setAthleteStats",
            {configText(AthleteName), configR4(AthleteAge), configI2(AthleteSex), configR4(AthleteHeight),
                configR4(AthleteWeight), configI2(ThresholdType), configText(ThresholdFile), configR4(ThresholdDist),
                configR4(ThresholdSlope), configI4(static_cast<int32_t>(std::nearbyint(ThresholdTime))), configR4(0),
                configR4(0), configR4(0), configR4(0), configText("")});
    });
    if (NudgeActive != 0)
        trap([&] {
            callGPS("setNudgeFactor", {configI2(NudgeX), configI2(NudgeY), configI2(0), configI4(NudgeTileset)});
        });
}

void frmMainForm::configureBlockB()
{
    forms::ErrorTrap trap("frmMain", "Load");
    trap([&] { callGPS("setActiveTileSets", {configI4(ActiveTileSetsA), configI4(ActiveTileSetsA2)}); });
    trap([&] { callGPS("setMyTopo16", {configI2(UseMyTopo16 ? -1 : 0)}); });
    if (GMEnabled)
        trap([&] { callGPS("cmdDebug", {configI2(4012), configText(""), configText(""), configR8(0), configR8(0)}); });
}

void frmMainForm::configureBlockC()
{
    forms::ErrorTrap trap("frmMain", "Load");
    trap([&] {
        callGPS("setImageProps",
            {configI4(NewComboTileset1), configI4(NewComboTileset2), configR8(AlphaBlendValue), configR8(BrightnessPro),
                configR8(ContrastPro), configR8(Sharpness), configR8(0)});
    });
    trap([&] { callGPS("setNumZoomSteps", {configI4(ZoomSteps)}); });
}

void frmMainForm::configureBlockD()
{
    forms::ErrorTrap trap("frmMain", "Load");
    MainMenus& m = menus();
    trap([&] { callGPS("setInitZoomAndTile", {configR8(MapZoom), configI2(CurrentTileSet)}); });
    if (!ShowTiles)
        trap([&] { callGPS("setInitZoomAndTile", {configR8(MapZoom), configI2(38)}); });
    setViewSwitch(kToggleMap, ShowTiles, &m[MenuId::mnuShowTiles]);
    for (int i = 0; i < UserMapCount && i < static_cast<int>(UserMaps.size()); ++i) {
        const UserMapRecord& map = UserMaps[static_cast<size_t>(i)];
        trap([&] {
            callGPS("addUserMap",
                {configText(map.FileName), configI2(map.Alpha), configI2(map.Enabled ? -1 : 0), configI2(0),
                    configI2(1)});
        });
        for (int j = 0; j < 3; ++j) {
            const CalibrationPoint& p = map.Points[j];
            trap([&] {
                callGPS("setCalibrationPoint",
                    {configText(map.FileName), configI2(p.ImageX), configI2(p.ImageY), configR8(p.Lat), configR8(p.Lon),
                        configI2(j)});
            });
        }
    }
    for (int i = 0; i < WmsServerCount && i < static_cast<int>(WmsServers.size()); ++i) {
        const WmsServerRecord& wms = WmsServers[static_cast<size_t>(i)];
        trap([&] {
            callGPS("setCustomWMS",
                {configI2(wms.InternalNum), configText(wms.DispName), configText(wms.Server), configText(wms.Request),
                    configI2(wms.Active), configI2(wms.Download)});
        });
        if (wms.Shortcut == 1 || wms.Shortcut == 2)
            trap([&] {
                callGPS("setCustomWMS",
                    {configI2(wms.InternalNum), configText(""), configText(""), configText(""),
                        configI2(wms.Shortcut == 1 ? -1 : -2), configI2(0)});
            });
    }
    trap([&] { callGPS("setShowTracks", {configFlag(ShowTracks)}); });
    setViewSwitch(kToggleTrack, ShowTracks, &m[MenuId::mnuShowTracks]);
    trap([&] {
        callGPS("cmdDebug",
            {configI2(10010), configText(""), configText(""), configR8(ShowTrackNames ? -1 : 0), configR8(0)});
    });
    setViewSwitch(kToggleTrackNames, ShowTrackNames, &m[MenuId::mnuShowTrackNames]);
    trap([&] {
        callGPS("setRelief",
            {configI2(ShadeRelief ? -1 : 0), configI2(ReliefDetail), configR4(ReliefAngle), configI2(ReliefStatic),
                configI2(ReliefAlpha2), configR4(static_cast<float>(ReliefExag))});
    });
    setViewSwitch(kToggleRelief, ShadeRelief, &m[MenuId::mnuShadeRelief]);
    trap([&] { callGPS("setShadeTracks", {configFlag(ShadeTracks)}); });
    setShadeCheck(m, ShadeTracks ? ShadeBy + 1 : 0);
    setViewSwitch(kToggleShading, ShadeTracks, nullptr);
    trap([&] { callGPS("setShowWayPoints", {configFlag(ShowWaypoints)}); });
    setViewSwitch(kToggleWaypoints, ShowWaypoints, &m[MenuId::mnuShowWaypoints]);
    trap([&] { callGPS("setShowPhotos", {configI2(ShowPhotos ? -1 : 0)}); });
    setViewSwitch(kTogglePhotos, ShowPhotos, &m[MenuId::mnuShowPhotos]);
    setViewSwitch(kToggleArrows, ArrowInterval > 0, &m[MenuId::mnuShowArrows]);
    trap([&] { callGPS("setDownloading", {configFlag(Downloading)}); });
    setViewSwitch(kToggleDownloading, Downloading, &m[MenuId::mnuTogDownload]);
    if (Downloading)
        m[MenuId::mnuTogDownload].Checked(true);
    trap([&] {
        callGPS("setMapPos", {configR8(UTMPositionX), configR8(UTMPositionY), configI2(MapZone), configText("")});
    });
}

void frmMainForm::configureBlockE()
{
    forms::ErrorTrap trap("frmMain", "Load");
    trap([&] { callGPS("setWaypointTextDisp", {configI4(WaypointDisplayField), configR8(WaypointIconSize)}); });
    // Index -99 hands the control the map service's key instead of a font.
    trap([&] {
        callGPS("setupFont",
            {configI4(-99), configText(MapQuestKey), configI4(WaypointFontSize), configFlag(WaypointFontBold),
                configFlag(WaypointFontItalic), configI4(WaypointFontColor)});
    });
    trap([&] {
        callGPS("setupFont",
            {configI4(0), configText(WaypointFontName), configI4(WaypointFontSize), configFlag(WaypointFontBold),
                configFlag(WaypointFontItalic), configI4(WaypointFontColor)});
    });
    trap([&] {
        callGPS("setWaypointFontProps",
            {configFlag(WaypointFontBackground), configFlag(WaypointFontShadow), configI4(WaypointFontShadowColor)});
    });
}

} // namespace mapwright
