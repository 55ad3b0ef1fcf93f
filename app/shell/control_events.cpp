/*
 * Dispatches numbered control events to handlers kept in an array, one slot per event. attach
 * gives the control a callback for each number, and each callback ends in raise, which looks the
 * handler up at that moment; handlers may therefore be connected before or after attaching. Event
 * numbers start at 1 and slots at 0, so the known test has to come before an array access.
 */
#include "app/shell/control_events.h"

#include <QtGlobal>
#include <stdexcept>

#include "platform/forms/control_host.h"

namespace mapwright {
namespace {

// Must keep the order of the ControlEvent enumeration, because the name is found by number:
// updateLayer is 3 and reads index 2. A new event needs an entry in both places and a higher
// kControlEventCount.
constexpr const char* kEventNames[kControlEventCount] = {"updateStatusBar", "mouseMoved", "updateLayer", "updateZoom",
    "updateTileSet", "requestPopup", "floaterror", "returnTrackProp", "ReturnLive", "requestDLDialog",
    "returnLayerProp", "ReturnProfile", "returnPicProps", "requestPicPopup", "updateScale", "disableInternet",
    "returnTrackPoint", "geosnapProgress", "updateImageProps", "returnWayPoint", "requestWPDialog", "updateLayer2",
    "returnClimbingStats", "updateLayerP2", "returnDLTrack", "setViewMode", "exportProfile", "returnLap",
    "returnFindTrailsStatus", "reportCrash", "multiPointClicked", "exportProgress", "GISDownloadProgress",
    "returnGOVSS", "returnSearchResult", "returnCalibrationPoint", "returnMinMax", "returnMakeNetworkMessage",
    "returnClickChoice", "returnBatchStatus", "setMainWindowSize", "returnExportStatus", "returnRemoveableDrivePath",
    "returnSPOTEventString", "returnSPOTRacerString", "returnMakeNimboMessage", "openDLDisableDialog",
    "requestLayerPropAtPoint", "returnTracks"};

bool known(ControlEvent event)
{
    const auto id = static_cast<com::DISPID>(event);
    return id >= 1 && id <= kControlEventCount;
}

} // namespace

const char* ControlEventName(ControlEvent event)
{
    return known(event) ? kEventNames[static_cast<size_t>(event) - 1] : "unknown";
}

std::string EventArgs::text(unsigned i) const { return std::string(view(i)); }

std::string_view EventArgs::view(unsigned i) const
{
    return i < count ? com::variantText(args[i]) : std::string_view();
}

void ControlEvents::on(ControlEvent event, EventHandler handler)
{
    // An event number outside 1 to 49 counts as not handled, and replace then drops it, so
    // connecting one has no effect and raises no error.
    if (handled(event))
        throw std::logic_error(std::string("the control's event ") + ControlEventName(event) + " is connected twice");
    replace(event, std::move(handler));
}

void ControlEvents::replace(ControlEvent event, EventHandler handler)
{
    // An empty handler disconnects the event: handled answers false again and raise goes back to
    // noting it.
    if (known(event))
        handlers_[slot(event)] = std::move(handler);
}

bool ControlEvents::handled(ControlEvent event) const { return known(event) && handlers_[slot(event)] != nullptr; }

void ControlEvents::attach(forms::ControlHost& control)
{
    for (int id = 1; id <= kControlEventCount; ++id) {
        const auto event = static_cast<ControlEvent>(id);
        // The callback keeps a pointer to this table, so the table must stay at its address for as
        // long as the control can raise events.
        control.OnEvent(id, [this, event](com::Variant* args, unsigned count) { raise(event, args, count); });
    }
}

void ControlEvents::raise(ControlEvent event, com::Variant* args, unsigned count)
{
    if (!known(event))
        return;
    if (const EventHandler& handler = handlers_[slot(event)]) {
        handler(EventArgs{args, count});
        return;
    }
    // A window that handles it arrives with a later room; until then the event is only noted.
    if (!noted_[slot(event)]) {
        // Marked per event, so one that comes often, such as mouseMoved, does not flood the log.
        noted_[slot(event)] = true;
        qInfo("Mapwright: the control's event %s has no window to take it yet", ControlEventName(event));
    }
}

} // namespace mapwright
