// The left button on the map, mode by mode.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/win/messages.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/tiles/batch_download.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_grid.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_edits.h"
#include "terrakit/view/map_mouse.h"
#include "terrakit/view/master.h"
#include "terrakit/view/mouse_steps.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/tile_elevation.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/track_plan.h"
#include "terrakit/view/user_map_clicks.h"
#include "terrakit/view/user_maps.h"
#include "terrakit/view/view_events.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr uint32_t kMoveHintMs = 4000;
constexpr uint32_t kBatchBusyMs = 5000;
constexpr int kClickPixels = 10;
constexpr int kAttributionBand = 24;
constexpr double kCtrlZoomAmount = 0.05;
constexpr int32_t kWorkTrackStartCapacity = 1024;
constexpr const char* kMovedPointsText =
    "Move points by clicking and dragging.  Right click un-selects.  Delete key deletes points.";
constexpr const char* kMovePointHint = "Move point using mouse, right click cancels movements";
constexpr const char* kMovedPointText =
    "Move point by clicking and dragging.  Right click un-selects.  Delete key deletes.";
constexpr const char* kZoneCrossingText =
    "Sorry, batch downloads can only be done in a single UTM zone.  Your selected area crosses a UTM zone "
    "boundary.  UTM zones are easiest to see in the TOPO tileset - fuzzy white tiles will indicate tiles outside "
    "the current zone.";

// The strip covers the bottom kAttributionBand pixels and starts 10 pixels from the left edge. In
// a view 600 pixels high with a text 200 pixels wide, it takes y from 577 down and x from 11 to
// 209.
bool overAttribution(int x, int y)
{
    return view.showAttribution && x > 10 && x < view.attributionTextWidth + 10 && y > view.height - kAttributionBand;
}

bool insideScreenRect(const Waypoint& waypoint, int x, int y)
{
    return x >= waypoint.screenRect[0] && x <= waypoint.screenRect[2] && y >= waypoint.screenRect[1] &&
        y <= waypoint.screenRect[3];
}

// The photo waypoint whose thumbnail lies under (x, y): the first of each enabled layer.
Waypoint* thumbnailUnder(int x, int y, int32_t& layerId)
{
    for (Layer& layer : layers) {
        if (!layer.enabled)
            continue;
        // Waypoints whose position fails isWalked() are passed over before their rectangle is
        // looked at. layerId is written only on a hit, so a caller must test the returned pointer
        // before using it.
        for (Waypoint& waypoint : layer.waypoints)
            if (waypoint.position.isWalked() && insideScreenRect(waypoint, x, y)) {
                layerId = layer.id;
                return &waypoint;
            }
    }
    return nullptr;
}

// True when the press ends here (the thumbnail was hit).
bool pressThumbnail(int x, int y)
{
    // Runs after handleLeftPress has begun a map drag. It returns true only when a link is opened;
    // after the enlarging animation it returns false, and the press goes on to the attribution
    // test.
    if (paintInputs.profileMarkerPoint || !downloadState().showPhotos)
        return false;
    int32_t layerId = 0;
    Waypoint* waypoint = thumbnailUnder(x, y, layerId);
    if (!waypoint)
        return false;
    setMouseCursor(kZoomBoxCursor);
    const int slot = findPoolSlot(kPhotoZone, layerId, waypoint->id, 0, frameStamp());
    if (slot < 0)
        return false;
    selection.selectionKind = kPhotoSelection;
    selection.hoverPhotoSlot = slot;
    profileMarker.hoverPhotoSlot = slot;
    selection.hoverWaypoint = waypoint;
    // Undoes the drag that handleLeftPress has just begun: with viewMoving and leftDragging
    // cleared, the map does not pan, and the release stops at its leftDragging test.
    view.viewMoving = 0;
    paintInputs.leftDragging = false;
    const int steps = std::max(1, view.numZoomSteps);
    // The animation below leaves highlightAnimStep at 10 * steps, so a second press on the
    // enlarged thumbnail passes this test and opens the link. Without a url the animation just
    // runs again.
    if (profileMarker.highlightAnimStep > steps && !waypoint->url.empty()) {
        openPhotoLink(waypoint->url.str());
        return true;
    }
    // The step grows by 10 * steps / step rounded up, so the growth slows towards the end. With 4
    // zoom steps it goes 8, 13, 17, 20, 22 and then by twos to 40. From 64 zoom steps on it starts
    // at 1, and the first increment already passes the limit, so one frame is painted.
    int step = 2 * steps <= 127 ? 2 * steps : 1;
    while (step <= 10 * steps) {
        profileMarker.highlightAnimStep = step;
        Paint(0);
        step += (10 * steps + step - 1) / step;
    }
    // The loop leaves step one past the limit; taking one off makes the final value exactly 10 *
    // steps.
    profileMarker.highlightAnimStep = step - 1;
    return false;
}

