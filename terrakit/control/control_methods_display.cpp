// Member bodies of the display settings: tracks, waypoints, photos, the blended map, relief,
// grids, fonts and coordinates.
#include <algorithm>
#include <cmath>

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/display_switch.h"
#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/records.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/view/font_slots.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr uint32_t kSwitchMessageMs = 3000;
constexpr int16_t kFirstBlendedTileSet = 32;
// ORed into a colour, this overwrites the alpha byte: 0x00FF8040 becomes 0xFFFF8040.
constexpr uint32_t kOpaque = 0xFF000000u;

// A display switch is confirmed on the map; in the 3-D view the draped texture shows the map, so
// it is made again from the changed 2-D view.
template <typename Flag>
int16_t turnSwitch(Flag& flag, bool on, const char* onText, const char* offText)
{
    {
        // The flag is changed before the texture or the map is drawn, so that both show the new
        // state. The lock ends with this block and is not held while painting.
        EngineGuard lock(sceneLock);
        flag = on;
    }
    showStatusMessage(on ? onText : offText, kSwitchMessageMs);
    if (currentViewMode() == ViewMode::View3d) {
        regenerateTexture();
        Paint(1);
    } else {
        Paint(0);
    }
    return 0;
}

} // namespace

// One overload for each kind of flag, plain or atomic; both share the template, so the message and
// the repaint stay the same.
int16_t switchDisplay(bool& flag, bool on, const char* onText, const char* offText)
{
    return turnSwitch(flag, on, onText, offText);
}

int16_t switchDisplay(std::atomic<bool>& flag, bool on, const char* onText, const char* offText)
{
    return turnSwitch(flag, on, onText, offText);
}

int16_t CTerrakitCtrl::m_activate(int16_t /*state*/) { return 0; }

int16_t CTerrakitCtrl::m_setDefaultColor(int16_t index, int32_t color)
{
    // An index outside the table is ignored, and the host still gets 0. The sign is tested first
    // because a negative index cast to size_t would become a huge one.
    if (index >= 0 && static_cast<size_t>(index) < defaultColors.size())
        defaultColors[static_cast<size_t>(index)] = color;
    return 0;
}

int16_t CTerrakitCtrl::m_setShowTracks(com::Bool show)
{
    return switchDisplay(
        overlaySettings.showTracks, static_cast<bool>(show), "Track Display: ON", "Track Display: OFF");
}

int16_t CTerrakitCtrl::m_setShadeTracks(com::Bool shade)
{
    return switchDisplay(
        overlaySettings.shadeTracks, static_cast<bool>(shade), "Track shading: ON", "Track shading: OFF");
}

int16_t CTerrakitCtrl::m_setShowWayPoints(com::Bool show)
{
    return switchDisplay(
        overlaySettings.showWaypoints, static_cast<bool>(show), "Waypoint Display: ON", "Waypoint Display: OFF");
}

int16_t CTerrakitCtrl::m_setShowPhotos(int16_t show)
{
    // This flag lives in the download state, not with the overlay settings that hold the other
    // switches.
    return switchDisplay(downloadState().showPhotos, show != 0, "Photo Display: ON", "Photo Display: OFF");
}

void CTerrakitCtrl::m_setIcon(int32_t iconNum)
{
    EngineGuard lock(sceneLock);
    // The number is narrowed to 16 bits. Nothing is repainted here, so a change shows with a later
    // paint.
    overlaySettings.iconNum = static_cast<int16_t>(iconNum);
}

void CTerrakitCtrl::m_setBreakTrackSegs(int16_t doBreak)
{
    EngineGuard lock(sceneLock);
    // Only the value 1 turns breaking on; any other, such as 2 or -1, turns it off.
    overlaySettings.breakTrackSegs = doBreak == 1;
}

