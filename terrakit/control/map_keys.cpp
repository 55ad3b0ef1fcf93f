#include "terrakit/control/map_keys.h"

#include <algorithm>
#include <optional>

#include "terrakit/control/guarded.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_mouse.h"
#include "terrakit/view/master.h"
#include "terrakit/view/mouse_modes.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/tile_set_switch.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

enum Key : unsigned {
    kShiftKey = 16,
    kCtrlKey = 17,
    kEscKey = 27,
    kLeftKey = 37,
    kUpKey = 38,
    kRightKey = 39,
    kDownKey = 40,
    kMainPlusKey = 187,
    kMainMinusKey = 189,
    kOpenBracketKey = 219,
    kCloseBracketKey = 221,
};

constexpr double kImageStep = 0.1;
constexpr int kArrowPanPixels = 25;
constexpr int kArrowPansPerKey = 4;
constexpr int kFineCameraStep = 1, kCameraStep = 10;
// The plain map sets 0 to 7: without one of them active the B key has no map to show.
constexpr int kLastPlainMapSet = 7;

int templateAtFinest(int server) { return templateTileSetId(server, tileServers[static_cast<size_t>(server)].maxZoom); }

bool anyPlainMapActive()
{
    return std::any_of(tileSetCatalog.begin(), tileSetCatalog.begin() + kLastPlainMapSet + 1,
        [](const TileSetInfo& row) { return row.active != 0; });
}

// The custom WMS server bound to a number key at its first level; none while unbound.
std::optional<int> boundWmsSet(int32_t server)
{
    const int last = (kLastCustomWmsTileSet - kFirstCustomWmsTileSet) / 6;
    if (server < 0 || server > last)
        return std::nullopt;
    return kFirstCustomWmsTileSet + 6 * server;
}

// The tile set a letter chooses when Ctrl is not held; none for other keys.
std::optional<int> letterTileSet(unsigned key)
{
    switch (key) {
    case 'T': return templateAtFinest(5);
    case 'B': return anyPlainMapActive() ? std::optional<int>(8) : std::nullopt;
    case 'E':
        if (paintInputs.mouseMode == kDrawMode || paintInputs.mouseMode == kMergeMode)
            return std::nullopt;
        return 38;
    case 'L': return 17;
    case 'I': return templateAtFinest(4);
    case 'Y': return templateAtFinest(1);
    case 'N': return 22;
    case 'C': return kFirstCustomWmsTileSet;
    case 'U': return templateAtFinest(7);
    case '1': return boundWmsSet(interaction.hotkeyWms1);
    case '2': return boundWmsSet(interaction.hotkeyWms2);
    case 'S': return templateAtFinest(0);
    case 'M': return templateAtFinest(2);
    case 'J': return templateAtFinest(6);
    case 'Z': return templateAtFinest(10);
    case 'O': return kComboTileSet;
    default: return std::nullopt;
    }
}

void refreshImage()
{
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
    Paint(1);
}

void fireImageProps()
{
    raise(EventId::updateImageProps, paintInputs.alphaBlendType, paintInputs.alphaBlendValue,
        paintInputs.imageBrightness, paintInputs.imageContrast, paintInputs.imageSharpness,
        paintInputs.imageExtraValue);
}

void stepImageValue(double& value, double step)
{
    value += step;
    refreshImage();
    fireImageProps();
}

// The blend stays within 0 to 1; a step against a bound only reports the value.
void stepBlend(double step)
{
    double& blend = paintInputs.alphaBlendValue;
    blend += step;
    if (blend < 0 || blend > 1)
        blend = std::clamp(blend, 0.0, 1.0);
    else
        refreshImage();
    fireImageProps();
}

// Keys that act with or without Ctrl held; false for any other key.
bool commonKey(unsigned key)
{
    switch (key) {
    case '4':
        if (interaction.extraTileKeys)
            changeTileSet(templateAtFinest(12));
        return true;
    case '6':
        if (interaction.extraTileKeys)
            changeTileSet(templateAtFinest(14));
        return true;
    case 'G': changeTileSet(templateAtFinest(14)); return true;
    case '7': changeTileSet(templateAtFinest(15)); return true;
    case '8': changeTileSet(templateAtFinest(16)); return true;
    case '9':
        changeTileSet(templateAtFinest(17));
        stepImageValue(paintInputs.imageContrast, -kImageStep);
        return true;
    case '0': stepImageValue(paintInputs.imageContrast, kImageStep); return true;
    case kMainPlusKey: stepImageValue(paintInputs.imageBrightness, kImageStep); return true;
    case kMainMinusKey: stepImageValue(paintInputs.imageBrightness, -kImageStep); return true;
    case kOpenBracketKey: stepBlend(-kImageStep); return true;
    case kCloseBracketKey: stepBlend(kImageStep); return true;
    case kLeftKey: interaction.arrowLeftHeld = 1; return true;
    case kUpKey: interaction.arrowUpHeld = 1; return true;
    case kRightKey: interaction.arrowRightHeld = 1; return true;
    case kDownKey: interaction.arrowDownHeld = 1; return true;
    default: return false;
    }
}