void pressDraw(int x, int y)
{
    // Zero capacity means the work track has never been set up. The storage is reserved under
    // sceneLock because reserve() moves the points, which another holder of the lock may be
    // reading.
    if (workTrack.list.points.capacity() == 0) {
        initTrack(workTrack);
        edits.workTrackCapacity = kWorkTrackStartCapacity;
        EngineGuard lock(sceneLock);
        workTrack.list.points.reserve(kWorkTrackStartCapacity);
        workingTracks.numPickedTracks = 0;
    }
    // A count of zero starts a new line at index 0; while it stays at 1, further presses append to
    // the same line. releaseSplit also sets it to zero, so the next press after a split starts
    // afresh.
    if (workingTracks.numPickedTracks == 0) {
        edits.workTrackPos = 0;
        workTrack.list.hasEle = 1;
        workTrack.list.hasTime = 0;
        workingTracks.numPickedTracks = 1;
    }
    growWorkTrack(false);
    interaction.drawMoveCounter = 1;
    if (!edits.skipRubberBand) {
        workTrack.list.selected = 0;
        TrackPoint p{};
        screenToPoint(p, x, y);
        p.time = kNoTime;
        p.ele = bufferedPointElevation(p.lat, p.lon);
        p.newSegment = 0;
        // Each press stores its point twice: once as a fixed vertex and once as the provisional
        // end after it. The first press fills indices 0 and 1 and leaves workTrackPos at 1; the
        // second overwrites index 1 and fills index 2. growWorkTrack comes before both writes
        // because indexing does not enlarge a vector.
        growWorkTrack(true);
        workTrack.list.points[static_cast<size_t>(edits.workTrackPos)] = p;
        ++edits.workTrackPos;
        growWorkTrack(true);
        workTrack.list.points[static_cast<size_t>(edits.workTrackPos)] = p;
    }
    Paint(0);
}

// True when the press ends here.
bool pressPoint(int x, int y)
{
    // A press is offered to calibration first, then to a pending multi-point request, and only
    // then used for selecting. The first two end the press; selecting returns false, so the
    // attribution test still follows.
    TrackPoint p{};
    screenToPoint(p, x, y);
    if (pressCalibration(p))
        return true;
    if (playback.multiPointClickPending) {
        // The start point and its flag are set before the event is raised, so a handler that runs
        // at once finds them filled in.
        playback.multiPlayStart = p;
        playback.multiPlayStartSet = true;
        raise(EventId::multiPointClicked);
        playback.multiPointClickPending = false;
        selectMouseMode(kPanMode);
        return true;
    }
    for (Layer& layer : layers)
        layer.selected = 0;
    const MapPick pick = findNearestPoint(p.lat, p.lon, PickUse::PointPress);
    const UserMapHandlePick handle = nearestUserMapHandle(p.lat, p.lon);
    // Map handles and layer points compete by distance, and a tie goes to the layer point. A
    // handle that is nearer but out of reach empties the selection; the layer point is not tried
    // as a fallback.
    if (handle.map && handle.distance < pick.distance) {
        // Dividing by the reach scales the tolerance for handles: a reach of 2 would accept a
        // handle at up to twice the distance allowed by pickTolerance.
        if (handle.distance / kUserMapHandleReach < pickTolerance(kPointPickFactor)) {
            selectUserMapHandle(handle);
            tellStatus(kMovePointHint, kMoveHintMs);
        } else {
            selection.numSelected = 0;
        }
    } else if (pickAccepted(pick, PickUse::PointPress)) {
        selectPickedPoint(pick, false);
        tellStatus(kMovePointHint, kMoveHintMs);
    } else {
        selection.numSelected = 0;
    }
    Paint(0);
    return false;
}

