/*
 * Passes the program's settings to the map control, one named CallControl for each group of
 * values. Most senders read the setting variables at the moment of the call, so a changed setting
 * is passed on only when its sender runs again. Overloads that take an ErrorTrap run their calls
 * through the caller's trap; the plain ones call the control directly. The one state kept here is
 * the elevation source sent last, which decides what later 3-D sends repeat and when the main
 * window's hooks run.
 */
#include "app/main/control_settings.h"

#include <cmath>
#include <iterator>
#include <optional>

#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// Colour 15 of the colour table: the direction arrows.
constexpr int kArrowColorIndex = 15;
// The font index that hands the control the map service's key instead of a font.
constexpr int kServiceKeyFontIndex = -99;
constexpr int kWaypointFontIndex = 0;
constexpr int kZoomInKeySlot = 0;
constexpr int kZoomOutKeySlot = 1;

// The elevation source the control took last, which its 3-D view uses until another is sent.
std::optional<int> elevationSourceSent;

} // namespace

void SendInternetSettings(forms::ErrorTrap& trap)
{
    trap([] {
        CallControl("setInternetSettings",
            {BoolArg(UseProxy), TextArg(Proxy), I4Arg(ProxyPort), TextArg(ProxyName), TextArg(ProxyPass),
                I4Arg(NumThreads), I4Arg(Timeout), BoolArg(UsePersistentHTTP)});
    });
}

void SendCoordType(forms::ErrorTrap& trap)
{
    // The call without arguments picks the plain overload below, so the trapped and the plain form
    // send the same values.
    trap([] { SendCoordType(); });
}

void SendCoordType() { SendCoordTypeWith(CoordinateType, GridSetting); }

// Sends the given type and grid with the other values from the settings. CoordinateType and
// GridSetting are not changed, so a later SendCoordType sends the stored pair again.
void SendCoordTypeWith(int coordinateType, int gridSetting)
{
    CallControl("setCoordType",
        {I2Arg(coordinateType), I2Arg(DatumIndex), I2Arg(Units), BoolArg(ShowScale), I2Arg(gridSetting),
            I2Arg(LLGridSetting)});
}

void SendGridProps(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setGridProps", {R8Arg(GridWidth), I2Arg(GridAlpha)}); });
}

void SendArrowProps(forms::ErrorTrap& trap)
{
    trap([] { SendArrowProps(); });
}

void SendArrowProps()
{
    // The arrow colour is read from the colour table here and goes with the arrow sizes;
    // SendDefaultColors sends the same table entry by its index.
    CallControl(
        "setArrowProps", {I2Arg(ArrowAlpha), R8Arg(ArrowSize), R8Arg(ArrowInterval), I4Arg(Colors[kArrowColorIndex])});
}

void SendIcon(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setIcon", {I4Arg(mapwright::Icon)}); });
}

void SendShadeType(forms::ErrorTrap& trap)
{
    trap([] { SendShadeType(); });
}

void SendShadeType() { CallControl("setShadeType", {I4Arg(ShadeBy), R8Arg(SpeedLimit), R8Arg(MinSpeed)}); }

void SendDefaultTracksDir(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setDefaultTracksDir", {TextArg(DefaultTrackDirectory)}); });
}

void SendDefaultColors(forms::ErrorTrap& trap)
{
    // Each colour has a trap call of its own, so a failure that the trap takes in at one index
    // does not keep the later colours from being sent. The index sent is the position in Colors,
    // which makes the table's order part of the call.
    for (int i = 0; i < static_cast<int>(std::size(Colors)); ++i)
        trap([&] { CallControl("setDefaultColor", {I2Arg(i), I4Arg(Colors[i])}); });
}

void SendShowPhotos(bool show) { CallControl("setShowPhotos", {FlagArg(show)}); }

void SendStartView(double zoom, int16_t tileSet) { CallControl("setInitZoomAndTile", {R8Arg(zoom), I2Arg(tileSet)}); }

void SendZoomLimit(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setZoomLimit", {R8Arg(ZoomLimit), R8Arg(ZoomAmount)}); });
}

void SendMouseWheel(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setMouseWheel", {I2Arg(ReverseMouseWheel)}); });
}

