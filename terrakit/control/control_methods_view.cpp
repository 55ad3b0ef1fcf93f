// Member bodies of the view's position and zoom, the mouse and keys, and the playback settings.
#include <cmath>
#include <cstring>

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/cursor_table.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/mouse_modes.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/tile_set_switch.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/view_events.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr uint32_t kPickStartMessageMs = 5000;
constexpr int16_t kPickStartRequest = 2, kPickStartCancel = 0;
constexpr int16_t kRefusedStartView = -1;

} // namespace

int16_t CTerrakitCtrl::m_SetZoom(float zoom) { return static_cast<int16_t>(setViewZoom(zoom)); }

int16_t CTerrakitCtrl::m_setMouseMode(int16_t mode)
{
    interaction.requestedMouseMode = mode;
    return static_cast<int16_t>(selectMouseMode(mode));
}

namespace {

constexpr int32_t kAllSetsTileSet = 36;
constexpr int32_t kReliefTileSetA = 37, kReliefTileSetB = 38;

// A row that jumps to the finest level of its family: the id steps down to the first finest row.
int32_t finestOfFamily(int32_t id)
{
    while (id > 0 && !tileSetCatalog[static_cast<size_t>(id)].finest)
        --id;
    return id;
}

// The cursor shown before the switch comes back, also after a fault in it.
class CursorKept {
public:
    CursorKept() : kept_(view.currentCursor) { setMouseCursor(kWaitCursor); }
    ~CursorKept() { setMouseCursor(kept_); }
    CursorKept(const CursorKept&) = delete;
    CursorKept& operator=(const CursorKept&) = delete;

private:
    int32_t kept_;
};

} // namespace

int16_t CTerrakitCtrl::m_setTileSet(int16_t tileset, int16_t force)
{
    if (!isTileSetId(tileset))
        return 0;
    CursorKept cursor;
    const TileSetInfo& row = tileSetCatalog[static_cast<size_t>(tileset)];
    if (row.jumpToFinest && view.TileSet != kAllSetsTileSet)
        changeTileSet(finestOfFamily(tileset));
    else if ((force && tileset != kReliefTileSetA && tileset != kReliefTileSetB) || tileset == kAllSetsTileSet)
        selectTileSet(tileset);
    else
        changeTileSet(tileset);
    FireUpdateZoom();
    Paint(1);
    return 0;
}

int16_t CTerrakitCtrl::m_setAerialMode(com::Bool useUrban)
{
    {
        EngineGuard lock(sceneLock);
        view.useUrban = useUrban ? 1 : 0;
    }
    toggleAerialKind();
    return 0;
}

int16_t CTerrakitCtrl::m_sizeChanged()
{
    SizeChanged();
    return 0;
}

// "GOTO" marks a position typed in the host's go-to dialog, in the display's coordinates.
int16_t CTerrakitCtrl::m_setMapPos(double posX, double posY, int16_t zone, const char* filename)
{
    if (std::strcmp(filename, "GOTO") == 0) {
        TrackPoint typed{};
        typed.easting = posX;
        typed.northing = posY;
        typed.zone = static_cast<uint8_t>(zone);
        TrackPoint target = displaytowgs84(typed);
        moveMapTo(target.easting, target.northing, target.zone, true, std::string());
    } else {
        moveMapTo(posX, posY, zone, true, filename);
    }
    return 0;
}

int16_t CTerrakitCtrl::m_getUTMPos(double* x, double* y, int16_t* gZone)
{
    EngineGuard lock(sceneLock);
    *x = view.UTMposX;
    *y = view.UTMposY;
    *gZone = static_cast<int16_t>(view.UTMzone);
    return 0;
}

int16_t CTerrakitCtrl::m_setInitZoomAndTile(double zoom, int16_t tileset)
{
    // The zoom is metres per pixel: the next frame divides by it and turns the results into pixel
    // counts, which neither a zero nor an infinity leaves as numbers.
    if (!std::isfinite(zoom) || zoom <= 0)
        return kRefusedStartView;
    EngineGuard lock(sceneLock);
    // Beyond the view's range the frame's grid meets infinities (the largest double) or pixel
    // offsets no integer holds (the smallest): the zoom is held to what the view can show.
    view.UTMzoom = zoomTheViewShows(zoom);
    view.TileSet = tileset;
    selectTileLevel(true);
    return 0;
}

