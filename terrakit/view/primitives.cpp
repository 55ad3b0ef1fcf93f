/*
 * Draws lines, discs, arrows and circles in screen pixels. Lines and circles go to the line object
 * in dx, discs and arrows to its sprite batch, and drawRect uses both. Apart from drawRangeRings,
 * which opens its own line batch, these functions begin and end nothing themselves, so the caller
 * must have the object they use open. Map positions are first turned into pixels through
 * worldToScreen.
 */
#include "terrakit/view/primitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "terrakit/model/geodesy.h"
#include "terrakit/view/device_colors.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

// The point sprite's size at which it is drawn 1:1.
constexpr float kDiscUnit = 15.0f;
constexpr float kArrowCentre = 20.0f;
// A little more than a full turn, so the last segment closes the circle.
constexpr double kCircleEnd = 6.597344265394378;
constexpr int kRangeRings = 100;
constexpr uint32_t kOpaque = 0xFF000000u;

} // namespace

void drawLine(int x1, int y1, int x2, int y2, uint32_t colour)
{
    const gfx::Vec2 points[2] = {
        {static_cast<float>(x1), static_cast<float>(y1)}, {static_cast<float>(x2), static_cast<float>(y2)}};
    dx.lineDrawer->draw(points, 2, colour);
}

void drawRect(uint32_t colour, int left, int top, int right, int bottom)
{
    drawLine(left, top, right, top, colour);
    drawLine(right, top, right, bottom, colour);
    drawLine(right, bottom, left, bottom, colour);
    drawLine(left, bottom, left, top, colour);
    // The corner discs come out opaque even when colour is translucent, because drawDisc forces
    // full alpha; the sides keep the alpha they are given.
    drawDisc(colour, static_cast<float>(left), static_cast<float>(top), 6);
    drawDisc(colour, static_cast<float>(right), static_cast<float>(top), 6);
    drawDisc(colour, static_cast<float>(right), static_cast<float>(bottom), 6);
    drawDisc(colour, static_cast<float>(left), static_cast<float>(bottom), 6);
}

void drawRect(const gfx::Rect& rect, uint32_t colour)
{
    drawRect(colour, rect.left, rect.top, rect.right, rect.bottom);
}

void drawDisc(uint32_t colour, float x, float y, float size)
{
    const float scale = size / kDiscUnit;
    if (scale <= 0)
        return;
    dx.spriteBatch->setTransform(gfx::Matrix::scaling(scale, scale, 1));
    const gfx::Vec3 centre{kPointSpriteCentre, kPointSpriteCentre, 0};
    // The transform scales the position along with the sprite, so the position is divided first:
    // size 30 gives scale 2, and x = 100 is passed as 50 and lands on 100.
    const gfx::Vec3 position{x / scale, y / scale, 0};
    MW_DX_CHECK(dx.spriteBatch->draw(dx.pointTexture, nullptr, &centre, &position, colour | kOpaque));
}

void drawPointSymbol(float size, uint32_t colourref, const TrackPoint& point)
{
    if (size == 0)
        size = 4;
    int x = 0, y = 0;
    worldToScreen(x, y, point);
    uint32_t colour = toDeviceColor(colourref);
    if ((colour & kOpaque) == 0)
        colour |= 0xAF000000u;
    drawDisc(colour, static_cast<float>(x), static_cast<float>(y), size);
}

void drawArrow(float x, float y, double angle, uint32_t colour)
{
    // ArrowSize scales the sprite: 1 draws it at its own size.
    const float a = overlaySettings.ArrowSize;
    const gfx::Vec2 scaling{a, a};
    const gfx::Vec2 turnCentre{kArrowCentre * a, kArrowCentre * a};
    const gfx::Vec2 translation{x - kArrowCentre * a, y - kArrowCentre * a};
    // The unrotated sprite points right, so a quarter turn is taken off: angle 0, north, turns it
    // to point up. The pivot is scaled too because the turn follows the scaling.
    dx.spriteBatch->setTransform(gfx::Matrix::transformation2D(
        nullptr, &scaling, &turnCentre, static_cast<float>(angle - kPi / 2), &translation));
    MW_DX_CHECK(dx.spriteBatch->draw(dx.arrowTexture, nullptr, nullptr, nullptr, colour));
}

void drawCircle(uint32_t colourref, int cx, int cy, double radius)
{
    const uint32_t colour = toDeviceColor(colourref) | kOpaque;
    // Segments are about 10 pixels long until the step meets its floor: radius 50 gives 0.2
    // radians, while radius 400 gives 0.025, raised to 0.05, which caps a circle at about 132
    // points.
    const double step = std::max(10 / radius, 0.05);
    std::vector<gfx::Vec2> points;
    for (double t = 0; t <= kCircleEnd; t += step)
        points.push_back(
            {static_cast<float>(cx + radius * std::sin(t)), static_cast<float>(cy + radius * std::cos(t))});
    // A radius from zero to about 1.5 pixels steps past the end after one point, so nothing is
    // drawn.
    if (points.size() >= 2)
        dx.lineDrawer->draw(points.data(), static_cast<int>(points.size()), colour);
}

void drawRangeRings(double spacing, uint32_t colourref, const TrackPoint& point)
{
    dx.lineDrawer->setWidth(2.0f);
    dx.lineDrawer->setPatternScale(2.0f);
    dx.lineDrawer->setPattern(0xFFFFFFFFu);
    dx.lineDrawer->begin();
    int x = 0, y = 0;
    worldToScreen(x, y, point);
    // Metres become pixels here: at 10 metres per pixel a spacing of 1000 gives radii of 100, 200
    // and so on up to 10000.
    for (int ring = 1; ring <= kRangeRings; ++ring)
        drawCircle(colourref, x, y, ring * spacing / viewGrid.viewMetersPerPixel);
    dx.lineDrawer->end();
}

} // namespace terrakit
