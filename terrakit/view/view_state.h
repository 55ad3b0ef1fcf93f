#pragma once
// The 2-D view: centre, zoom and current tile set, the level bookkeeping, and the view grid
// that tells the tile pass and screen mapping where the tiles of the current set fall.
//
// Guarded by sceneLock wherever a frame may be drawing; navigation runs on the UI thread and,
// for moveMapTo and level selection, on the manager, GPS and replay threads.
#include <atomic>
#include <cstdint>
#include <string>

#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_grid.h"

namespace terrakit {

// What the map window shows. The values are the host's: zoomBySteps answers them.
enum class ViewMode : int32_t {
    Map2d = 0,
    // The 3-D model is being built: no frame is drawn until it is there.
    Building3d = 1,
    View3d = 2,
    // The 3-D build failed or was cancelled: the next frame goes back to the 2-D map.
    Build3dFailed = 3,
};

// The mode is read without a lock on the UI thread, by the painter and by the 3-D model thread,
// which also sets it; each read and write is whole. What depends on the mode staying as read
// runs under sceneLock.
class ViewModeCell {
public:
    ViewModeCell(ViewMode mode = ViewMode::Map2d) : value_(mode) { }
    ViewModeCell(const ViewModeCell& other) : value_(other.value_.load()) { }
    ViewModeCell& operator=(const ViewModeCell& other)
    {
        value_ = other.value_.load();
        return *this;
    }
    ViewModeCell& operator=(ViewMode mode)
    {
        value_ = mode;
        return *this;
    }
    operator ViewMode() const { return value_.load(); }

private:
    std::atomic<ViewMode> value_;
};

struct ViewState {
    double UTMposX = 494714.44;
    double UTMposY = 3560850.84;
    int UTMzone = 12;
    double UTMzoom = 1.0; // metres per screen pixel
    int16_t TileSet = 3;
    double centerLat = 0, centerLon = 0;
    double zoomDegPerPixel = 6.0 / 668599.654169655;
    double zoomRatio = 1.0; // native pixel size / view pixel size
    uint8_t geographicTiles = 0;
    uint8_t templateTiles = 0;
    double zoomLimit = 0.5;   // setting, 0 to 1
    double zoomAmount = 0.5;  // setting: zoom factor increment per notch
    int32_t numZoomSteps = 3; // setting, 1-99: animated sub-steps per notch
    uint8_t reverseMouseWheel = 0;
    uint8_t ctrlDown = 0;
    uint8_t viewMoving = 0;
    int32_t wheelAccumulator = 0;
    uint8_t useUrban = 0;
    int32_t nudgeTileSet = -1, nudgeX = 0, nudgeY = 0;
    uint8_t showAttribution = 0;
    std::string attributionText, attributionLink;
    // Pixels of the credit line as last drawn: a click within them opens the link.
    int32_t attributionTextWidth = 0;
    int32_t currentCursor = 0;
    ViewModeCell viewMode = ViewMode::Map2d;
    // The drawing area's size in pixels (the window, or the export during an export).
    int32_t width = 0, height = 0;
};

struct ViewGrid {
    int32_t tileScreenSize = 200;
    double viewMetersPerPixel = 1;
    double viewDegPerPixel = 0;
    double viewLeftX = 0, viewTopY = 0;
    double viewLeftLon = 0, viewTopLat = 0;
    double firstTileCol = 0, firstTileRow = 0;       // UTM grid
    double firstTileColDeg = 0, firstTileRowDeg = 0; // degree grid
    int32_t tilePixelOffsetX = 0, tilePixelOffsetY = 0;
};

extern ViewState view;

// The view's mode as it is now.
ViewMode currentViewMode();
extern ViewGrid viewGrid;

// Every field at its start value.
void resetViewState();

// The host's zoom settings: zoomLimit 0 to 1, numZoomSteps 1 to 99; values outside are ignored.
void setZoomSettings(double zoomLimit, double zoomAmount, int32_t numZoomSteps);

// The catalogue row of the current tile set; an id outside the table reads as the no-map row.
TileSetInfo& currentTileSetRow();

void clampLatLon(double& lat, double& lon);

void updateZoomRatio();
int nextFinerLevel();
int nextCoarserLevel();
void selectTileLevel(bool fireEvent);

} // namespace terrakit