void SendZoomKeys(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setKey", {I2Arg(kZoomInKeySlot), I2Arg(ZoomInKey)}); });
    trap([] { CallControl("setKey", {I2Arg(kZoomOutKeySlot), I2Arg(ZoomOutKey)}); });
}

void SendBreakTrackSegs(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setBreakTrackSegs", {I2Arg(BreakTrackSegs)}); });
}

void SendMyTopo16(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setMyTopo16", {FlagArg(UseMyTopo16)}); });
}

void SendActiveTileSets(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setActiveTileSets", {I4Arg(ActiveTileSetsA), I4Arg(ActiveTileSetsA2)}); });
}

// Sends -2 in both places where SendActiveTileSets sends the stored sets. The stored sets are
// neither read nor changed.
void ReselectActiveTileSets()
{
    constexpr int32_t kReselectTileSet = -2;
    CallControl("setActiveTileSets", {I4Arg(kReselectTileSet), I4Arg(kReselectTileSet)});
}

void SendNumZoomSteps(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setNumZoomSteps", {I4Arg(ZoomSteps)}); });
}

void SendWaypointLabels(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setWaypointTextDisp", {I4Arg(WaypointDisplayField), R8Arg(WaypointIconSize)}); });
    // The index -99 makes the control take the text as the service key, though the call is the one
    // for fonts. The size, style and colour after it are the same as in the real font call below.
    trap([] {
        CallControl("setupFont",
            {I4Arg(kServiceKeyFontIndex), TextArg(MapQuestKey), I4Arg(WaypointFontSize), BoolArg(WaypointFontBold),
                BoolArg(WaypointFontItalic), I4Arg(WaypointFontColor)});
    });
    // Index 0 is the waypoint font itself, so here the text is a font name. It must not be merged
    // with the call above, which differs only in the index and the text.
    trap([] {
        CallControl("setupFont",
            {I4Arg(kWaypointFontIndex), TextArg(WaypointFontName), I4Arg(WaypointFontSize), BoolArg(WaypointFontBold),
                BoolArg(WaypointFontItalic), I4Arg(WaypointFontColor)});
    });
    trap([] {
        CallControl("setWaypointFontProps",
            {BoolArg(WaypointFontBackground), BoolArg(WaypointFontShadow), I4Arg(WaypointFontShadowColor)});
    });
}

void SendImageProps()
{
    CallControl("setImageProps",
        {I4Arg(NewComboTileset1), I4Arg(NewComboTileset2), R8Arg(AlphaBlendValue), R8Arg(BrightnessPro),
            R8Arg(ContrastPro), R8Arg(Sharpness), R8Arg(0)});
}

void SendDownloading(bool on) { CallControl("setDownloading", {BoolArg(on)}); }

void SendShadeTracks(bool on) { CallControl("setShadeTracks", {BoolArg(on)}); }

void SendWmsServer(const WmsServerRecord& server, int active)
{
    CallControl("setCustomWMS",
        {I2Arg(server.InternalNum), TextArg(server.DispName), TextArg(server.Server), TextArg(server.Request),
            I2Arg(active), I2Arg(server.Download)});
}

// Uses the same control call as SendWmsServer, but a negative active value turns it into a key
// binding: key 1 sends -1 and every other key sends -2, so pass only 1 or 2.
void BindWmsServerKey(int internalNum, int key)
{
    // The active values that bind a server to map key 1 or 2.
    constexpr int kBindKey1 = -1;
    constexpr int kBindKey2 = -2;
    CallControl("setCustomWMS",
        {I2Arg(internalNum), TextArg(""), TextArg(""), TextArg(""), I2Arg(key == 1 ? kBindKey1 : kBindKey2), I2Arg(0)});
}

// The offsets and the active value come from the caller, but the tile set comes from the
// NudgeTileset setting, turned into its code at the call. Set NudgeTileset before calling.
void SendNudgeFactor(int x, int y, int active)
{
    CallControl("setNudgeFactor", {I2Arg(x), I2Arg(y), I2Arg(active), I4Arg(NudgeTileSetCode(NudgeTileset))});
}

