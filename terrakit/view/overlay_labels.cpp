// The texts of the overlay pass over the symbols: waypoint labels (those of large reference
// layers thinned by zoom), track names, the scale text, the credit line.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/port/text_encoding.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/track_number.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/labels.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/overlay_steps.h"
#include "terrakit/view/scale_bar.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

// Slots index dx.labelFonts and dx.fontColors; track names and the scale text share slot 1 with
// the grid's numbers in overlay_grids.cpp, so a change to that font shows in all three.
constexpr int kReferenceSlot = 2, kWaypointSlot = 0, kTrackNameSlot = 1, kScaleSlot = 1, kCreditSlot = 3;
constexpr uint32_t kWaypointShadowAlpha = 0xCF000000u;
// Labels are left out while the map moves over this many waypoints: they would smear.
constexpr int32_t kMovingLabelLimit = 250;
// A track is named at its sixth point, clear of the start marker.
constexpr int kNameAnchorPoint = 5;
constexpr size_t kNameBytes = 250;
constexpr int kHaloColourSlot = 2;
// Template server of the land-ownership overlay among the levels of the blended map's second set.
constexpr int kFirstTemplateLevel = 2000, kTemplateLevels = 20, kLandOwnershipServer = 9;
constexpr uint32_t kCreditBlue = 0xFF0000;

const LabelStyle kReferenceStyle{.centred = true, .boxed = false, .shadowed = true};

// The stride runs over a layer's indices before the deleted and view tests, so at an unchanged
// stride panning keeps the same waypoints labelled. With a stride of 4 the candidates are 0, 4, 8;
// if 4 is deleted, 5 does not take its place.
void drawReferenceLabels(double margin)
{
    // One stride over all reference layers: a small layer after a large one keeps the large one's.
    int labelStep = 1;
    for (const Layer& layer : gisLayers) {
        if (layer.waypoints.empty() || !layer.enabled)
            continue;
        labelStep = referenceLabelStep(layer.waypoints.size(), view.UTMzoom, labelStep);
        for (size_t k = 0; k < layer.waypoints.size(); k += static_cast<size_t>(labelStep)) {
            const Waypoint& w = layer.waypoints[k];
            if (!w.position.isDeleted() && insideWidenedView(w.position, margin))
                drawWaypointLabel(
                    kReferenceSlot, kReferenceStyle, dx.fontColors[kReferenceSlot] | kOverlayOpaque, 0, w);
        }
    }
    // Search results are labelled without thinning, whatever stride the layers above ended with.
    for (const Waypoint& w : searchResultsLayer.waypoints)
        if (!w.position.isDeleted() && insideWidenedView(w.position, margin))
            drawWaypointLabel(kReferenceSlot, kReferenceStyle, dx.fontColors[kReferenceSlot] | kOverlayOpaque, 0, w);
}

// Relies on drawOverlaySymbols having run earlier in the frame: it fills mapWaypointsDrawn, the
// number of map waypoints inside the widened view. While the map moves, 249 of them still get
// labels and 250 lose them all.
void drawMapWaypointLabels(const OverlayFrame& frame)
{
    if (!overlaySettings.showWaypoints || (view.viewMoving && frame.mapWaypointsDrawn >= kMovingLabelLimit))
        return;
    const LabelStyle style{.centred = false,
        .boxed = overlaySettings.waypointFontBackground,
        .shadowed = overlaySettings.waypointFontShadow};
    const uint32_t shadow = (overlaySettings.waypointFontShadowColor & 0xFFFFFFu) | kWaypointShadowAlpha;
    for (const Layer& layer : layers) {
        if (!layer.enabled)
            continue;
        for (const Waypoint& w : layer.waypoints) {
            // A photo loses its label while photos are shown, though it was counted in
            // mapWaypointsDrawn.
            if (w.position.isDeleted() || !insideWidenedView(w.position, frame.waypointMargin) ||
                (w.isPhoto() && downloadState().showPhotos))
                continue;
            // Unlike the reference labels, this colour is passed without kOverlayOpaque, so the
            // alpha held in fontColors counts; 0 is read as faint.
            drawWaypointLabel(kWaypointSlot, style, dx.fontColors[kWaypointSlot], shadow, w);
        }
    }
}

} // namespace

