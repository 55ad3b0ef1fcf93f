// The right button on the map: cancelling moves, zooming out, ending a drawing, the popup
// requests and the click-choice list.
#include <algorithm>

#include "platform/port/numbers.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/track_number.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_edits.h"
#include "terrakit/view/map_mouse.h"
#include "terrakit/view/master.h"
#include "terrakit/view/mouse_steps.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_events.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

// The count says how many entries are live, since the vector is not shrunk between lists. Choices
// hold a path, a name and indexes instead of pointers, so applyClickChoice can check them against
// the layers as they are when the user picks.
ClickChoices clickChoices;

namespace {

constexpr uint32_t kDrawEndMs = 4000;
constexpr double kCtrlZoomOutAmount = 0.05;
constexpr int kChoicePixels = 20;
enum PopupMenu : int16_t { kTrackMenu = 1, kWaypointMenu = 2, kMergeToolMenu = 3, kDrawMenu = 4, kBatchBoxMenu = 6 };

// For menus that belong to a mode and not to an object: the path and text are empty and both
// numbers are -1, where applyClickChoice sends a layer path, a text, an object index and a count.
void requestPlainPopup(int16_t menu)
{
    raise(EventId::requestPopup, menu, std::string(), std::string(), int32_t{-1}, int32_t{-1});
}

// Puts the saved copies back through the selected pointers, for a move that is called off. The
// shortest of the three lengths sets the count, so 3 selected points with 2 saved copies restore
// 2, and a negative numSelected restores none. The caller holds sceneLock.
void restoreSavedPoints()
{
    const size_t count = std::min({static_cast<size_t>(std::max(selection.numSelected, 0)),
        selection.selectedPoints.size(), edits.savedPoints.size()});
    for (size_t i = 0; i < count; ++i)
        if (selection.selectedPoints[i])
            *selection.selectedPoints[i] = edits.savedPoints[i];
}

// Spreads one zoom over several painted steps. Each step multiplies, so an amount of 0.2 in 4
// steps gives 1.05 four times, about 1.216 in all, before zoomTheViewShows adjusts the values. The
// step count is held to at least 1 because the amount is divided by it.
void zoomOutOneStep()
{
    const int steps = std::max(1, view.numZoomSteps);
    const double amount = view.ctrlDown ? kCtrlZoomOutAmount : view.zoomAmount;
    for (int i = 0; i < steps; ++i) {
        {
            // Zoom and tile level change under one lock, so another holder of it never finds the
            // new zoom with the old level. The lock is let go before Paint.
            EngineGuard lock(sceneLock);
            view.UTMzoom = zoomTheViewShows(view.UTMzoom * (1 + amount / steps));
            selectTileLevel(true);
        }
        Paint(1);
    }
    // Listeners hear of the zoom once, after the last step, and not for each step in between.
    FireUpdateZoom();
    raise(EventId::updateTileSet, static_cast<int32_t>(view.TileSet));
    Paint(1);
}

// Does nothing unless exactly one track is picked. The length in the message is measured after
// growWorkTrack has run, so it describes the list as that call leaves it.
void endDrawing()
{
    if (workingTracks.numPickedTracks != 1)
        return;
    edits.skipRubberBand = true;
    growWorkTrack(false);
    const std::string text = port::cformat(
        "Track distance = %s, right click to save.", printDistance(computeTrackLength(workTrack.list)).c_str());
    tellStatus(text, kDrawEndMs);
    Paint(0);
    requestPlainPopup(kDrawMenu);
}

// Returns the slot just past the live choices, growing the vector when needed: with 3 choices it
// is entries[3]. The slot does not count until the caller raises numClickChoices, and until then a
// further call gives the same slot again. The reference must not be kept across a call that may
// grow the vector.
ClickChoice& pendingChoice()
{
    if (clickChoices.entries.size() <= static_cast<size_t>(clickChoices.numClickChoices))
        clickChoices.entries.resize(static_cast<size_t>(clickChoices.numClickChoices) + 1);
    return clickChoices.entries[static_cast<size_t>(clickChoices.numClickChoices)];
}

// The rectangle is ordered left, top, right, bottom, and its edges count as inside.
bool insideRect(const Waypoint& w, int x, int y)
{
    return x >= w.screenRect[0] && x <= w.screenRect[2] && y >= w.screenRect[1] && y <= w.screenRect[3];
}

// Goes through the enabled layers once for two results: the list of objects within kChoicePixels
// of the click, and the single nearest object, which becomes the selection. What happens next
// depends on the list: one choice may be applied at once, none just repaints, and several go to
// the host to choose from.
void buildChoiceList(int x, int y)
{
    interaction.rightDragging = 0;
    TrackPoint p{};
    screenToPoint(p, x, y);
    // Starts at infinity so that the first candidate wins. Waypoint distances enter it multiplied
    // by kWaypointPickWeight, track distances as they are.
    double best = std::numeric_limits<double>::infinity();
    clearSelection();
    {
        EngineGuard lock(sceneLock);
        selection.numSelected = 0;
    }
    computeViewLatLonBounds();
    selectMouseMode(paintInputs.mouseMode);
    clickChoices.numClickChoices = 0;
    const double perPixel = view.zoomDegPerPixel;
    for (size_t l = 0; l < layers.size(); ++l) {
        const Layer& layer = layers[l];
        if (!layer.enabled)
            continue;
        const auto layerIndex = static_cast<int32_t>(l);
        for (size_t w = 0; overlaySettings.showWaypoints && w < layer.waypoints.size(); ++w) {
            const Waypoint& waypoint = layer.waypoints[w];
            if (waypoint.position.isDeleted())
                continue;
            // While photos are shown, a click inside a waypoint's screen rectangle counts as
            // distance 0, however far the click is from the waypoint's position.
            const double d = downloadState().showPhotos && insideRect(waypoint, x, y)
                ? 0
                : kWaypointPickWeight * mapDistance(waypoint.position, p.lat, p.lon);
            // The weight is divided out again, so the limit is in real pixels: a distance of
            // 0.0005 at 0.0001 per pixel is 5 pixels and passes. Once the list is full, further
            // objects are left off it but can still become the nearest.
            if (d / kWaypointPickWeight / perPixel < kChoicePixels && clickChoices.numClickChoices < kMaxClickChoices) {
                ClickChoice& choice = pendingChoice();
                choice = {layer.fileName, layer.path, waypoint.name.str(),
                    port::cformat("Waypoint - %s from \"%s\"", waypoint.name.c_str(), layer.fileName.c_str()),
                    layerIndex, waypoint.isPhoto() ? kPhotoChoice : kWaypointChoice, static_cast<int32_t>(w), -1};
                ++clickChoices.numClickChoices;
            }
            // Strictly less, so of two equally near objects the earlier one stays selected. The
            // pixel limit plays no part here.
            if (d < best) {
                best = d;
                selection.selectedPointIndex = -1;
                // For a waypoint this field holds the waypoint's index, and the point index of -1
                // goes with it.
                selection.selectedTrackIndex = static_cast<int32_t>(w);
                selection.selectedLayerIndex = layerIndex;
                selection.selectionKind = kWaypointSelection;
            }
        }
        for (size_t t = 0; overlaySettings.showTracks && t < layer.tracks.size(); ++t) {
            const Track& track = layer.tracks[t];
            if (!trackInView(track))
                continue;
            bool filled = false;
            const std::vector<TrackPoint>& points = track.list.points;
            // Written as i + 1 < size because size - 1 would wrap round on an empty track. A track
            // with a single point has no segment and cannot be picked.
            for (size_t i = 0; i + 1 < points.size(); ++i) {
                if (points[i].isDeleted())
                    continue;
                const double d = segmentDistance(points[i], points[i + 1], p.lat, p.lon);
                // Each near segment of the track overwrites the same pending slot, so a track is
                // listed once however many of its segments are near. The index kept is that of the
                // last near segment, not the nearest.
                if (d / perPixel < kChoicePixels && clickChoices.numClickChoices < kMaxClickChoices) {
                    ClickChoice& choice = pendingChoice();
                    choice = {layer.fileName, layer.path, track.name, std::string(), layerIndex, kTrackChoice,
                        static_cast<int32_t>(t), static_cast<int32_t>(i)};
                    filled = true;
                }
                if (d < best) {
                    best = d;
                    selection.selectedLayerIndex = layerIndex;
                    selection.selectedTrackIndex = static_cast<int32_t>(t);
                    selection.selectedPointIndex = static_cast<int32_t>(i);
                    selection.selectionKind = kTrackPointSelection;
                }
            }
            // The text is made once the segments are done, and raising the count here is what
            // turns the pending slot into a live choice.
            if (filled) {
                ClickChoice& choice = pendingChoice();
                const int number = trackNumber(t);
                choice.text = track.name.empty()
                    ? port::cformat("Track #%d from \"%s\"", number, layer.fileName.c_str())
                    : port::cformat("Track %s (#%d) from \"%s\"", track.name.c_str(), number, layer.fileName.c_str());
                ++clickChoices.numClickChoices;
            }
        }
    }
    // Takes the weight back out, so that a waypoint's distance and a track's are measured alike
    // against the tolerance below.
    const bool waypointKind =
        selection.selectionKind == kWaypointSelection || selection.selectionKind == kPhotoSelection;
    const double weighed = waypointKind ? best / kWaypointPickWeight : best;
    // A lone choice needs no list. It must still pass pickTolerance, a separate test from the
    // pixel limit that put it on the list.
    if (clickChoices.numClickChoices == 1) {
        if (weighed < pickTolerance(kSegmentPickFactor))
            applyClickChoice(0);
        else
            Paint(0);
    } else if (clickChoices.numClickChoices == 0) {
        Paint(0);
    } else {
        // Sends each text with its index, the number applyClickChoice expects back. The empty text
        // with -1 marks the end of the list.
        for (int16_t i = 0; i < clickChoices.numClickChoices; ++i)
            raise(EventId::returnClickChoice, clickChoices.entries[static_cast<size_t>(i)].text, i);
        raise(EventId::returnClickChoice, std::string(), int16_t{-1});
    }
}

} // namespace