void pressBoxSelect()
{
    // With nothing selected the press only marks a corner, and releaseBoxSelect makes the
    // selection. With a selection the same gesture is a move, which endMove finishes by comparing
    // the points with edits.savedPoints.
    if (selectedPointCount() < 1)
        return;
    tellStatus("Move points using mouse, right click cancels movements", kMoveHintMs);
    Paint(0);
    EngineGuard lock(sceneLock);
    saveSelectedPoints();
}

void pickMergePiece(int layerIndex, int trackIndex)
{
    // A chain of one piece is checked again before it is extended: if its layer is gone or its
    // track index is past the end, the count drops to zero and the new piece becomes the first.
    if (workingTracks.numPickedTracks == 1 && !edits.pickedTracks.empty()) {
        const PickedPiece& first = edits.pickedTracks.front();
        const int index = findLayerById(first.layerId);
        if (index < 0 || first.track >= layers[static_cast<size_t>(index)].numTracks())
            workingTracks.numPickedTracks = 0;
    }
    const auto n = static_cast<size_t>(std::max(workingTracks.numPickedTracks, 0));
    const Layer& layer = layers[static_cast<size_t>(layerIndex)];
    const PointList& piece = layer.tracks[static_cast<size_t>(trackIndex)].list;
    // The two arrays run in parallel and are only ever enlarged here. Entries from numPickedTracks
    // onwards may be left from an earlier chain, so the count, not size(), tells how many are
    // valid.
    edits.pickedTracks.resize(std::max(edits.pickedTracks.size(), n + 1));
    edits.pickedReversed.resize(std::max(edits.pickedReversed.size(), n + 1));
    edits.pickedTracks[n] = {layer.id, trackIndex};
    edits.pickedReversed[n] = 0;
    if (n > 0 && !piece.points.empty()) {
        const PickedPiece& before = edits.pickedTracks[n - 1];
        const int beforeLayer = findLayerById(before.layerId);
        if (beforeLayer >= 0 && before.track < layers[static_cast<size_t>(beforeLayer)].numTracks()) {
            const auto& previous =
                layers[static_cast<size_t>(beforeLayer)].tracks[static_cast<size_t>(before.track)].list.points;
            if (!previous.empty()) {
                // The open end of the chain depends on how the previous piece is laid: its last
                // point normally, its first point if it was reversed.
                const TrackPoint& chainEnd = edits.pickedReversed[n - 1] ? previous.front() : previous.back();
                // The new piece is reversed when its last point is nearer to the open end. If its
                // last point is 5 away and its first 200, it is flipped so that the near end
                // joins. A tie keeps its own direction, and the first piece of a chain is not
                // reversed.
                edits.pickedReversed[n] =
                    pointDistance(piece.points.back(), chainEnd) < pointDistance(piece.points.front(), chainEnd);
            }
        }
    }
    workingTracks.numPickedTracks = static_cast<int32_t>(n + 1);
    joinPickedTracks();
    sendTrackProfile(workTrack.list, "Merged Track");
    raise(EventId::requestPopup, int16_t{0}, std::string(), std::string(), int32_t{-1}, int32_t{-1});
}

// The segment within reach of pixel (x, y), if any. Indices are taken after the purge, which
// may drop whole tracks.
SegmentPick segmentUnder(int x, int y, bool visibleOnly)
{
    TrackPoint p{};
    screenToPoint(p, x, y);
    purgeDeleted();
    const SegmentPick best = nearestTrackSegment(p.lat, p.lon, visibleOnly);
    // A nearest segment beyond the tolerance is replaced by an empty pick, so callers need only
    // test found() before they use the indices.
    return best.distance < pickTolerance(kSegmentPickFactor) ? best : SegmentPick{};
}