void SendCalibrationPoint(const std::string& file, const CalibrationPoint& point, int index)
{
    CallControl("setCalibrationPoint",
        {TextArg(file), I2Arg(point.ImageX), I2Arg(point.ImageY), R8Arg(point.Lat), R8Arg(point.Lon), I2Arg(index)});
}

double SendUserMap(const std::string& file, int alpha, bool enabled, UserMapCommand command)
{
    return CallControl("addUserMap",
        {TextArg(file), I2Arg(alpha), I2Arg(enabled ? 1 : 0), I2Arg(0), I2Arg(static_cast<int16_t>(command))});
}

// Until a first send this is the ForceDownload setting; afterwards it is the source sent last. If
// ForceDownload is 1 and source 3 is then sent, the answer is 3, and Send3dSettings repeats 3
// instead of going back to 1. A later change of ForceDownload alone does not alter it.
int ElevationSourceInEffect() { return elevationSourceSent.value_or(ForceDownload); }

void Send3dSettings() { Send3dSettingsWithElevationSource(ElevationSourceInEffect()); }

void Send3dSettingsWithElevationSource(int elevationSource)
{
    // Compared before the new source is stored below; after that the two would be equal and no
    // change would ever be seen. A first send equal to ForceDownload counts as no change.
    const bool changed = elevationSource != ElevationSourceInEffect();
    CallControl("set3dSettings",
        {I4Arg(NumberOfVertices), R4Arg(MinUnitSize), BoolArg(InvertMouse), I2Arg(Interpolation3d),
            R4Arg(VerticalExaggeration), BoolArg(ShowTracks3d), BoolArg(ShowWaypoints3d), I2Arg(elevationSource),
            R4Arg(TextureRatio), FlagArg(ShowBall), FlagArg(ShowTrans)});
    // Stored after the control call, so an exception from that call leaves the earlier source in
    // effect, and before the hooks, so a hook that asks ElevationSourceInEffect gets the new one.
    elevationSourceSent = elevationSource;
    // Without a main window there is nobody to tell, but the source has still been sent and
    // stored.
    if (frmMainForm* main = MainWindow(); main && changed)
        RunViewHooks(main->handOffs().elevationSourceChanged);
}

void SendRelief()
{
    CallControl("setRelief",
        {FlagArg(ShadeRelief), I2Arg(ReliefDetail), R4Arg(ReliefAngle), I2Arg(ReliefStatic), I2Arg(ReliefAlpha2),
            R4Arg(static_cast<float>(ReliefExag))});
}

void SendAthleteStats()
{
    // ThresholdTime is rounded to a whole number before the cast, which alone would cut the
    // fraction off: 3599.7 is sent as 3600, not 3599. The values after it are constants that fill
    // the call's remaining places.
    CallControl("setAthleteStats",
        {TextArg(AthleteName), R4Arg(AthleteAge), I2Arg(AthleteSex), R4Arg(AthleteHeight), R4Arg(AthleteWeight),
            I2Arg(ThresholdType), TextArg(ThresholdFile), R4Arg(ThresholdDist), R4Arg(ThresholdSlope),
            I4Arg(static_cast<int32_t>(std::nearbyint(ThresholdTime))), R4Arg(0), R4Arg(0), R4Arg(0), R4Arg(0),
            TextArg("")});
}

// Passes the caller's own two variables by reference, so the control can write the range into
// them, and returns the control's answer. The step is 1 and the shading and contour places are 0,
// so those settings are not sent here.
double SampleViewElevationRange(double& lowest, double& highest)
{
    constexpr int kSampleView = 1;
    return CallControl("setElevTiles", {I2Arg(kSampleView), I2Arg(0), I2Arg(0), RefArg(&lowest), RefArg(&highest)});
}

void SendElevTileStep(ElevTileStep step)
{
    // The range goes by reference; none of these steps writes it back.
    double lowest = MinGenEle, highest = MaxGenEle;
    // The references point to the local copies, so MinGenEle and MaxGenEle themselves are out of
    // the control's reach. The step's number goes in the first place, where
    // SampleViewElevationRange sends 1.
    CallControl("setElevTiles",
        {I2Arg(static_cast<int16_t>(step)), I2Arg(ShadeElevTiles), I2Arg(ContourElevTiles), RefArg(&lowest),
            RefArg(&highest)});
}

} // namespace mapwright
