// Mouse movement over the map: drags, drawing, the rubber band, the query hover, the photo
// hover, the cursor position and the elevation readout.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/port/numbers.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/model/angles.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/ground_pick3d.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_edits.h"
#include "terrakit/view/map_mouse.h"
#include "terrakit/view/master.h"
#include "terrakit/view/mouse_steps.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/tile_elevation.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/track_plan.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr uint32_t kHoverTextMs = 4000;
// In draw mode with the button held, one move in this many becomes a track point.
constexpr int kDrawEveryMoves = 5;
constexpr double kFeetPerMetre = 3.28084;
constexpr size_t kHoverTextLimit = 250;
// Elevations at or below this are no data of one kind or another.
constexpr double kNoDataBelow = -9000;
// The rubber band text leaves out the grade when either end's elevation is at or below this.
constexpr double kSentinelBelow = -30000;
// The cursor position of no map point.
constexpr double kNoPosition = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kNoElevationText = "Elevation = NO_DATA";

bool statuteUnits() { return displaySettings.unitSystem == UnitsStatute; }

// Takes metres and answers whole units: 100 gives "328 ft" in statute units (100 * 3.28084 =
// 328.084), else "100 m".
std::string elevationText(double metres)
{
    return statuteUnits() ? port::cformat("%.0f ft", metres * kFeetPerMetre) : port::cformat("%.0f m", metres);
}

// The centre is worked out from where it was at the press, not from the last move, so rounding
// does not build up over a long drag. dx and dy are press minus pointer: at 2 metres per pixel a
// drag 100 pixels to the right gives dx = -100 and puts the centre 200 metres further west.
void dragMap(int x, int y)
{
    const double dx = interaction.pressPointX - x, dy = interaction.pressPointY - y;
    {
        EngineGuard lock(sceneLock);
        if (view.geographicTiles) {
            view.centerLat = interaction.pressCenterLat - dy * view.zoomDegPerPixel;
            view.centerLon = interaction.pressCenterLon + dx * view.zoomDegPerPixel;
            clampLatLon(view.centerLat, view.centerLon);
            int zone = 0;
            latLongToUTM(kWgs84Ellipsoid, view.centerLat, view.centerLon, view.UTMposY, view.UTMposX, zone);
            view.UTMzone = zone;
        } else {
            const double u = interaction.pressUTMposX + dx * view.UTMzoom;
            const double v = interaction.pressUTMposY - dy * view.UTMzoom;
            double lat = 0, lon = 0, northing = 0, easting = 0;
            // The trip to degrees and back to the grid tells which zone the new centre falls in.
            UTMToLatLong(kWgs84Ellipsoid, v, u, view.UTMzone, lat, lon);
            clampLatLon(lat, lon);
            int zone = 0;
            latLongToUTM(kWgs84Ellipsoid, lat, lon, northing, easting, zone);
            if (zone == view.UTMzone) {
                view.UTMposX = u;
                view.UTMposY = v;
            } else {
                // Crossing into another zone: the drag goes on from here in the new zone's grid.
                view.UTMposX = easting;
                view.UTMposY = northing;
                view.UTMzone = zone;
                // The press values restart here too. Otherwise the next move would add its offset
                // to an easting of the old zone and read the sum in the new one.
                interaction.pressUTMposX = easting;
                interaction.pressUTMposY = northing;
                interaction.pressPointX = x;
                interaction.pressPointY = y;
            }
            view.centerLat = lat;
            view.centerLon = lon;
        }
    }
    // Only the view moved: the tracks may be drawn from the walks kept from the frame before.
    const DragFrame frame;
    Paint(1);
}