void pressSegment(int x, int y)
{
    const SegmentPick best = segmentUnder(x, y, true);
    if (!best.found())
        return;
    Layer& layer = layers[static_cast<size_t>(best.layer)];
    if (paintInputs.mouseMode == kProfileMode) {
        clearSelection();
        Track& track = layer.tracks[static_cast<size_t>(best.track)];
        sendTrackProfile(track.list, "Merged Track");
        track.list.selected = 1;
        raise(EventId::requestPopup, int16_t{0}, layer.path, std::string(), best.track, int32_t{0});
    } else {
        pickMergePiece(best.layer, best.track);
    }
    Paint(0);
}

void completePosition(TrackPoint& p)
{
    // One half of the position is taken as given and the other derived from it: latitude and
    // longitude lead with geographic tiles, northing, easting and zone otherwise. endMove needs
    // this before it compares eastings and northings, or a move made in degrees would go
    // unnoticed.
    if (view.geographicTiles) {
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, p.lat, p.lon, p.northing, p.easting, zone);
        p.zone = static_cast<uint8_t>(zone);
    } else {
        UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, p.zone, p.lat, p.lon);
    }
}

void endMove()
{
    {
        EngineGuard lock(sceneLock);
        paintInputs.boxDragging = false;
        clearDragRect();
    }
    const bool box = paintInputs.mouseMode == kBoxSelectMode;
    tellStatus(box ? kMovedPointsText : kMovedPointText, kMoveHintMs);
    Paint(0);
    bool changed = false;
    {
        // The moved points are the layers' own.
        EngineGuard lock(sceneLock);
        // The count and the pointer list are kept separately, so the smaller bounds the loop.
        // Index i must mean the same point in selectedPoints and savedPoints.
        const size_t count = std::min(static_cast<size_t>(selection.numSelected), selection.selectedPoints.size());
        edits.movedAddresses.clear();
        edits.movedFrom.clear();
        edits.movedTo.clear();
        for (size_t i = 0; i < count; ++i) {
            TrackPoint* p = selection.selectedPoints[i];
            if (!p)
                continue;
            completePosition(*p);
            // The undo lists keep an address rather than the pointer, which would dangle once a
            // points vector reallocates. Points that locatePoint cannot find are left out of all
            // three lists, which therefore stay in step.
            std::optional<PointAddress> address = locatePoint(p);
            if (!address || i >= edits.savedPoints.size())
                continue;
            changed |= p->easting != edits.savedPoints[i].easting || p->northing != edits.savedPoints[i].northing;
            edits.movedAddresses.push_back(*address);
            edits.movedFrom.push_back(edits.savedPoints[i]);
            edits.movedTo.push_back(*p);
        }
    }
    // Handles of a user map and calibration points are reported as a whole set and leave here,
    // before undoKind is set and the layers are refreshed.
    if (selection.selectionKind == kCalibrationPointSelection || selection.selectionKind == kUserMapSelection) {
        sendCalibrationPoints(calibration.calibrationUserMap);
        return;
    }
    edits.undoKind = kUndoMove;
    // In point mode a click that moved nothing skips the refresh; in box mode the refresh is made
    // either way.
    if (box || changed)
        refreshEditedLayers();
}

void fireZoomChange()
{
    // Both callers leave their sceneLock block first, so the zoom handlers and the repaint run
    // after that guard is released.
    FireUpdateZoom();
    raise(EventId::updateTileSet, static_cast<int32_t>(view.TileSet));
    Paint(1);
}

