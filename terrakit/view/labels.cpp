/*
 * Measures, places and draws map labels with the font slots, the sprite batch and the line drawer
 * kept in dx, which must exist by then. drawLabel measures the text, shifts it when centred, drops
 * it when it is outside the window, then paints from back to front: box, shadow copies, text.
 * drawWaypointLabel feeds it a waypoint's chosen text at its screen position. referenceLabelStep
 * draws nothing; it works out how far to thin the labels of a large layer.
 */
#include "terrakit/view/labels.h"

#include <algorithm>
#include <cmath>

#include "terrakit/view/device_colors.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/primitives.h"
#include "terrakit/view/screen_mapping.h"

namespace terrakit {

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kDefaultLabelAlpha = 0xAF000000u;
// Provisional height of the rectangle handed to the measuring pass in drawLabel.
constexpr int kMeasuredHeight = 200;
constexpr int kMaxLabelStep = 128;

// (dx, dy) of the six shadow copies: no pure vertical offsets, so thin strokes stay readable.
constexpr int kShadowOffsets[6][2] = {{-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

uint32_t labelColour(uint32_t colour)
{
    // 0x0000FF becomes 0xAF0000FF, while 0x80FF0000 keeps its 0x80; a caller therefore cannot ask
    // for a fully transparent label.
    if ((colour & kAlphaMask) == 0)
        colour |= kDefaultLabelAlpha;
    return toDeviceColor(colour);
}

int widestLine(gfx::Font& font, const std::string& text)
{
    int widest = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // On the last line end is npos, and substr cuts the huge count at the end of the text. An
        // empty text is measured as one empty line.
        const std::string_view line = std::string_view(text).substr(start, end - start);
        widest = std::max(widest, font.textExtent(line).x);
        if (end == std::string::npos)
            return widest;
        start = end + 1;
    }
}

void drawBoxBar(int left, int right, int y, float width, uint32_t colour)
{
    // The bar is a single horizontal line as thick as the box is high, so y is the box's middle.
    dx.lineDrawer->setWidth(width);
    drawLine(left, y, right, y, colour);
}

constexpr uint32_t kTextFormat = gfx::TextLeft | gfx::TextTop | gfx::TextNoClip;

} // namespace

int drawLabel(
    int slot, uint32_t shadowColour, const std::string& text, int x, int y, LabelStyle style, uint32_t textColour)
{
    if (slot < 0 || slot >= kFontSlots || !dx.labelFonts[static_cast<size_t>(slot)])
        return 0;
    gfx::Font& font = *dx.labelFonts[static_cast<size_t>(slot)];
    const uint32_t shadow = labelColour(shadowColour), colour = labelColour(textColour);
    const int width = widestLine(font, text);
    gfx::Rect rect{x, y, x + width, y + kMeasuredHeight};
    font.drawText(nullptr, text, rect, gfx::TextCalcRect | kTextFormat, colour);
    if (style.centred) {
        // The given point becomes the text's middle: x = 100 with a width of 40 spans 80 to 120.
        const int dxHalf = width / 2, dyHalf = rect.height() / 2;
        rect = {rect.left - dxHalf, rect.top - dyHalf, rect.right - dxHalf, rect.bottom - dyHalf};
    }
    // Tested after centring, on the text's rectangle without box or shadow; one that just touches
    // an edge still counts as visible.
    if (rect.right < 0 || rect.bottom < 0 || rect.left > windowWidth() || rect.top > windowHeight())
        return 0;
    if (style.boxed) {
        const int middle = (rect.top + rect.bottom) / 2;
        dx.lineDrawer->begin();
        // Black goes first and the smaller white bar over it leaves the rim: text 14 high gives
        // bars 16 and 15 thick, the white one 2 pixels shorter.
        drawBoxBar(rect.left - 4, rect.right + 4, middle, static_cast<float>(rect.height() + 2), 0xFF000000u);
        drawBoxBar(rect.left - 3, rect.right + 3, middle, static_cast<float>(rect.height() + 1), 0xFFFFFFFFu);
        dx.lineDrawer->end();
    }
    // Text is laid out in window pixels, whatever a symbol or icon left as the sprite transform.
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
    if (style.shadowed) {
        for (const auto& offset : kShadowOffsets) {
            gfx::Rect moved{
                rect.left + offset[0], rect.top + offset[1], rect.right + offset[0], rect.bottom + offset[1]};
            font.drawText(dx.spriteBatch.get(), text, moved, kTextFormat, shadow);
        }
    }
    // A copy, so that the width returned comes from the measured rectangle.
    gfx::Rect place = rect;
    font.drawText(dx.spriteBatch.get(), text, place, kTextFormat, colour);
    return rect.right - rect.left;
}

std::string waypointLabelText(const Waypoint& waypoint)
{
    switch (overlaySettings.waypointDisplayField) {
    case 0: return waypoint.name.str();
    case 1: return waypoint.cmt.str();
    // An empty description becomes a blank, as an unknown field does; the other fields are
    // returned even when empty.
    case 2: return waypoint.desc.empty() ? " " : waypoint.desc;
    case 3: return waypoint.symbol.str();
    default: return " ";
    }
}

void drawWaypointLabel(int slot, LabelStyle style, uint32_t textColour, uint32_t shadowColour, const Waypoint& waypoint)
{
    int x = 0, y = 0;
    worldToScreen(x, y, waypoint.position);
    drawLabel(slot, shadowColour, waypointLabelText(waypoint), x + 4, y + 2, style, textColour);
}

int referenceLabelStep(size_t waypointCount, double utmZoom, int step)
{
    // 2 ^ ceil(zoom / per); powers from 2 ^ 7 on are capped anyway.
    auto stride = [&](double per) {
        const double power = std::ceil(utmZoom / per);
        // The cap comes before the power is taken: zoom 18000 over 450 would ask for 2 ^ 40, which
        // does not fit an int.
        return power >= 7 ? kMaxLabelStep : static_cast<int>(std::pow(2.0, power));
    };
    // 5000 waypoints at zoom 1000 give 1000 / 450, rounded up to 3, so every 8th label. Layers or
    // zooms below both pairs of limits keep the step passed in.
    if (waypointCount > 3000 && utmZoom > 400)
        step = stride(450);
    else if (waypointCount > 1000 && utmZoom > 1200)
        step = stride(1800);
    if (step >= kMaxLabelStep || step < 0)
        step = kMaxLabelStep;
    return step;
}

} // namespace terrakit