// trackIndex must be below layer.tracks.size(). An unnamed track gets the bare file name when it
// is alone in its layer, and a number before the file name when it has siblings, which would
// otherwise read the same.
std::string trackNameText(const Layer& layer, size_t trackIndex)
{
    const Track& t = layer.tracks[trackIndex];
    if (!t.name.empty())
        return std::string(port::utf8Prefix(t.name, kNameBytes));
    if (layer.tracks.size() > 1) {
        char text[kNameBytes + 1];
        // One line: a line break at the end would box the name in a second, empty line.
        std::snprintf(text, sizeof text, "Track #%d - %.30s", trackNumber(trackIndex), layer.fileName.c_str());
        return text;
    }
    return std::string(port::utf8Prefix(layer.fileName, kNameBytes));
}

namespace {

void drawTrackNames(double margin)
{
    if (!waypointDisplay.showTrackNames)
        return;
    const uint32_t shadow =
        (static_cast<uint32_t>(defaultColors[kHaloColourSlot].load()) & 0xFFFFFFu) | kWaypointShadowAlpha;
    for (const Layer& layer : layers) {
        if (!layer.enabled)
            continue;
        for (size_t k = 0; k < layer.tracks.size(); ++k) {
            const PointList& list = layer.tracks[k].list;
            if (list.count() < 1)
                continue;
            // A track of 3 points is named at index 2, its last; one of 100 at index 5. The count
            // test above keeps the index from becoming -1. Only this point is tested against the
            // view, so a track crossing the window goes unnamed when its anchor is deleted or
            // outside the margin.
            const TrackPoint& anchor = list.points[static_cast<size_t>(std::min(list.count() - 1, kNameAnchorPoint))];
            if (anchor.isDeleted() || !insideWidenedView(anchor, margin))
                continue;
            int x = 0, y = 0;
            worldToScreen(x, y, anchor);
            drawLabel(kTrackNameSlot, shadow, trackNameText(layer, k), x, y,
                {.centred = true, .boxed = true, .shadowed = list.selected != 0}, static_cast<uint32_t>(list.color));
            dx.spriteBatch->flush();
        }
    }
}

} // namespace

// Later labels lie over earlier ones, so track names end up on top and reference labels at the
// bottom.
void drawOverlayLabels(const OverlayFrame& frame)
{
    drawReferenceLabels(frame.waypointMargin);
    drawMapWaypointLabels(frame);
    drawTrackNames(frame.waypointMargin);
}

void drawOverlayCredits()
{
    const int height = windowHeight();
    if (displaySettings.showScale)
        drawLabel(kScaleSlot, kOverlayBlack, scaleBarLabel.scaleBarText, scaleBarLabel.scaleBarLabelX, height - 10,
            {.centred = true, .boxed = false, .shadowed = true}, dx.fontColors[kScaleSlot] | kOverlayOpaque);
    // Integer division groups the levels by server: 2180 to 2199 give 9, while 2179 gives 8 and
    // 2200 gives 10. The legend then replaces whatever credit text and link the view held.
    if (view.TileSet == kComboTileSet &&
        (paintInputs.comboTileSet2 - kFirstTemplateLevel) / kTemplateLevels == kLandOwnershipServer) {
        view.attributionText = "Land Ownership Legend (CLICK)";
        view.attributionLink = legendSettings.landOwnershipLegendLink;
        view.showAttribution = 1;
    }
    if (view.showAttribution)
        view.attributionTextWidth = drawLabel(kCreditSlot, kOverlayBlack, view.attributionText, 10, height - 24,
            {.centred = false, .boxed = true, .shadowed = false}, kCreditBlue | kOverlayOpaque);
}

} // namespace terrakit