void releaseZoomBox(int x, int y)
{
    clearDragRect();
    paintInputs.boxDragging = false;
    int left = std::min(interaction.pressPointX, x), right = std::max(interaction.pressPointX, x);
    int top = std::min(interaction.pressPointY, y), bottom = std::max(interaction.pressPointY, y);
    // A box under 10 pixels in either direction counts as a click: 300 by 8 zooms one step instead
    // of to the box. This also keeps the height used as a divisor below from being zero.
    const bool click = right - left < kClickPixels || bottom - top < kClickPixels ||
        (x == interaction.pressPointX && y == interaction.pressPointY);
    if (click) {
        TrackPoint p{};
        {
            EngineGuard lock(sceneLock);
            screenToPoint(p, x, y);
            view.UTMposX = p.easting;
            view.UTMposY = p.northing;
            const double step = view.ctrlDown ? kCtrlZoomAmount : view.zoomAmount;
            // A smaller UTMzoom shows less ground. With a zoomAmount of 0.5 and 5 zoom steps a
            // click divides it by 1.1; with Ctrl held it is divided by 1.01. The clicked point
            // becomes the new centre.
            view.UTMzoom = zoomTheViewShows(view.UTMzoom / (1 + step / std::max(1, view.numZoomSteps)));
            selectTileLevel(true);
        }
        fireZoomChange();
        return;
    }
    const double windowAspect = static_cast<double>(view.width) / std::max(1, view.height);
    const double boxAspect = static_cast<double>(right - left) / (bottom - top);
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    // The box is widened or heightened about its centre to the window's shape and never cut, so
    // all that was drawn stays in view. For a 1200 by 600 window, a 300 by 100 box becomes 300 by
    // 150, and a 100 by 100 box becomes 200 by 100.
    if (windowAspect < boxAspect) {
        const int height = static_cast<int>((right - left) / windowAspect);
        top = cy - height / 2;
        bottom = top + height;
    } else if (windowAspect > boxAspect) {
        const int width = static_cast<int>((bottom - top) * windowAspect);
        left = cx - width / 2;
        right = left + width;
    }
    {
        EngineGuard lock(sceneLock);
        TrackPoint centre{};
        // The centre is mapped while the old position and zoom still hold. Going through latitude
        // and longitude gives the view the centre's own zone, which may differ from the one it
        // had.
        screenToPoint(centre, (left + right) / 2, (top + bottom) / 2);
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, centre.lat, centre.lon, view.UTMposY, view.UTMposX, zone);
        view.UTMzone = zone;
        // The adjusted box width over the window width scales the zoom: 300 pixels of 1200 leaves
        // a quarter of UTMzoom.
        const double zoom = static_cast<double>(right - left) / std::max(1, view.width) * view.UTMzoom;
        view.UTMzoom = zoomTheViewShows(zoom);
        selectTileLevel(true);
    }
    fireZoomChange();
}

void releaseQuery()
{
    // Acts on a single selected item only. The stored layer index is checked against the current
    // list, since layers may have been removed after the selection was made.
    if (selection.numSelected != 1 || selection.selectedLayerIndex < 0 ||
        selection.selectedLayerIndex >= static_cast<int>(layers.size()))
        return;
    const Layer& layer = layers[static_cast<size_t>(selection.selectedLayerIndex)];
    if (selection.selectionKind == kWaypointSelection) {
        const int index = selection.selectedPointIndex;
        if (index < 0 || index >= layer.numWaypoints())
            return;
        const Waypoint& w = layer.waypoints[static_cast<size_t>(index)];
        const TrackPoint shown = wgs84todisplay(w.position);
        selection.pendingWaypointTime = -1;
        raise(EventId::requestWPDialog, shown.easting, shown.northing, w.position.ele,
            static_cast<int16_t>(w.position.zone), w.name.str(), w.cmt.str(), w.desc, w.type.str(), w.url.str(),
            w.urlname.str(), w.symbol.str(), pointTimeToText(w.position.time, w.position.fraction), layer.path);
    } else if (selection.selectionKind == kTrackPointSelection) {
        raise(EventId::requestLayerPropAtPoint, layer.path, selection.selectedTrackIndex, selection.selectedPointIndex);
    }
}