// The selected points are the layers' own: they move under sceneLock, which the workers that read
// the layers hold.
void moveSelection(int x, int y)
{
    {
        EngineGuard lock(sceneLock);
        const double dx = interaction.pressPointX - x, dy = interaction.pressPointY - y;
        const double ex = dx * view.UTMzoom, ey = dy * view.UTMzoom;
        const double ax = dx * view.zoomDegPerPixel, ay = dy * view.zoomDegPerPixel;
        // The smallest of the three sizes keeps the loop inside both arrays; a negative
        // numSelected counts as 0.
        const size_t count = std::min({static_cast<size_t>(std::max(selection.numSelected, 0)),
            selection.selectedPoints.size(), edits.savedPoints.size()});
        for (size_t i = 0; i < count; ++i) {
            TrackPoint* p = selection.selectedPoints[i];
            if (!p)
                continue;
            // Offsets apply to the saved position, so repeated moves do not add up. At 2 metres
            // per pixel a pointer 10 pixels right of the press gives ex = -20, and the easting
            // becomes saved + 20.
            const TrackPoint& saved = edits.savedPoints[i];
            p->lon = saved.lon - ax;
            p->lat = saved.lat + ay;
            p->easting = saved.easting - ex;
            p->northing = saved.northing + ey;
        }
    }
    Paint(0);
}

// Builds an untimed point under a pixel. viewTilesOnly chooses where the elevation comes from: the
// button drag asks bufferedPointElevation, the rubber band mapPointElevation.
TrackPoint drawnPointAt(int x, int y, bool viewTilesOnly)
{
    TrackPoint p{};
    screenToPoint(p, x, y);
    p.time = kNoTime;
    p.ele = viewTilesOnly ? bufferedPointElevation(p.lat, p.lon)
                          : static_cast<float>(mapPointElevation(p.lat, p.lon, false));
    p.newSegment = 0;
    return p;
}

void drawWithButton(int x, int y)
{
    // Counter values 0, 5, 10 and so on pass; the moves between them neither add a point nor
    // paint.
    if (interaction.drawMoveCounter++ % kDrawEveryMoves != 0)
        return;
    growWorkTrack(false);
    growWorkTrack(true);
    // The point goes in at workTrackPos, which then moves on, so the next drawn point or the
    // rubber band lands after it.
    workTrack.list.points[static_cast<size_t>(edits.workTrackPos)] = drawnPointAt(x, y, true);
    ++edits.workTrackPos;
    growWorkTrack(false);
    const double length = computeTrackLength(workTrack.list);
    showStatusMessage(
        port::cformat("Track distance = %s, right click to save.", printDistanceFine(length).c_str()), kHoverTextMs);
    Paint(0);
}

// The end of the band sits at workTrackPos and is overwritten on every move, since the position
// does not advance here. workTrackPos must be above 0, because the leg starts at the point before
// it; handleMouseMove checks that.
void moveRubberBand(int x, int y)
{
    growWorkTrack(true);
    // References are taken after growWorkTrack, as a vector that grows may move its elements.
    TrackPoint& band = workTrack.list.points[static_cast<size_t>(edits.workTrackPos)];
    band = drawnPointAt(x, y, false);
    const TrackPoint& fixed = workTrack.list.points[static_cast<size_t>(edits.workTrackPos - 1)];
    const std::string distance = printDistanceFine(computeTrackLength(workTrack.list));
    // A negative bearing is brought into the compass range: -90 is shown as 270.
    double bearing = computeBearing(fixed, band);
    if (bearing < 0)
        bearing += 360;
    // A grade needs a real elevation at both ends; otherwise the text has distance and bearing
    // only.
    const bool elevations = fixed.ele != kNoElevation && band.ele != kNoElevation && fixed.ele > kSentinelBelow &&
        band.ele > kSentinelBelow;
    std::string text;
    if (elevations) {
        // A rise of 5 metres over 100 gives 0.05, and a descent is negative. Two points in one
        // place get grade 0 instead of a division by zero.
        const double metres = pointDistance(fixed, band);
        const double grade = metres == 0 ? 0 : (band.ele - fixed.ele) / metres;
        text = port::cformat("Track distance = %s, Bearing %.1f° TN, Grade %s, right click to save.", distance.c_str(),
            bearing, printPercent(grade).c_str());
    } else {
        text = port::cformat("Track distance = %s, Bearing %.1f° TN, right click to save.", distance.c_str(), bearing);
    }
    showStatusMessage(text, kHoverTextMs);
    Paint(0);
}

