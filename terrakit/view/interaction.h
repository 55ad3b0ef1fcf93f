#pragma once
// What the mouse and keyboard interaction on the map keeps between messages, and the small
// services every handler uses: a window pixel as a map point and the drag box.
//
// UI thread only: the control's message handlers and the automation methods. The mode itself
// (paintInputs.mouseMode) and the drag box live with the paint inputs, which the painter reads.
#include <cstdint>

#include "terrakit/model/records.h"

namespace terrakit {

// Windows virtual-key codes of the keys the map answers by default.
inline constexpr int16_t kNumpadPlusKey = 107;
inline constexpr int16_t kNumpadMinusKey = 109;

struct InteractionState {
    // The mode the host last chose; it returns when Ctrl is released.
    int16_t requestedMouseMode = 1;
    int32_t pressPointX = 0, pressPointY = 0;
    double pressCenterLat = 0, pressCenterLon = 0;
    double pressUTMposX = 0, pressUTMposY = 0;
    uint8_t rightDragging = 0;
    int32_t dragOffsetX = 0, dragOffsetY = 0;
    // -99, -99: no drag of the 3-D camera under way.
    int32_t cameraDragX = -99, cameraDragY = -99;
    int32_t drawMoveCounter = 0;
    // Where the pointer last moved over the map; -1, -1 before it ever did.
    int32_t pointerX = -1, pointerY = -1;

    // Keys. Ctrl held is view.ctrlDown (the wheel reads it too).
    uint8_t shiftDown = 0;
    uint8_t arrowLeftHeld = 0, arrowUpHeld = 0, arrowRightHeld = 0, arrowDownHeld = 0;
    int16_t zoomInKey = kNumpadPlusKey, zoomOutKey = kNumpadMinusKey;
    // Custom WMS servers bound to the keys 1 and 2; -1 unbound.
    int32_t hotkeyWms1 = -1, hotkeyWms2 = -1;
    // The keys 4 and 6 choose template servers (a debug command turns them on).
    uint8_t extraTileKeys = 0;
};

extern InteractionState interaction;

// Every field at its start value; the mode back to pan.
void resetInteraction();

// The map point under window pixel (x, y) of the 2-D view, on WGS-84: position, latitude and
// longitude, with elevation -1, time -1, heart rate and cadence 255 and power -1; the other
// fields keep what out held. Returns out.
TrackPoint& screenToPoint(TrackPoint& out, int x, int y);
// A map position read off the screen carries no recorded values: elevation -1, time -1, heart
// rate and cadence 255, power -1.
void clearRecordedValues(TrackPoint& point);
// screenToPoint with the easting and northing fields overwritten by longitude and latitude.
TrackPoint& screenToGeoPoint(TrackPoint& out, int x, int y);

// The box from the last press to (x, y), normalised, is dragged and repainted.
void updateDragRect(int x, int y);
void clearDragRect();
// Clears the selected flag of every layer and every track; the point selection stays.
void clearSelection();
// Every layer an edit touched (selected flag) is flagged modified and refreshed; answers the
// number of layers.
int refreshEditedLayers();

} // namespace terrakit
