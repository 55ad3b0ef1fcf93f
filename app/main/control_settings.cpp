#include "app/main/control_settings.h"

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
    trap([] {
        CallControl("setCoordType",
            {I2Arg(CoordinateType), I2Arg(DatumIndex), I2Arg(Units), BoolArg(ShowScale), I2Arg(GridSetting),
                I2Arg(LLGridSetting)});
    });
}

void SendGridProps(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setGridProps", {R8Arg(GridWidth), I2Arg(GridAlpha)}); });
}

void SendArrowProps(forms::ErrorTrap& trap)
{
    trap([] {
        CallControl("setArrowProps",
            {I2Arg(ArrowAlpha), R8Arg(ArrowSize), R8Arg(ArrowInterval), I4Arg(Colors[kArrowColorIndex])});
    });
}

void SendIcon(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setIcon", {I4Arg(mapwright::Icon)}); });
}

void SendShadeType(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setShadeType", {I4Arg(ShadeBy), R8Arg(SpeedLimit), R8Arg(MinSpeed)}); });
}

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

void SendNumZoomSteps(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setNumZoomSteps", {I4Arg(ZoomSteps)}); });
}

void SendWaypointLabels(forms::ErrorTrap& trap)
{
    trap([] { CallControl("setWaypointTextDisp", {I4Arg(WaypointDisplayField), R8Arg(WaypointIconSize)}); });
    trap([] {
        CallControl("setupFont",
            {I4Arg(kServiceKeyFontIndex), TextArg(MapQuestKey), I4Arg(WaypointFontSize), BoolArg(WaypointFontBold),
                BoolArg(WaypointFontItalic), I4Arg(WaypointFontColor)});
    });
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

} // namespace mapwright