int16_t CTerrakitCtrl::m_setWaypointFontProps(com::Bool background, com::Bool shadow, int32_t shadowColor)
{
    EngineGuard lock(sceneLock);
    overlaySettings.waypointFontBackground = static_cast<bool>(background);
    overlaySettings.waypointFontShadow = static_cast<bool>(shadow);
    overlaySettings.waypointFontShadowColor = shadowColor;
    return 0;
}

int16_t CTerrakitCtrl::m_setWaypointTextDisp(int32_t field, double iconsize)
{
    EngineGuard lock(sceneLock);
    overlaySettings.waypointDisplayField = static_cast<int16_t>(field);
    // A size of 0.25 or less falls back to the normal 1.0 instead of the nearest limit: 0.2
    // becomes 1.0, 0.3 stays as it is and 5 becomes 3.0.
    if (iconsize <= 0.25)
        iconsize = 1.0;
    else if (iconsize >= 3.0)
        iconsize = 3.0;
    overlaySettings.WaypointIconSize = iconsize;
    return 0;
}

int16_t CTerrakitCtrl::m_setGridProps(double wid, int16_t alpha)
{
    EngineGuard lock(sceneLock);
    overlaySettings.gridWidth = static_cast<float>(std::clamp(wid, 0.0, 5.0));
    // The alpha is held to 0 through 255: -3 gives 0, 254 stays 254 and 300 gives 255.
    overlaySettings.gridAlpha = alpha <= 0 ? 0 : (alpha > 254 ? 255 : alpha);
    return 0;
}

int16_t CTerrakitCtrl::m_setArrowProps(int16_t alpha, double size, double interval, int32_t /*color*/)
{
    EngineGuard lock(sceneLock);
    overlaySettings.ArrowAlpha = alpha;
    // Called with sceneLock held, as the maintenance command for arrows also does.
    setArrowSizeAndInterval(size, interval);
    return 0;
}

int16_t CTerrakitCtrl::m_setupFont(
    int32_t index, const char* fontname, int32_t pointsize, com::Bool bold, com::Bool italic, int32_t color)
{
    // The slot's colour is made opaque whatever the host puts in the top byte. The result of
    // createFontSlot goes back to the host narrowed to 16 bits.
    return static_cast<int16_t>(createFontSlot(index, fontname, pointsize, static_cast<bool>(bold),
        static_cast<bool>(italic), static_cast<uint32_t>(color) | kOpaque));
}

int16_t CTerrakitCtrl::m_forcepaint(com::Bool painttiles)
{
    Paint(painttiles ? 1 : 0);
    return 0;
}

namespace {

// The brightness darkens or brightens by a grey of |brightness - 1| x 128, which is full at 255.
constexpr double kBrightnessReach = 2.0;

// The image values as the host passes them (caller holds sceneLock): a value that is not finite
// leaves its setting as it was; the blend and the brightness are held to where they still act.
void setBlendValue(double alpha)
{
    // The finite test has to come first, because std::clamp would let a NaN through. A blend of
    // 1.7 is stored as 1 and one of -0.2 as 0.
    if (std::isfinite(alpha))
        paintInputs.alphaBlendValue = std::clamp(alpha, 0.0, 1.0);
}

void setImageValues(double alpha, double brightness, double contrast, double sharpness)
{
    setBlendValue(alpha);
    // The range is -1 to 3, so a brightness of 5 is stored as 3. There the grey is 2 x 128 = 256,
    // just past full, and a larger value would change nothing more.
    if (std::isfinite(brightness))
        paintInputs.imageBrightness = std::clamp(brightness, 1 - kBrightnessReach, 1 + kBrightnessReach);
    // Contrast and sharpness have no limits here; only values that are not finite are refused.
    if (std::isfinite(contrast))
        paintInputs.imageContrast = contrast;
    if (std::isfinite(sharpness))
        paintInputs.imageSharpness = sharpness;
}

} // namespace

