#include "terrakit/control/map_keys.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/port/taken_keys.h"
#include "platform/port/tile_servers.h"

#include "terrakit/control/guarded.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/tiles/custom_wms.h"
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

// A letter or digit the map answers for itself, which no tile server may take (taken_keys.h).
consteval unsigned ownKey(char key) { return port::TakenKey(key, port::KeyTaker::Map); }

constexpr double kImageStep = 0.1;
constexpr int kArrowPanPixels = 25;
constexpr int kArrowPansPerKey = 4;
constexpr int kFineCameraStep = 1, kCameraStep = 10;
// The plain map sets 0 to 7: without one of them active the B key has no map to show.
constexpr int kLastPlainMapSet = 7;

int templateAtFinest(int server) { return templateTileSetId(server, tileServers[static_cast<size_t>(server)].maxZoom); }

// Whether a server row answers the key: its own key (a letter only while Ctrl is not held, unless
// the row says otherwise), or its extra tile key while those are switched on.
bool serverAnswers(const port::TileServerRow& row, unsigned key, bool ctrlHeld)
{
    if (row.mapKey != 0 && key == static_cast<unsigned char>(row.mapKey) && (row.keyWithCtrl || !ctrlHeld))
        return true;
    return row.extraTileKey != 0 && key == static_cast<unsigned char>(row.extraTileKey) && interaction.extraTileKeys;
}

// No key brings up two servers' sets.
constexpr bool serverKeysDiffer()
{
    std::array<int, 256> uses{};
    for (const port::TileServerRow& row : port::kTileServerRows)
        for (char key : {row.mapKey, row.extraTileKey})
            if (key != 0 && ++uses[static_cast<unsigned char>(key)] > 1)
                return false;
    return true;
}
static_assert(serverKeysDiffer(), "two tile servers' rows name one map key");

// The server whose set the key brings up; none for a key no server row answers.
std::optional<int> serverOfKey(unsigned key, bool ctrlHeld)
{
    for (int server = 0; server < port::kTileServerRowCount; ++server)
        if (serverAnswers(port::kTileServerRows[server], key, ctrlHeld))
            return server;
    return std::nullopt;
}

bool anyPlainMapActive()
{
    return std::any_of(tileSetCatalog.begin(), tileSetCatalog.begin() + kLastPlainMapSet + 1,
        [](const TileSetInfo& row) { return row.active != 0; });
}

// The custom WMS server bound to a number key at its first level; none while unbound, and none for
// an entry the host has emptied (a server the user removed), whose tiles nobody could fetch.
std::optional<int> boundWmsSet(int32_t server)
{
    const int last = (kLastCustomWmsTileSet - kFirstCustomWmsTileSet) / 6;
    if (server < 0 || server > last)
        return std::nullopt;
    if (server < kMaxCustomWms && customWms[static_cast<size_t>(server)].customWmsServer.empty())
        return std::nullopt;
    return kFirstCustomWmsTileSet + 6 * server;
}

// The built-in tile set a letter chooses when Ctrl is not held; none for other keys.
std::optional<int> letterTileSet(unsigned key)
{
    switch (key) {
    case ownKey('B'): return anyPlainMapActive() ? std::optional<int>(8) : std::nullopt;
    case ownKey('E'):
        if (paintInputs.mouseMode == kDrawMode || paintInputs.mouseMode == kMergeMode)
            return std::nullopt;
        return 38;
    case ownKey('L'): return 17;
    case ownKey('N'): return 22;
    case ownKey('C'): return kFirstCustomWmsTileSet;
    case ownKey('1'): return boundWmsSet(interaction.hotkeyWms1);
    case ownKey('2'): return boundWmsSet(interaction.hotkeyWms2);
    case ownKey('O'): return kComboTileSet;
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

// The tile set a key brings up: a server's whose row answers it, else a built-in set's letter
// while Ctrl is not held.
std::optional<int> keyTileSet(unsigned key, bool ctrlHeld)
{
    if (const std::optional<int> server = serverOfKey(key, ctrlHeld))
        return templateAtFinest(*server);
    return ctrlHeld ? std::nullopt : letterTileSet(key);
}

// Keys that act with or without Ctrl held, after the tile set a key brings up: the image's
// brightness, contrast and blend, and the arrows. "9", which brings up a server's set, also
// lowers the contrast.
void imageAndArrowKey(unsigned key)
{
    switch (key) {
    case ownKey('9'): stepImageValue(paintInputs.imageContrast, -kImageStep); break;
    case ownKey('0'): stepImageValue(paintInputs.imageContrast, kImageStep); break;
    case kMainPlusKey: stepImageValue(paintInputs.imageBrightness, kImageStep); break;
    case kMainMinusKey: stepImageValue(paintInputs.imageBrightness, -kImageStep); break;
    case kOpenBracketKey: stepBlend(-kImageStep); break;
    case kCloseBracketKey: stepBlend(kImageStep); break;
    case kLeftKey: interaction.arrowLeftHeld = 1; break;
    case kUpKey: interaction.arrowUpHeld = 1; break;
    case kRightKey: interaction.arrowRightHeld = 1; break;
    case kDownKey: interaction.arrowDownHeld = 1; break;
    default: break;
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
    case ownKey('3'): toggle3dView(); break;
    case ownKey('R'): rebuild3dScene(); break;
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
    const bool ctrlHeld = view.ctrlDown != 0;
    // Any other key ends the Ctrl state early; the pan mode stays until Ctrl is released.
    view.ctrlDown = 0;
    if (const std::optional<int> tileSet = keyTileSet(key, ctrlHeld))
        changeTileSet(*tileSet);
    imageAndArrowKey(key);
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