void panRepeatedly(int dx, int dy)
{
    for (int i = 0; i < kArrowPansPerKey; ++i)
        panByPixels(dx, dy);
}

// Held arrows move the view after every key that gets this far, so a held arrow keeps
// panning while other keys are typed. Whether the 3-D camera turned.
bool moveByHeldArrows()
{
    const InteractionState& k = interaction;
    const int held = k.arrowLeftHeld + k.arrowUpHeld + k.arrowRightHeld + k.arrowDownHeld;
    if (held == 0 || held > 2)
        return false;
    if (currentViewMode() == ViewMode::View3d) {
        const int step = k.shiftDown ? kFineCameraStep : kCameraStep;
        const int dx = (k.arrowLeftHeld - k.arrowRightHeld) * step;
        const int dy = (k.arrowUpHeld - k.arrowDownHeld) * step;
        rotate3dCamera(dx, dy);
        return true;
    }
    if (currentViewMode() != ViewMode::Map2d)
        return false;
    const int dx = (k.arrowRightHeld - k.arrowLeftHeld) * kArrowPanPixels;
    const int dy = (k.arrowDownHeld - k.arrowUpHeld) * kArrowPanPixels;
    // Two opposite arrows cancel; two across each other pan diagonally.
    if (held == 2 && (dx == 0 || dy == 0))
        return false;
    panRepeatedly(dx, dy);
    return false;
}

// Where the 2-D map stands and at what scale; a key that changes it moves the ground under the
// pointer.
struct MapStand {
    double easting, northing, zoom, latitude, longitude, degreesPerPixel;
    ViewMode mode;
    bool operator==(const MapStand&) const = default;
};

MapStand mapStand()
{
    return {view.UTMposX, view.UTMposY, view.UTMzoom, view.centerLat, view.centerLon, view.zoomDegPerPixel,
        currentViewMode()};
}

void cancel3dBuild()
{
    if (currentViewMode() == ViewMode::Building3d)
        raise(EventId::setViewMode, false);
    if (WorkerEvents* events = workerEvents())
        events->gen3dCancelEvent.set();
}

void enterCtrlPan()
{
    if (view.ctrlDown)
        return;
    if (paintInputs.mouseMode != kPanMode)
        interaction.requestedMouseMode = paintInputs.mouseMode;
    selectMouseMode(kPanMode);
    setMouseCursor(kPanCursor);
    view.ctrlDown = 1;
}

// Whether the 3-D camera turned.
bool keyDownSteps(unsigned key)
{
    switch (key) {
    case '3': toggle3dView(); break;
    case 'R': rebuild3dScene(); break;
    case kEscKey: cancel3dBuild(); break;
    default: break;
    }
    const auto is = [key](int code) { return key == static_cast<unsigned>(code); };
    if (is(interaction.zoomInKey) || is(kNumpadPlusKey)) {
        zoomBySteps(kWheelNotch);
        return false;
    }
    if (is(interaction.zoomOutKey) || is(kNumpadMinusKey)) {
        zoomBySteps(-kWheelNotch);
        return false;
    }
    if (key == kShiftKey)
        interaction.shiftDown = 1;
    if (key == kCtrlKey) {
        enterCtrlPan();
        return false;
    }
    if (view.ctrlDown) {
        // Any other key ends the Ctrl state early; the pan mode stays until Ctrl is released.
        view.ctrlDown = 0;
        commonKey(key);
    } else if (std::optional<int> tileSet = letterTileSet(key)) {
        changeTileSet(*tileSet);
    } else {
        commonKey(key);
    }
    return moveByHeldArrows();
}

void keyUpSteps(unsigned key)
{
    switch (key) {
    case kShiftKey: interaction.shiftDown = 0; break;
    case kCtrlKey:
        view.ctrlDown = 0;
        selectMouseMode(interaction.requestedMouseMode);
        break;
    case kLeftKey: interaction.arrowLeftHeld = 0; break;
    case kUpKey: interaction.arrowUpHeld = 0; break;
    case kRightKey: interaction.arrowRightHeld = 0; break;
    case kDownKey: interaction.arrowDownHeld = 0; break;
    default: break;
    }
}

} // namespace

void mapKeyDown(unsigned key)
{
    const int cursor = view.currentCursor;
    guarded("CTerrakitCtrl::OnKeyDown", 0, [key] {
        const MapStand before = mapStand();
        const bool turned = keyDownSteps(key);
        // A zoom or pan key moves the map under a pointer that stands still; other keys leave the
        // status line as it is.
        if (turned || !(mapStand() == before))
            reportPointerPosition();
        return 0;
    });
    if (!view.ctrlDown)
        setMouseCursor(cursor);
}

void mapKeyUp(unsigned key)
{
    guarded("CTerrakitCtrl::OnKeyUp", 0, [key] {
        keyUpSteps(key);
        return 0;
    });
}

} // namespace terrakit