std::string firstChars(std::string_view text) { return std::string(text.substr(0, kHoverTextLimit)); }

// The pick's indices are used unchecked, so the caller must have had it accepted first. A pick
// that is not a track point is looked up among the layer's waypoints, where its track index plays
// no part.
std::string hoverText(const MapPick& pick)
{
    const Layer& layer = layers[static_cast<size_t>(pick.layer)];
    if (pick.kind != PickKind::TrackPoint) {
        const Waypoint& w = layer.waypoints[static_cast<size_t>(pick.point)];
        std::string text = port::cformat("%s - Waypoint %s\n", layer.fileName.c_str(), w.name.c_str());
        text += w.symbol.str() + "\n";
        if (!w.cmt.empty())
            text += firstChars(w.cmt.view()) + "\n";
        if (!w.desc.empty())
            text += firstChars(w.desc) + "\n";
        return text;
    }
    const PointList& list = layer.tracks[static_cast<size_t>(pick.track)].list;
    const TrackPoint& p = list.points[static_cast<size_t>(pick.point)];
    // Tracks and points are counted from 1 for the reader: track 0, point 41 is shown as track 1,
    // point 42.
    std::string text =
        port::cformat("%s - Track %d - point %5d\n", layer.fileName.c_str(), pick.track + 1, pick.point + 1);
    // The separator goes in front of every value but the first, whichever readings the track has.
    bool first = true;
    auto add = [&](const std::string& value) {
        if (!first)
            text += " - ";
        text += value;
        first = false;
    };
    // The flags belong to the whole list, so a point of a list with heart rates gets that column
    // whatever its own value. Padding holds the columns still: 95 BPM gets one leading blank to be
    // as wide as 120 BPM.
    if (list.hasTime)
        add(pointTimeToText(p.time, p.fraction));
    if (list.hasEle)
        add(port::cformat("%7s", elevationText(p.ele).c_str()));
    if (list.hasTemp)
        add(port::cformat("%6s", printTemperature(p.temp).c_str()));
    if (list.hasHr)
        add(port::cformat("%7s", port::cformat("%.0f BPM", static_cast<double>(p.hr)).c_str()));
    if (list.hasCad)
        add(port::cformat("%7s", port::cformat("%.0f RPM", static_cast<double>(p.cad)).c_str()));
    if (list.hasPower)
        add(port::cformat("%5s", port::cformat("%.0f W", static_cast<double>(p.power)).c_str()));
    return text;
}

// Selects and describes the nearest point under the pointer. Without an accepted pick the
// selection count drops to 0, so the frame painted next no longer has the former point selected.
void queryHover(int x, int y)
{
    TrackPoint p{};
    screenToPoint(p, x, y);
    const MapPick pick = findNearestPoint(p.lat, p.lon, PickUse::QueryHover);
    if (pickAccepted(pick, PickUse::QueryHover)) {
        selectPickedPoint(pick, true);
        showStatusMessage(hoverText(pick), kHoverTextMs);
    } else {
        selection.numSelected = 0;
    }
    Paint(0);
}