ClickChoice copyClickChoice(const ClickChoice& entry) { return entry; }

// Carries out one choice from the list: marks the track or selects the waypoint, then asks for its
// popup. Returns 0 when done and -1 when the choice no longer fits. The layer is looked up again
// by path and the object's name compared, because the layers may have changed since the list was
// built: if another track now stands at index 2, the names differ and nothing is selected.
int applyClickChoice(int16_t index)
{
    if (index < 0 || index >= clickChoices.numClickChoices || static_cast<size_t>(index) >= clickChoices.entries.size())
        return -1;
    // Works on a copy, so the text and index used after Paint do not depend on the list staying as
    // it is.
    const ClickChoice choice = copyClickChoice(clickChoices.entries[static_cast<size_t>(index)]);
    const int layerIndex = findLayerByPath(choice.filePath.c_str());
    if (layerIndex < 0)
        return -1;
    Layer& layer = layers[static_cast<size_t>(layerIndex)];
    if (choice.kind == kTrackChoice) {
        if (choice.objectIndex < 0 || choice.objectIndex >= layer.numTracks())
            return -1;
        Track& track = layer.tracks[static_cast<size_t>(choice.objectIndex)];
        if (track.name != choice.objectName)
            return -1;
        track.list.selected = 1;
        Paint(0);
        // Counts the points not marked deleted, which the popup request carries as its last
        // number.
        const auto live = static_cast<int32_t>(std::count_if(
            track.list.points.begin(), track.list.points.end(), [](const TrackPoint& p) { return !p.isDeleted(); }));
        raise(EventId::requestPopup, int16_t{kTrackMenu}, layer.path, choice.text, choice.objectIndex, live);
        return 0;
    }
    if (choice.objectIndex < 0 || choice.objectIndex >= layer.numWaypoints())
        return -1;
    Waypoint& waypoint = layer.waypoints[static_cast<size_t>(choice.objectIndex)];
    if (waypoint.name.view() != choice.objectName || waypoint.position.isDeleted())
        return -1;
    if (selection.selectedPoints.empty())
        selection.selectedPoints.resize(1);
    // Points into the layer's waypoint vector, so the pointer holds only until that vector is
    // resized or moved.
    selection.selectedPoints[0] = &waypoint.position;
    layer.selected = 1;
    selection.numSelected = 1;
    saveSelectedPoints();
    if (waypoint.isPhoto()) {
        selection.selectionKind = kPhotoSelection;
        selection.hoverWaypoint = &waypoint;
    }
    Paint(0);
    raise(EventId::requestPopup, int16_t{kWaypointMenu}, layer.path, choice.text, choice.objectIndex, int32_t{0});
    return 0;
}

