#pragma once
// Text labels on the map: one font slot each, optionally boxed (white with a black rim) and
// shadowed (the text repeated around itself in the shadow colour).
#include <cstdint>
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

struct LabelStyle {
    bool centred = false, boxed = false, shadowed = false;
};

// Colours are COLORREF values with alpha on top; alpha 0 means 0xAF. Returns the label's width
// in pixels, or 0 when it lies wholly outside the window and is not drawn.
int drawLabel(
    int slot, uint32_t shadowColour, const std::string& text, int x, int y, LabelStyle style, uint32_t textColour);
// The waypoint's text chosen by waypointDisplayField, just right of and below its position.
void drawWaypointLabel(
    int slot, LabelStyle style, uint32_t textColour, uint32_t shadowColour, const Waypoint& waypoint);
// The text drawWaypointLabel shows for a waypoint.
std::string waypointLabelText(const Waypoint& waypoint);

// Stride through the waypoints of a large reference layer at a zoom (metres per pixel), so that
// the labels stay readable; step is the stride the previous layer left.
int referenceLabelStep(size_t waypointCount, double utmZoom, int step);

} // namespace terrakit
