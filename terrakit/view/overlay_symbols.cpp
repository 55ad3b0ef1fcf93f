// Waypoint symbols, search results, crossing points, the selection and the plain position dots:
// the marks that lie over the tracks and under every label.
#include <algorithm>
#include <cstdlib>

#include "terrakit/analysis/turns_crossings.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/symbol_table.h"
#include "terrakit/view/map_icons.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/overlay_steps.h"
#include "terrakit/view/primitives.h"
#include "terrakit/view/track_markers.h"

namespace terrakit {

namespace {

constexpr int kSelectedSlot = 4, kUnselectedSlot = 3;
constexpr float kWaypointDot = 6, kLiveDot = 8, kRunnerDot = 4, kCrossingDot = 12;
// Range-ring waypoints keep their ring spacing in feet in the comment.
constexpr double kRingFeetPerMetre = 3.2799999713897705;
constexpr const char* kRingSymbolMark = "PLS";
constexpr const char* kTextOnlySymbol = "Text Label (No Dot)";
constexpr int16_t kPhotoSpriteCell = 6, kHoveredPhotoCell = 7;
constexpr int kSearchResultCell = 11;
constexpr uint32_t kTurnColour = 0xFF1C1C, kSelfCrossingColour = 0x1CF7FF;
// The selection kind while the mouse rests on a photo waypoint.
constexpr int16_t kHoveredPhotoSelection = 3;

// The stored colour's top byte is dropped and alpha takes its place: 0x123456 with kOverlayFaint
// becomes 0xAF123456.
uint32_t slotColour(int slot, uint32_t alpha)
{
    return (static_cast<uint32_t>(defaultColors[static_cast<size_t>(slot)].load()) & 0xFFFFFFu) | alpha;
}

// Matches by address, not by coordinates, so a second waypoint at the same spot stays unselected.
// A change that moves the elements of layer.waypoints leaves the addresses in selectedPoints
// stale.
bool isSelected(const Layer& layer, const Waypoint& w)
{
    if (!layer.selected || selection.numSelected <= 0)
        return false;
    const auto& chosen = selection.selectedPoints;
    return std::find(chosen.begin(), chosen.end(), &w.position) != chosen.end();
}

void drawSymbol(const Waypoint& w, bool selected)
{
    const int row = symbolRow(w.symbol.view());
    // Symbols without a table row become dots. The text-only symbol, when it has no row, draws
    // nothing until it is selected; then a dot shows the selection.
    if (row < 0) {
        if (selected)
            drawPointSymbol(kWaypointDot, slotColour(kSelectedSlot, kOverlayFaint), w.position);
        else if (w.symbol.view() != kTextOnlySymbol)
            drawPointSymbol(kWaypointDot, slotColour(kUnselectedSlot, kOverlayFaint), w.position);
        return;
    }
    if (w.isPhoto())
        drawSpriteIcon(kPhotoSpriteCell, w.position, 1.0, 0);
    else if (const int cell = symbolCells[static_cast<size_t>(row)]; cell >= 0)
        drawWaypointSymbol(cell, selected, w.position);
}

void drawMapWaypoints(OverlayFrame& frame)
{
    if (!overlaySettings.showWaypoints)
        return;
    for (const Layer& layer : layers) {
        if (!layer.enabled)
            continue;
        for (const Waypoint& w : layer.waypoints) {
            // Rings come before the view test because they can reach into the window from a centre
            // far outside it. atoi reads the leading digits, so a comment of 328 gives about 100
            // metres and one without a number gives 0.
            if (!w.position.isDeleted() && w.symbol.view().find(kRingSymbolMark) != std::string_view::npos)
                drawRangeRings(
                    std::atoi(w.cmt.c_str()) / kRingFeetPerMetre, static_cast<uint32_t>(layer.color), w.position);
            if (w.position.isDeleted() || !insideWidenedView(w.position, frame.waypointMargin))
                continue;
            // drawMapWaypointLabels reads this count to decide on labels in motion; it grows even
            // where drawSymbol leaves nothing on the map.
            ++frame.mapWaypointsDrawn;
            drawSymbol(w, isSelected(layer, w));
        }
    }
}

// showWaypoints does not hide these, and they are drawn in the selected form.
void drawSearchResults(double margin)
{
    for (const Waypoint& w : searchResultsLayer.waypoints)
        if (!w.position.isDeleted() && insideWidenedView(w.position, margin))
            drawWaypointSymbol(kSearchResultCell, true, w.position);
}

void drawCrossings()
{
    // The search refills selection.crossings, so it must run before the list is read below. With
    // showCrossings off, points already listed are still drawn.
    if (crossingDisplay.showCrossings && crossingDisplay.flagTurnsAndCrossings)
        crossingDisplay.flagTurnsAndCrossings(crossingDisplay.crossingsLayerPath);
    if (selection.numCrossings <= 0)
        return;
    // The smaller of list and counter bounds the loop: a counter of 5 over 3 entries draws 3. A
    // point past the end of crossingMarks counts as unmarked and gets the plain dot.
    const size_t count = std::min(selection.crossings.size(), static_cast<size_t>(selection.numCrossings));
    for (size_t k = 0; k < count; ++k) {
        const TrackPoint* p = selection.crossings[k];
        if (!p || p->isDeleted())
            continue;
        const uint8_t mark = k < selection.crossingMarks.size() ? selection.crossingMarks[k] : kNoTurnMark;
        if (mark == kSharpTurnMark)
            drawPointSymbol(kCrossingDot, kTurnColour | kOverlayOpaque, *p);
        else if (mark == kSelfCrossingMark)
            drawPointSymbol(kCrossingDot, kSelfCrossingColour | kOverlayOpaque, *p);
        else
            drawPointSymbol(kWaypointDot, slotColour(kSelectedSlot, kOverlayOpaque), *p);
    }
}

void drawSelectedPoints()
{
    // Selected waypoints are left to drawMapWaypoints, which marks them by way of isSelected.
    if (selection.numSelected <= 0 || selection.selectionKind == kWaypointSelection)
        return;
    const size_t count = std::min(selection.selectedPoints.size(), static_cast<size_t>(selection.numSelected));
    for (size_t k = 0; k < count; ++k)
        if (const TrackPoint* p = selection.selectedPoints[k])
            drawPointSymbol(kWaypointDot, slotColour(kSelectedSlot, kOverlayOpaque), *p);
}

void drawPositionDots()
{
    const int count = workTrack.list.count();
    if (paintInputs.mouseMode == kMergeMode && workingTracks.numPickedTracks > 1 && count > 0) {
        // The phase picks the runner's point: 200 points at 0.25 give index 50, and at 1.0 the
        // product 200 is held to 199. The count must be above 0, or std::clamp would get an upper
        // bound below its lower one.
        const int at = std::clamp(static_cast<int>(count * paintInputs.pickedTrackPhase), 0, count - 1);
        drawPointSymbol(
            kRunnerDot, slotColour(kUnselectedSlot, kOverlayFaint), workTrack.list.points[static_cast<size_t>(at)]);
    }
    // The runner above is drawn whatever the icon; the live and profile dots only while iconNum is
    // 0.
    if (overlaySettings.iconNum != 0)
        return;
    if (paintInputs.livePositionActive)
        drawPointSymbol(kLiveDot, slotColour(kSelectedSlot, kOverlayFaint), liveIcons.livePosition);
    if (profileSettings.showProfileMarker)
        drawPointSymbol(kWaypointDot, slotColour(kSelectedSlot, kOverlayFaint), profileMarker.profileMarkerPos);
}

} // namespace

// The caller sets frame.waypointMargin beforehand, and drawOverlayLabels needs the count left in
// frame. The hovered photo's sprite goes over its ordinary one, and selected points over
// crossings, so the order decides what stays visible.
void drawOverlaySymbols(OverlayFrame& frame)
{
    drawMapWaypoints(frame);
    drawSearchResults(frame.waypointMargin);
    if (selection.selectionKind == kHoveredPhotoSelection && selection.hoverWaypoint)
        drawSpriteIcon(kHoveredPhotoCell, selection.hoverWaypoint->position, 1.0, 0);
    drawCrossings();
    drawSelectedPoints();
    drawPositionDots();
}

} // namespace terrakit
