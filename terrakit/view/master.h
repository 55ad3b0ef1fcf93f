#pragma once
// The map window's repaint entry and the state painting keeps between frames.
//
// Guarded by sceneLock: Paint holds it for the whole 2-D or 3-D frame. Frames are drawn on the UI
// thread once the control's window is there; without it (tests of the rooms below the control),
// on whichever thread asks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/types.h"

#include "terrakit/model/records.h"
#include "terrakit/view/mouse_modes.h"

namespace terrakit {

struct PaintState {
    // Ticks of the 64-bit monotonic clock (milliseconds): never wrap.
    std::atomic<uint64_t> lastPaintTick{0};
    std::atomic<bool> viewComplete{true};
    bool animateNextFrame = false;
    bool sizeChangedPending = false;
    bool suppressPresent = false;
    bool exporting = false;
    bool indexConverting = false;
    std::string progressText;
    gfx::Rect blitSourceRect;
    int32_t tilesNeeded = 0, tilesMissing = 0;
    // The engine runs: set last by the engine start, cleared when the control window goes or the
    // device cannot be restored. Without it Paint draws nothing and the control's window only a
    // placeholder.
    std::atomic<bool> engineReady{false};
    // Frames presented since the device was made.
    int32_t framesPresented = 0;
    // When a posted redraw last painted the 2-D map (the UI thread's).
    uint64_t lastRedrawTick = 0;
};

// What painting reads of the host's settings and the interaction state.
struct PaintInputs {
    int16_t comboTileSet1 = 3, comboTileSet2 = 8;
    // How the two sets of the blended map are combined.
    int16_t alphaBlendType = 0;
    double alphaBlendValue = 0.5;
    bool showRelief = false, reliefSkipWhileMoving = false;
    int32_t reliefDetail = 2;
    float reliefAngle = 5.497787f; // light direction, radians (315 degrees)
    int16_t reliefAlpha = 100;     // grey level of the ambient light
    double reliefExaggeration = 1.0;
    bool boxDragging = false, leftDragging = false;
    gfx::Rect dragRect;
    int16_t mouseMode = kPanMode;
    const TrackPoint* profileMarkerPoint = nullptr;
    bool logoStamp = false;
    bool exportBlendEnabled = false;
    // Settings of the blended-map dialog, 1 meaning unchanged; the host hears them back with
    // the blend kind, the sharpness and the extra value.
    double imageBrightness = 1, imageContrast = 1;
    double imageSharpness = 0, imageExtraValue = 0;
    bool livePositionActive = false;
    // The fading status message.
    std::string statusText;
    uint64_t statusShownTick = 0;
    uint64_t statusDuration = 0;
    double pickedTrackPhase = 0;
    double textureRatio = 1;
};

extern PaintState paintState;
extern PaintInputs paintInputs;

// Every field of both at its start value.
void resetPaintState();

inline bool exporting() { return paintState.exporting; }

// Draws one frame. With stampTick set the tiles are composed again and the paint time recorded.
// While the control's window lives, a frame asked for off the UI thread is drawn there instead:
// the request is posted (WM_WORKERPAINT), and requests that arrive before it is handled become
// one frame, stamped when any of them was.
int32_t Paint(uint8_t stampTick);
// Set by the control while its window can take the requests.
void setFramesOnUiThreadOnly(bool onUiThreadOnly);
// The control's handler of WM_WORKERPAINT: draws the frame the workers asked for.
void paintAskedFrame();
// The host's 100 ms timer: repaints for arrived tiles (at most every 200 ms), a fading status
// message and the picked-track marker.
void pollRedraw();
// Moves the view: to a position, or (with a layer path) fits it to that layer.
int16_t moveMapTo(double easting, double northing, int zone, bool select, const std::string& layerPath);

// The clock painting and polling read; tests put a fake one in (null: the monotonic clock).
uint64_t currentTick();
void setTickSource(std::function<uint64_t()> source);

} // namespace terrakit