void releaseSplit(int x, int y)
{
    const SegmentPick best = segmentUnder(x, y, false);
    if (!best.found())
        return;
    Layer* split = nullptr;
    {
        EngineGuard lock(sceneLock);
        Layer& layer = layers[static_cast<size_t>(best.layer)];
        edits.undoKind = kUndoSplit;
        edits.splitLayerId = layer.id;
        // The layer's whole track list is copied before anything changes, so undo can put it back
        // without joining the pieces again.
        edits.splitSavedTracks = layer.tracks;
        Track& cut = layer.tracks[static_cast<size_t>(best.track)];
        Track rest;
        initTrack(rest);
        // Copying the whole list first carries over its other fields; the points are then replaced
        // by the tail. With 10 points and a hit on segment 3, the old track keeps 0 to 3 and the
        // new one gets 4 to 9, so the segment between 3 and 4 disappears.
        rest.list = cut.list;
        rest.list.points.assign(cut.list.points.begin() + best.point + 1, cut.list.points.end());
        rest.list.selected = 0;
        cut.list.points.resize(static_cast<size_t>(best.point) + 1);
        // Must stay after the last use of cut: push_back may reallocate layer.tracks and leave
        // that reference dangling.
        layer.tracks.push_back(std::move(rest));
        // Picked pieces, selected points and crossings may refer to the tracks as they were before
        // the cut, so their counts are zeroed under the same lock.
        workingTracks.numPickedTracks = 0;
        selection.numSelected = 0;
        selection.numCrossings = 0;
        computeLayerBounds(layer);
        layer.modified = 1;
        split = &layer;
    }
    refreshLayer(*split);
    Paint(0);
}

void releaseWaypoint(int x, int y)
{
    TrackPoint p{};
    screenToPoint(p, x, y);
    const TrackPoint shown = wgs84todisplay(p);
    // The elevation offered is cut to a whole number towards zero: 123.9 becomes 123 and -3.7
    // becomes -3. No waypoint is created here; the event carries the position and empty texts to
    // the dialog.
    const double ele = std::trunc(waypointElevationAt(p.lat, p.lon));
    selection.pendingWaypointTime = -1;
    const std::string none;
    raise(EventId::requestWPDialog, shown.easting, shown.northing, ele, static_cast<int16_t>(shown.zone), none, none,
        none, none, none, none, none, none, none);
}

void reloadTileAt(const TrackPoint& p)
{
    const int set = view.TileSet;
    if (set == kNoMapTileSet || set == kComboTileSet)
        return;
    double col = 0, row = 0;
    latLonToTile(set, col, p.easting, p.northing, p.lat, p.lon, row);
    auto column = static_cast<int32_t>(col), line = static_cast<int32_t>(row);
    uint8_t zone = 0;
    if (isTemplateTileSet(set)) {
    } else if (view.geographicTiles) {
        // The scaling works on the already truncated column and row: column 7 at a factor of 0.5
        // gives 3. Template sets keep their numbers unscaled, and only the remaining sets pass a
        // zone other than 0.
        column = static_cast<int32_t>(column * tileScaleFactor(set));
        line = static_cast<int32_t>(line * tileScaleFactor(set));
    } else {
        zone = p.zone;
    }
    invalidateEntry(column, line, set, zone);
    Paint(1);
}