// Follows the pointer on to and off waypoint pictures. Entering one records its waypoint and pool
// slot and starts the highlight; leaving it paints a run of closing frames before that state is
// cleared.
void photoHover(int x, int y)
{
    Waypoint* under = nullptr;
    int32_t layerId = 0;
    for (Layer& layer : layers) {
        // The break below leaves just the inner loop, so this test on under skips the remaining
        // layers: the first hit in layer order wins.
        if (!layer.enabled || under)
            continue;
        for (Waypoint& w : layer.waypoints)
            if (w.position.isWalked() && x >= w.screenRect[0] && x <= w.screenRect[2] && y >= w.screenRect[1] &&
                y <= w.screenRect[3]) {
                under = &w;
                layerId = layer.id;
                break;
            }
    }
    if (under)
        setMouseCursor(kZoomBoxCursor);
    // Moving straight from one picture to another fails this test, so the old highlight is closed
    // below first and the new picture is taken up at a later move.
    if (under && (!selection.hoverWaypoint || selection.hoverWaypoint == under)) {
        // With no pool slot for the picture nothing is recorded or painted, and the next move over
        // it asks again.
        const int slot = findPoolSlot(kPhotoZone, layerId, under->id, 0, frameStamp());
        if (slot >= 0) {
            selection.selectionKind = kPhotoSelection;
            // Further moves over the same picture must not restart its highlight.
            if (!selection.hoverWaypoint) {
                selection.hoverPhotoSlot = profileMarker.hoverPhotoSlot = slot;
                selection.hoverWaypoint = under;
                if (profileMarker.highlightAnimStep == 0)
                    profileMarker.highlightAnimStep = view.numZoomSteps;
            }
            Paint(0);
        }
        return;
    }
    setMouseCursor(kPanCursor);
    // No picture was highlighted, so there is nothing to close and no frame to paint.
    if (selection.hoverPhotoSlot == -1)
        return;
    selection.selectionKind = 255;
    const int steps = std::max(1, view.numZoomSteps);
    if (profileMarker.highlightAnimStep != steps) {
        // The value falls by 10 * steps divided by itself, rounded up, so the drops widen towards
        // the end. With steps = 1 the frames are painted at 9, 7, 5 and 3; the next drop is 4 and
        // ends the loop.
        for (int value = 10 * steps - 1; value > 0;) {
            profileMarker.highlightAnimStep = value;
            Paint(0);
            value -= std::max(1, (10 * steps + value - 1) / value);
        }
    }
    // Cleared after the loop, so the closing frames are still painted with the waypoint and slot
    // set; the last Paint shows the map without them.
    selection.hoverWaypoint = nullptr;
    profileMarker.highlightAnimStep = 0;
    selection.hoverPhotoSlot = profileMarker.hoverPhotoSlot = -1;
    Paint(0);
}

// The host's cursor position: the map point in display coordinates.
void reportMapPoint(TrackPoint p)
{
    // The conversion runs at height 0; p is a copy, so the caller's point keeps its elevation.
    p.ele = 0;
    const TrackPoint shown = wgs84todisplay(p);
    if (std::isnan(shown.easting))
        logPrintf("NaN - wgs84todisplay\n");
    raise(EventId::mouseMoved, shown.easting, shown.northing, static_cast<int16_t>(shown.zone));
}

// The ground under the pointer in the 3-D view and its elevation, as the target's are told while
// the right button drags it. Over the sky there is no map point: the host is told so (not a
// number), and neither the position nor the elevation of the ground last under the pointer stays.
void reportGroundPosition(int x, int y)
{
    const std::optional<TrackPoint> ground = groundUnderPixel(x, y);
    if (!ground) {
        raise(EventId::mouseMoved, kNoPosition, kNoPosition, static_cast<int16_t>(view.UTMzone));
        raise(EventId::updateStatusBar, groundElevationText(kModelNoData));
        return;
    }
    reportMapPoint(*ground);
    raise(EventId::updateStatusBar,
        groundElevationText(groundElevation(ground->easting, ground->northing, ground->zone)));
}

void reportPosition(int x, int y)
{
    TrackPoint p{};
    screenToPoint(p, x, y);
    // Beyond a pole the map shows no ground: no coordinate rather than a latitude past 90.
    if (!(std::abs(p.lat) <= 90)) {
        // The negated test also brings a latitude that is not a number here, since every
        // comparison with one is false.
        raise(EventId::mouseMoved, kNoPosition, kNoPosition, static_cast<int16_t>(view.UTMzone));
        raise(EventId::updateStatusBar, std::string(kNoElevationText));
        return;
    }
    reportMapPoint(p);
    // The fraction is cut off before any unit conversion: 12.9 reads as 12 m, or as 39 ft (12 *
    // 3.28084 = 39.37).
    const double ele = std::trunc(mapPointElevation(p.lat, p.lon, true));
    std::string text;
    // Tested before the no-data bound, so a pending download keeps its own text wherever its
    // marker value lies.
    if (ele == kElevationDownloading)
        text = "Elevation = downloading...";
    else if (ele < kNoDataBelow)
        text = kNoElevationText;
    else
        text = "Elevation = " + elevationText(ele);
    raise(EventId::updateStatusBar, text);
}

} // namespace