// The blend is stored for whatever tile set is shown, but only a blended one is repainted, as the
// others would not show the change.
void CTerrakitCtrl::m_setAlpha(int16_t doalpha, double alphaval)
{
    bool blended;
    {
        EngineGuard lock(sceneLock);
        paintInputs.alphaBlendType = doalpha;
        setBlendValue(alphaval);
        // The answer is taken under the lock and kept in a local, so that the cursor call and the
        // paint run without it.
        blended = view.TileSet >= kFirstBlendedTileSet;
    }
    if (!blended)
        return;
    // There may be no host services, in which case the paint goes ahead without a wait cursor.
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
    Paint(1);
}

void CTerrakitCtrl::m_setImageProps(int32_t tileset1, int32_t tileset2, double alphaval, double brightVal,
    double contrastVal, double sharpVal, double /*extraVal*/)
{
    {
        EngineGuard lock(sceneLock);
        paintInputs.comboTileSet1 = static_cast<int16_t>(tileset1);
        paintInputs.comboTileSet2 = static_cast<int16_t>(tileset2);
        // Called inside the locked block because setImageValues takes no lock itself and writes
        // the shared paint inputs.
        setImageValues(alphaval, brightVal, contrastVal, sharpVal);
    }
    Paint(1);
}

int16_t CTerrakitCtrl::m_setRelief(
    int16_t shadeRelief, int16_t detail, float angle, int16_t finalOnly, int16_t alpha, float exag)
{
    {
        EngineGuard lock(sceneLock);
        paintInputs.showRelief = shadeRelief != 0;
        paintInputs.reliefSkipWhileMoving = finalOnly == 0;
        paintInputs.reliefDetail = detail;
        paintInputs.reliefAngle = angle;
        paintInputs.reliefAlpha = alpha;
        // The exaggeration arrives as a step, not a factor: 0 or less gives 0.5, 1 gives 1.0, 2
        // gives 5.0 and 3 gives 12.0. A value between the steps or above 3, such as 1.5 or 4,
        // leaves the setting as it was.
        if (exag <= 0)
            paintInputs.reliefExaggeration = 0.5;
        else if (exag == 1)
            paintInputs.reliefExaggeration = 1.0;
        else if (exag == 2)
            paintInputs.reliefExaggeration = 5.0;
        else if (exag == 3)
            paintInputs.reliefExaggeration = 12.0;
    }
    Paint(1);
    return 0;
}

void CTerrakitCtrl::m_setCoordType(
    int16_t coordType, int16_t datumType, int16_t unitType, com::Bool showScale, int16_t showGrid, int16_t showLLGrid)
{
    displaySettings.coordType = coordType;
    displaySettings.datumIndex = datumType;
    displaySettings.unitSystem = unitType;
    displaySettings.showScale = showScale ? 1 : 0;
    displaySettings.utmGridSetting = showGrid;
    displaySettings.llGridSetting = showLLGrid;
    Paint(1);
}

// The layers' statistics depend on both speeds, so a change refreshes every layer.
void CTerrakitCtrl::m_setShadeType(int32_t shadeBy, double speedLimit, double minSpeed)
{
    displaySettings.shadeType = static_cast<int16_t>(shadeBy);
    // The host gives km/h and the settings hold metres per second: 36 becomes 10.
    double limit = speedLimit * 1000.0 / 3600.0;
    double minimum = minSpeed * 1000.0 / 3600.0;
    // Equal inputs convert to exactly equal values, so a plain comparison is enough to skip
    // refreshing every layer when only the shade type changes.
    if (limit != displaySettings.speedLimit.load() || minimum != displaySettings.minSpeed.load()) {
        // Both speeds are stored before the loop, since the refresh works out the statistics from
        // them.
        displaySettings.speedLimit = limit;
        displaySettings.minSpeed = minimum;
        EngineGuard lock(sceneLock);
        for (Layer& layer : layers)
            refreshLayer(layer);
    }
    // Runs even when the speeds are unchanged, because the shade type may be new. The lock above
    // has ended with its block.
    updateShadeScale();
}

} // namespace terrakit