// A limit outside 0 to 1 would hold a zoom against the map tiles beyond the view's range, and an
// amount that is no finite positive number would step the zoom to no number at all: such values
// are ignored.
void CTerrakitCtrl::m_setZoomLimit(double zoomLimit, double zoomAmount)
{
    EngineGuard lock(sceneLock);
    setZoomSettings(zoomLimit, zoomAmount, view.numZoomSteps);
}

void CTerrakitCtrl::m_setNumZoomSteps(int32_t numZSteps)
{
    EngineGuard lock(sceneLock);
    if (numZSteps >= 1 && numZSteps <= 99)
        view.numZoomSteps = numZSteps;
}

int32_t CTerrakitCtrl::m_setMouseWheel(int16_t reverseMouseWheel)
{
    EngineGuard lock(sceneLock);
    view.reverseMouseWheel = reverseMouseWheel > 0 ? 1 : 0;
    return 0;
}

int16_t CTerrakitCtrl::m_setNudgeFactor(int16_t xoffset, int16_t yoffset, int16_t /*active*/, int32_t tileset)
{
    EngineGuard lock(sceneLock);
    view.nudgeX = xoffset;
    view.nudgeY = yoffset;
    view.nudgeTileSet = tileset;
    return 0;
}

// A Ctrl key released outside the control would otherwise leave the map in its temporary pan mode:
// the tool chosen before Ctrl went down comes back, as when Ctrl is let go over the map.
int16_t CTerrakitCtrl::m_resetKeys()
{
    bool ctrlWasDown = false;
    int16_t chosenTool = 0;
    {
        EngineGuard lock(sceneLock);
        ctrlWasDown = view.ctrlDown != 0;
        view.ctrlDown = 0;
        chosenTool = interaction.requestedMouseMode;
    }
    if (ctrlWasDown && paintInputs.mouseMode != chosenTool)
        selectMouseMode(chosenTool);
    return 0;
}

int16_t CTerrakitCtrl::m_setKey(int16_t key, int16_t keycode)
{
    EngineGuard lock(sceneLock);
    (key == 0 ? interaction.zoomInKey : interaction.zoomOutKey) = keycode;
    return 0;
}

void CTerrakitCtrl::m_setAutoFollow(int16_t autoFollow)
{
    EngineGuard lock(sceneLock);
    profileSettings.autoFollow = autoFollow != 0;
}

void CTerrakitCtrl::m_setAutoZoom(int16_t autoZoom)
{
    EngineGuard lock(sceneLock);
    playback.autoZoom = autoZoom != 0;
}

void CTerrakitCtrl::m_setMultiOffset(int16_t multioffset)
{
    EngineGuard lock(sceneLock);
    playback.multiOffset = multioffset != 0;
}

int16_t CTerrakitCtrl::m_setMultiPointClick(int16_t setMultiPoint)
{
    if (setMultiPoint == kPickStartRequest) {
        {
            EngineGuard lock(sceneLock);
            playback.multiPointClickPending = true;
        }
        // The point mode first: its own help text would otherwise cover the request at once.
        selectMouseMode(kPointMode);
        showStatusMessage("Left click on map at location to start multi-playback.", kPickStartMessageMs);
    } else if (setMultiPoint == kPickStartCancel) {
        EngineGuard lock(sceneLock);
        playback.multiPointClickPending = false;
        playback.multiPlayStartSet = false;
    }
    return 0;
}

int16_t CTerrakitCtrl::m_setMultiHUD(int16_t v1, int16_t v2, int16_t v3, int16_t v4, int16_t v5, int16_t v6, int16_t v7,
    int16_t v8, int16_t v9, int16_t v10, int16_t /*v11*/, int16_t /*v12*/)
{
    EngineGuard lock(sceneLock);
    PlaybackState& p = playback;
    p.hudSpeed = v1 != 0;
    p.hudElevation = v2 != 0;
    p.hudHeartRate = v3 != 0;
    p.hudCadence = v4 != 0;
    p.hudPower = v5 != 0;
    p.hudFilename = v6 != 0;
    p.hudDate = v7 != 0;
    p.hudGrade = v8 != 0;
    p.hudManDogDist = v9 != 0;
    p.skipStoppedTime = v10 != 0;
    return 0;
}

} // namespace terrakit