// Runs the step that fits the view, the button and the mouse mode, then refreshes the position
// readout. Drags in the 3-D view return early without a readout, and the building view ignores the
// move altogether, leaving even the stored pointer as it was.
void handleMouseMove(int x, int y)
{
    const ViewMode viewMode = currentViewMode();
    if (viewMode == ViewMode::Building3d)
        return;
    resetCursor();
    interaction.pointerX = x;
    interaction.pointerY = y;
    if (viewMode == ViewMode::View3d && interaction.rightDragging) {
        if (pick3dPoint(x - interaction.cameraDragX, y - interaction.cameraDragY))
            rebuild3dScene();
        // Camera drags are measured from the previous move, unlike map drags, which are measured
        // from the press; without this update the same distance would be applied again.
        interaction.cameraDragX = x;
        interaction.cameraDragY = y;
        return;
    }
    const int16_t mode = paintInputs.mouseMode;
    if (paintInputs.leftDragging) {
        if (viewMode == ViewMode::View3d) {
            rotate3dCamera(-(x - interaction.cameraDragX), y - interaction.cameraDragY);
            interaction.cameraDragX = x;
            interaction.cameraDragY = y;
            return;
        }
        interaction.dragOffsetX = x - interaction.pressPointX;
        interaction.dragOffsetY = y - interaction.pressPointY;
        // This count splits box select: with nothing selected a drag stretches the rectangle,
        // otherwise it moves the selected points.
        const int32_t selected = selectedPointCount();
        if (mode == kPanMode)
            dragMap(x, y);
        else if (mode == kZoomBoxMode || mode == kReloadMode || (mode == kBoxSelectMode && selected < 1))
            updateDragRect(x, y);
        else if ((mode == kBoxSelectMode || mode == kPointMode) && selected > 0)
            moveSelection(x, y);
        else if (mode == kPointMode)
            Paint(0);
        else if (mode == kDrawMode)
            drawWithButton(x, y);
    } else if (mode == kQueryMode) {
        queryHover(x, y);
    } else if (mode == kDrawMode) {
        if (edits.workTrackPos > 0 && workingTracks.numPickedTracks != 0 && !edits.skipRubberBand)
            moveRubberBand(x, y);
        // The flag holds back the band for one move at most, as any draw-mode move without the
        // left button clears it.
        edits.skipRubberBand = false;
    }
    // The view mode is asked for again, because the steps above may have painted in the meantime.
    if (currentViewMode() == ViewMode::View3d) {
        // Only the readout changes: no frame is drawn for a plain move.
        reportGroundPosition(x, y);
        return;
    }
    if (currentViewMode() != ViewMode::Map2d)
        return;
    if (mode == kPanMode && !paintInputs.profileMarkerPoint && downloadState().showPhotos)
        photoHover(x, y);
    reportPosition(x, y);
    // This comes after photoHover so that a hovered picture keeps its own cursor. The link area is
    // the strip at the bottom left: with a text width of 200 and a height of 600 it covers x 11 to
    // 209 and y from 577 down.
    if (mode == kPanMode && view.showAttribution && !selection.hoverWaypoint)
        setMouseCursor(x > 10 && x < view.attributionTextWidth + 10 && y > view.height - 24 ? kLinkCursor : kPanCursor);
}

// Repeats the readout for the last stored pointer without a mouse event. A negative pointerX means
// there is no position to report.
void reportPointerPosition()
{
    if (interaction.pointerX < 0)
        return;
    const ViewMode mode = currentViewMode();
    if (mode == ViewMode::Map2d)
        reportPosition(interaction.pointerX, interaction.pointerY);
    else if (mode == ViewMode::View3d)
        reportGroundPosition(interaction.pointerX, interaction.pointerY);
}

} // namespace terrakit
