#pragma once
// The map control's events by name, and the table that routes each to the one handler a room
// connects for it. The control's main window owns the table; the rooms connect their handlers
// when it loads. An event that reaches no handler is noted in the log the first time it comes.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/com/variant.h"

namespace forms {
class ControlHost;
}

namespace mapwright {

// The control's events, numbered as it raises them.
enum class ControlEvent : com::DISPID {
    updateStatusBar = 1,
    mouseMoved,
    updateLayer,
    updateZoom,
    updateTileSet,
    requestPopup,
    floaterror,
    returnTrackProp,
    ReturnLive,
    requestDLDialog,
    returnLayerProp,
    ReturnProfile,
    returnPicProps,
    requestPicPopup,
    updateScale,
    disableInternet,
    returnTrackPoint,
    geosnapProgress,
    updateImageProps,
    returnWayPoint,
    requestWPDialog,
    updateLayer2,
    returnClimbingStats,
    updateLayerP2,
    returnDLTrack,
    setViewMode,
    exportProfile,
    returnLap,
    returnFindTrailsStatus,
    reportCrash,
    multiPointClicked,
    exportProgress,
    GISDownloadProgress,
    returnGOVSS,
    returnSearchResult,
    returnCalibrationPoint,
    returnMinMax,
    returnMakeNetworkMessage,
    returnClickChoice,
    returnBatchStatus,
    setMainWindowSize,
    returnExportStatus,
    returnRemoveableDrivePath,
    returnSPOTEventString,
    returnSPOTRacerString,
    returnMakeNimboMessage,
    openDLDisableDialog,
    requestLayerPropAtPoint,
    returnTracks,
};
inline constexpr int kControlEventCount = 49;

// The event's name as the control declares it ("updateLayer").
const char* ControlEventName(ControlEvent event);

// An event's arguments in declaration order; a missing one reads as empty or 0.
struct EventArgs {
    com::Variant* args = nullptr;
    unsigned count = 0;
    std::string text(unsigned i) const;
    // The text where the control holds it, valid while the handler runs.
    std::string_view view(unsigned i) const;
    double number(unsigned i) const { return i < count ? com::numericValue(args[i]) : 0; }
    int16_t i2(unsigned i) const { return static_cast<int16_t>(number(i)); }
    int32_t i4(unsigned i) const { return static_cast<int32_t>(number(i)); }
    float r4(unsigned i) const { return static_cast<float>(number(i)); }
    bool flag(unsigned i) const { return number(i) != 0; }
};

using EventHandler = std::function<void(const EventArgs&)>;

class ControlEvents {
public:
    // Connects the handler of an event. One handler per event: a second connection of the same
    // event is a fault of the program and throws std::logic_error naming the event, so that two
    // rooms never silently take one event from each other.
    void on(ControlEvent event, EventHandler handler);
    // Puts a handler in place of the one connected, on purpose: a host (a test) that watches an
    // event the program handles.
    void replace(ControlEvent event, EventHandler handler);
    bool handled(ControlEvent event) const;
    // Routes every event of the control through this table.
    void attach(forms::ControlHost& control);
    // Runs the event's handler (the control's own events come this way too).
    void raise(ControlEvent event, com::Variant* args, unsigned count);

private:
    static size_t slot(ControlEvent event) { return static_cast<size_t>(event) - 1; }
    std::array<EventHandler, kControlEventCount> handlers_;
    std::array<bool, kControlEventCount> noted_{};
};

} // namespace mapwright
