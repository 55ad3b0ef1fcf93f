#pragma once
// Events the engine raises to its host. On the UI thread an event fires at once, inside the call
// that caused it; on any other thread a copy is posted to the control window and fired from
// there, in the order the thread raised it.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/win/messages.h"

namespace terrakit {

// Dispatch identifiers of the control's events (row numbers of the event map).
enum class EventId : int32_t {
    updateStatusBar = 1,
    mouseMoved = 2,
    updateLayer = 3,
    updateZoom = 4,
    updateTileSet = 5,
    requestPopup = 6,
    floaterror = 7,
    returnTrackProp = 8,
    ReturnLive = 9,
    requestDLDialog = 10,
    returnLayerProp = 11,
    ReturnProfile = 12,
    returnPicProps = 13,
    requestPicPopup = 14,
    updateScale = 15,
    disableInternet = 16,
    returnTrackPoint = 17,
    geosnapProgress = 18,
    updateImageProps = 19,
    returnWayPoint = 20,
    requestWPDialog = 21,
    updateLayer2 = 22,
    returnClimbingStats = 23,
    updateLayerP2 = 24,
    returnDLTrack = 25,
    setViewMode = 26,
    exportProfile = 27,
    returnLap = 28,
    returnFindTrailsStatus = 29,
    reportCrash = 30,
    multiPointClicked = 31,
    exportProgress = 32,
    GISDownloadProgress = 33,
    returnGOVSS = 34,
    returnSearchResult = 35,
    returnCalibrationPoint = 36,
    returnMinMax = 37,
    returnMakeNetworkMessage = 38,
    returnClickChoice = 39,
    returnBatchStatus = 40,
    setMainWindowSize = 41,
    returnExportStatus = 42,
    returnRemoveableDrivePath = 43,
    returnSPOTEventString = 44,
    returnSPOTRacerString = 45,
    returnMakeNimboMessage = 46,
    openDLDisableDialog = 47,
    requestLayerPropAtPoint = 48,
    returnTracks = 49,
};

inline constexpr int kEventCount = 49;

// One argument of an event, in the kind the event map gives it: I2, I4, R4, R8, BOOL, BSTR.
using EventArg = std::variant<int16_t, int32_t, float, double, bool, std::string>;

struct EngineEvent {
    EventId id;
    std::vector<EventArg> args;
};

// Where fired events go: the control shell installs its sink when its window is created.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void fire(const EngineEvent& event) = 0;
    // The arguments where the raiser holds them, valid for the call only. A sink that can deliver
    // them as they lie overrides it; by default they are copied into a record of the event.
    virtual void fireInPlace(EventId id, std::span<const EventArg> args)
    {
        fire(EngineEvent{id, std::vector<EventArg>(args.begin(), args.end())});
    }
};

// The application message that carries an event raised off the UI thread; lParam owns an
// EngineEvent allocated with new. None of the other messages of the control window use it.
inline constexpr win::UINT WM_WORKEREVENT = 0x806D;

// The control's window (theControl's window) and the sink its events reach. Both are set by the
// control shell; tests set them directly.
void setControlWindow(win::HWND window);
win::HWND controlWindow();
void setEventSink(EventSink* sink);

// Fires on the UI thread, posts from any other. An event raised with no sink installed (or, off
// the UI thread, no control window) is dropped.
void raiseEvent(EngineEvent event);
// The same, for arguments the caller keeps: on the UI thread they reach the sink where they lie,
// so a stream of events (one a track point) refills one array and copies nothing an event; any
// other thread posts a copy.
void raiseEvent(EventId id, std::span<const EventArg> args);

// The control window's handler of WM_WORKEREVENT: fires the recorded event and frees the record.
void handleWorkerEvent(win::LPARAM lParam);
// Frees the record of a WM_WORKEREVENT that will never be handled (the window went first).
void discardWorkerEvent(win::LPARAM lParam);

// Convenience: the arguments on the stack, raised as they lie (raiseEvent with a span).
template <typename... Args>
void raise(EventId id, Args&&... args)
{
    const std::array<EventArg, sizeof...(Args)> values{EventArg(std::forward<Args>(args))...};
    raiseEvent(id, std::span<const EventArg>(values));
}

} // namespace terrakit