void releaseReloadBox(int x, int y)
{
    paintInputs.boxDragging = false;
    clearDragRect();
    // Tested before a click is told from a box, so even the reload of a single tile is refused
    // while a batch is running.
    if (batchDownloadUnderWay()) {
        tellStatus("Wait until the current download Batch is complete before adding more", kBatchBusyMs);
        Paint(0);
        return;
    }
    const int left = std::min(interaction.pressPointX, x), right = std::max(interaction.pressPointX, x);
    const int top = std::min(interaction.pressPointY, y), bottom = std::max(interaction.pressPointY, y);
    TrackPoint topLeft{}, bottomRight{};
    screenToPoint(topLeft, left, top);
    screenToPoint(bottomRight, right, bottom);
    if (x == interaction.pressPointX && y == interaction.pressPointY) {
        reloadTileAt(bottomRight);
        return;
    }
    // The box download counts its tiles from the north-west corner to the south-east one.
    setBatchBox(topLeft, bottomRight, static_cast<uint8_t>(view.UTMzone));
    int zoneA = 0, zoneB = 0;
    double n = 0, e = 0;
    latLongToUTM(kWgs84Ellipsoid, topLeft.lat, topLeft.lon, n, e, zoneA);
    latLongToUTM(kWgs84Ellipsoid, bottomRight.lat, bottomRight.lon, n, e, zoneB);
    // Both corners must lie in the view's own zone; two corners that share some other zone are
    // refused as well.
    if (zoneA != view.UTMzone || zoneB != view.UTMzone) {
        hostMessageBox(kZoneCrossingText, MB_ICONERROR);
        return;
    }
    // The two missing corners take their northing and latitude from the copied corner and their
    // easting and longitude from the opposite one.
    TrackPoint topRight = topLeft, bottomLeft = bottomRight;
    topRight.easting = bottomRight.easting;
    topRight.lon = bottomRight.lon;
    bottomLeft.easting = topLeft.easting;
    bottomLeft.lon = topLeft.lon;
    {
        EngineGuard lock(sceneLock);
        // The outline replaces whatever the work track held. Five points close the ring, the last
        // repeating the first, and a pick count of 1 marks the work track as in use.
        workTrack.list.points = {topLeft, topRight, bottomRight, bottomLeft, topLeft};
        edits.workTrackCapacity = 5;
        edits.workTrackPos = 0;
        workingTracks.numPickedTracks = 1;
    }
    Paint(0);
    raise(EventId::requestDLDialog);
}

// The selection points into the layers' own points: it is made under sceneLock, which the workers
// that add or replace layers hold.
void releaseBoxSelect(int x, int y)
{
    // A unique_lock, so that it can be released before the status text, the cursor and the
    // repaint.
    std::unique_lock<EngineLock> lock(sceneLock);
    paintInputs.boxDragging = false;
    clearDragRect();
    TrackPoint topLeft{}, bottomRight{};
    screenToPoint(topLeft, std::min(interaction.pressPointX, x), std::min(interaction.pressPointY, y));
    screenToPoint(bottomRight, std::max(interaction.pressPointX, x), std::max(interaction.pressPointY, y));
    selection.numSelected = 0;
    selection.selectedPoints.clear();
    edits.savedPoints.clear();
    for (size_t l = 0; l < layers.size(); ++l) {
        Layer& layer = layers[l];
        if (!layer.enabled)
            continue;
        layer.selected = 0;
        for (size_t t = 0; t < layer.tracks.size(); ++t) {
            for (size_t i = 0; i < layer.tracks[t].list.points.size(); ++i) {
                TrackPoint& point = layer.tracks[t].list.points[i];
                if (point.isDeleted())
                    continue;
                double lat = 0, lon = 0;
                UTMToLatLong(kWgs84Ellipsoid, point.northing, point.easting, point.zone, lat, lon);
                // The comparisons are strict: points on the border stay out, and a plain click,
                // whose two corners coincide, selects nothing and so clears the old selection.
                if (!(lat < topLeft.lat && lat > bottomRight.lat && lon > topLeft.lon && lon < bottomRight.lon))
                    continue;
                // These indices are overwritten for each hit and end up naming the last point
                // found; the full set is in selectedPoints.
                selection.selectedLayerIndex = static_cast<int32_t>(l);
                selection.selectedTrackIndex = static_cast<int32_t>(t);
                selection.selectedPointIndex = static_cast<int32_t>(i);
                layer.selected = 1;
                // The copy and the pointer are pushed together, giving both the same index, which
                // endMove relies on. The pointers hold only while the layers' point vectors are
                // not resized.
                edits.savedPoints.push_back(point);
                selection.selectedPoints.push_back(&point);
                ++selection.numSelected;
            }
        }
    }
    const bool selected = selection.numSelected > 0;
    if (selected) {
        edits.numSavedPoints = selection.numSelected;
        selection.selectionKind = kTrackPointSelection;
    }
    lock.unlock();
    if (selected) {
        tellStatus(kMovedPointsText, kMoveHintMs);
        setMouseCursor(kBoxSelectedCursor);
    }
    Paint(0);
}

} // namespace