// Acts in three stages: 3-D views are dealt with and left early, then a left drag or an old
// selection is cancelled, then the mouse mode picks its own action.
void handleRightPress(int x, int y)
{
    if (HostServices* host = hostServices())
        host->setFocus();
    if (currentViewMode() == ViewMode::Building3d ||
        (currentViewMode() == ViewMode::View3d && paintInputs.leftDragging))
        return;
    // Set for each press that gets this far. The choice list and the profile mode set it back to
    // 0, as no drag follows from them.
    interaction.rightDragging = 1;
    if (currentViewMode() == ViewMode::View3d) {
        interaction.cameraDragX = x;
        interaction.cameraDragY = y;
        return;
    }
    // Read once, so the switch below acts on the mode the press began in, even after the
    // selectMouseMode calls.
    const int16_t mode = paintInputs.mouseMode;
    // A right press during a left drag in these two modes calls the move off: the points go back
    // under the lock, then the drag ends. Without a drag the same press just drops the selection.
    // Both modes then reach the default case of the switch.
    if (paintInputs.leftDragging) {
        if (mode == kBoxSelectMode || mode == kPointMode) {
            {
                EngineGuard lock(sceneLock);
                restoreSavedPoints();
            }
            paintInputs.leftDragging = false;
            selectMouseMode(mode);
            Paint(0);
        }
    } else if (mode == kBoxSelectMode || mode == kPointMode) {
        {
            EngineGuard lock(sceneLock);
            selection.numSelected = 0;
        }
        if (mode == kBoxSelectMode)
            selectMouseMode(kBoxSelectMode);
        Paint(0);
    }
    switch (mode) {
    case kZoomBoxMode: zoomOutOneStep(); break;
    case kDrawMode: endDrawing(); break;
    case kMergeMode:
        requestPlainPopup(kMergeToolMenu);
        Paint(0);
        break;
    case kProfileMode:
        interaction.rightDragging = 0;
        clearSelection();
        Paint(0);
        break;
    case kReloadMode:
        if (workingTracks.numPickedTracks == 1)
            requestPlainPopup(kBatchBoxMenu);
        break;
    case kQueryMode:
        clearSelection();
        selection.numSelected = 0;
        Paint(0);
        break;
    case kPanMode:
    case kWaypointMode: buildChoiceList(x, y); break;
    default: break;
    }
}

} // namespace terrakit