bool openMapLink(const std::string& link) { return isWebAddress(link) && hostOpenUrl(link); }

bool openPhotoLink(const std::string& link)
{
    const std::string address = linkAddress(link);
    return !address.empty() && hostOpenUrl(address);
}

void handleLeftPress(int x, int y)
{
    if (HostServices* host = hostServices())
        host->setFocus();
    const ViewMode mode = currentViewMode();
    if (mode == ViewMode::Building3d || (mode == ViewMode::View3d && interaction.rightDragging))
        return;
    {
        // Records where the press began and the view at that moment; the release handlers measure
        // their boxes from pressPointX and pressPointY.
        EngineGuard lock(sceneLock);
        interaction.pressCenterLat = view.centerLat;
        interaction.pressCenterLon = view.centerLon;
        interaction.pressPointX = x;
        interaction.pressPointY = y;
        interaction.pressUTMposX = view.UTMposX;
        interaction.pressUTMposY = view.UTMposY;
        paintInputs.leftDragging = true;
        computeViewLatLonBounds();
        // In the 3D view a press only starts a camera drag, and the mouse mode is not consulted.
        // The return also releases the guard.
        if (mode == ViewMode::View3d) {
            interaction.cameraDragX = x;
            interaction.cameraDragY = y;
            return;
        }
    }
    switch (paintInputs.mouseMode) {
    case kPanMode:
        setMouseCursor(kPanHeldCursor);
        {
            EngineGuard lock(sceneLock);
            view.viewMoving = 1;
            beginMapDrag();
        }
        if (pressThumbnail(x, y))
            return;
        break;
    case kDrawMode: pressDraw(x, y); break;
    case kPointMode:
        if (pressPoint(x, y))
            return;
        break;
    case kBoxSelectMode: pressBoxSelect(); break;
    case kProfileMode:
    case kMergeMode: pressSegment(x, y); break;
    default: break;
    }
    // Reached in every mode whose handler did not end the press, so in draw mode a click on the
    // attribution adds a point and opens the link too.
    if (overAttribution(x, y))
        openMapLink(view.attributionLink);
}

void handleLeftRelease(int x, int y)
{
    win::ReleaseCapture();
    const ViewMode viewMode = currentViewMode();
    if (viewMode == ViewMode::Building3d || (viewMode == ViewMode::View3d && interaction.rightDragging))
        return;
    const int16_t mode = paintInputs.mouseMode;
    // Panning is ended before the leftDragging test, because a press on a thumbnail has already
    // cleared that flag and the cursor and final repaint are still needed.
    if (mode == kPanMode) {
        {
            EngineGuard lock(sceneLock);
            view.viewMoving = 0;
        }
        Paint(1);
        setMouseCursor(kPanCursor);
    }
    {
        EngineGuard lock(sceneLock);
        interaction.cameraDragX = interaction.cameraDragY = -99;
        if (!paintInputs.leftDragging)
            return;
        paintInputs.leftDragging = false;
    }
    // An existing selection turns the release into the end of a move, so in box mode
    // releaseBoxSelect is reached only when nothing is selected.
    if ((mode == kBoxSelectMode || mode == kPointMode) && selectedPointCount() > 0) {
        endMove();
        return;
    }
    switch (mode) {
    case kZoomBoxMode: releaseZoomBox(x, y); break;
    case kQueryMode: releaseQuery(); break;
    case kSplitMode: releaseSplit(x, y); break;
    case kWaypointMode: releaseWaypoint(x, y); break;
    case kReloadMode: releaseReloadBox(x, y); break;
    case kBoxSelectMode: releaseBoxSelect(x, y); break;
    default: break;
    }
}

} // namespace terrakit
