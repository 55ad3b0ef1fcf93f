/*
 * Draws icons and waypoint symbols by cutting a cell from a texture sheet and placing it with a
 * transform on the shared sprite batch. An icon number or rider state is first turned into a cell,
 * the position into a window pixel, and icons that fail the window test are dropped before any
 * drawing. drawLiveIcons runs the live position, the profile marker and the simulated riders
 * through the same sprite routine. The batch is neither begun nor ended here, and the animation
 * phase carries over from one drawing to the next.
 */
#include "terrakit/view/map_icons.h"

#include <algorithm>
#include <cmath>

#include "terrakit/analysis/agent_table.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/view/builtin_images.h"
#include "terrakit/view/device_colors.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/primitives.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/track_markers.h"

namespace terrakit {

// Rows may share a cell (rows 3 and 22 both give 11), so a cell cannot be traced back to a single
// row.
const std::array<int16_t, kSymbolRows> symbolCells = {0, 61, 12, 11, 16, 17, 54, 13, 110, 90, 27, 15, 113, 25, 109, 134,
    141, 140, 18, 19, 36, 44, 11, 10, 9, 73, 31, 14, 70, 95, 24, 21, 67, 116, 26, 66, 88, -1, 25, 84, 153, 151, 134,
    135, 117, 152, 130, 62, 78, 79, 80, 64, 63, 142, 131, 128, 136, 114, 116, 132, 34, 29, 115, 145, 45, 122, 154, 149,
    69, 33, 147, 109, 139, 148, 24, 60, 21, 83, 72, 34, 45, 142, 154, 89, 86, 34, 155, 13, 141, 141, 149, 127, 72, 68,
    76, 10};

LiveIconState liveIcons;

namespace {

constexpr double kSmallestIconScale = 0.25;
// Cells that turn about their centre; the others turn about their foot.
constexpr int kHeadingCell = 9, kSecondHeadingCell = 21;
// Cells 11 to 20 stand on the position; the others are centred on it.
constexpr int kFirstStandingCell = 11, kLastStandingCell = 20;
// Drawn at a third of its size and never turned.
constexpr int kSmallCell = 22;
// These two icons are animated: the runner uses cells 11 to 16 and the rider 17 to 20, which
// together are exactly the standing cells above. Changing a frame count or first frame means
// changing that range as well.
constexpr int kRunnerIcon = 9, kRiderIcon = 2;
constexpr int kRunnerFrames = 6, kRiderFrames = 4;
constexpr int kFirstRunnerFrame = 11, kFirstRiderFrame = 17;
constexpr int kHighlightSlot = 4;
// Simulated riders: icon 2 while riding, icon 9 at rest while stopped after a meeting, the first
// frame of animated icon 2 on the way home. The heading flag turns the icon west; it shrinks as
// the rider's budget runs out.
constexpr int16_t kRidingCell = 1, kStoppedCell = 8, kRidingHomeCell = 17;
// Added to the remaining budget fraction, so a rider shrinks from 1.75 at a full budget to 0.75 at
// none.
constexpr double kRiderBaseScale = 0.75;

} // namespace

int iconCell(int iconNum)
{
    if (iconNum >= 1 && iconNum <= 11)
        return iconNum - 1;
    // Cells 11 to 20 hold animation frames, so icons 12 and 13 skip past them to cells 21 and 22.
    if (iconNum == 12 || iconNum == 13)
        return iconNum + 9;
    return -1;
}

void drawSpriteIcon(int16_t cell, const TrackPoint& p, double scale, double angle)
{
    if (cell < 0 || cell >= kSpriteCells || !dx.spritesTexture)
        return;
    // The floor keeps an icon visible when its scale comes out tiny or negative, as it can for an
    // elevation below the shading range.
    scale = std::max(scale, kSmallestIconScale);
    const SheetCell& c = spriteCells[cell];
    const int w = pixelOf(c.width * scale), h = pixelOf(c.height * scale);
    int px = 0, py = 0;
    worldToScreen(px, py, p);
    if (px - w / 2 < 0 || py - h / 2 < 0 || px + w / 2 > windowWidth() || py + h / 2 > windowHeight())
        return;
    if (cell == kSmallCell) {
        scale /= 3;
        angle = 0;
    }
    float sx = static_cast<float>(scale);
    float turn = static_cast<float>(-angle);
    // Past a quarter turn the icon is mirrored and turned by the rest. An angle of pi gives a
    // mirrored icon with no turn, facing west upright; 3/4 pi gives a mirrored icon turned by 1/4
    // pi. Smaller angles are just negated, because window rows count downwards.
    if (std::fabs(angle) > kPi / 2) {
        sx = -sx;
        turn = static_cast<float>(kPi - angle);
    }
    const float halfW = c.width / 2.0f, halfH = c.height / 2.0f;
    const bool aboutCentre = cell == kHeadingCell || cell == kSecondHeadingCell;
    const bool standing = cell >= kFirstStandingCell && cell <= kLastStandingCell;
    const gfx::Vec2 scalingCentre{halfW, halfH};
    const gfx::Vec2 scaling{sx, static_cast<float>(scale)};
    const gfx::Vec2 turnCentre{halfW, aboutCentre ? halfH : static_cast<float>(c.height)};
    // A standing cell is shifted up by its full height, the others by half, which puts the foot or
    // the centre on the position.
    const gfx::Vec2 translation{px - halfW, py - (standing ? static_cast<float>(c.height) : halfH)};
    dx.spriteBatch->setTransform(
        gfx::Matrix::transformation2D(&scalingCentre, &scaling, &turnCentre, turn, &translation));
    const gfx::Rect source{c.x, c.y, c.x + c.width, c.y + c.height};
    MW_DX_CHECK(dx.spriteBatch->draw(dx.spritesTexture, &source, nullptr, nullptr, 0xFFFFFFFFu));
}

void drawWaypointSymbol(int cell, bool highlighted, const TrackPoint& p)
{
    if (cell < 0 || cell >= kSymbolCells || !dx.symbolsTexture)
        return;
    double t = overlaySettings.WaypointIconSize;
    if (highlighted)
        t *= 1.25;
    const int w = pixelOf(21 * t), h = pixelOf(16 * t);
    int px = 0, py = 0;
    worldToScreen(px, py, p);
    // Unlike drawSpriteIcon, this gives up only when the symbol lies wholly outside, so symbols
    // are cut at the window's edge instead of vanishing near it.
    if (px + w / 2 < 0 || py + h / 2 < 0 || px - w / 2 > windowWidth() || py - h / 2 > windowHeight())
        return;
    const uint32_t highlight = toDeviceColor(static_cast<uint32_t>(defaultColors[kHighlightSlot].load()));
    if (highlighted) {
        // The disc goes first and the batch is flushed before the symbol is queued, which keeps
        // the symbol on top.
        drawDisc(highlight, static_cast<float>(px), static_cast<float>(py), static_cast<float>(15 * t));
        dx.spriteBatch->flush();
    }
    // Half of the nominal 21 by 16 cell, rounded down; the translation below subtracts the same
    // numbers so that the symbol stays centred at any size.
    const gfx::Vec2 scalingCentre{10, 8};
    const gfx::Vec2 scaling{static_cast<float>(t), static_cast<float>(t)};
    const gfx::Vec2 translation{static_cast<float>(px - 10), static_cast<float>(py - 8)};
    dx.spriteBatch->setTransform(gfx::Matrix::transformation2D(&scalingCentre, &scaling, nullptr, 0, &translation));
    const SheetCell c = symbolCell(cell);
    const gfx::Rect source{c.x, c.y, c.x + c.width, c.y + c.height};
    // The OR lifts each channel to at least 0x7F, so a highlighted symbol takes on the tint but
    // keeps about half its brightness in the other channels. Plain white leaves the texture
    // unchanged.
    const uint32_t modulation = highlighted ? highlight | 0xFF7F7F7Fu : 0xFFFFFFFFu;
    MW_DX_CHECK(dx.spriteBatch->draw(dx.symbolsTexture, &source, nullptr, nullptr, modulation));
}

namespace {

double elevationRatio(double ele)
{
    // A flat or unset range makes the division infinite or NaN, which becomes 0 here. Elevations
    // outside the range give ratios below 0 or above 1.
    const double range = shadeRange.rangeMaxElevation - shadeRange.rangeMinElevation;
    const double ratio = (ele - shadeRange.rangeMinElevation) / range;
    return std::isfinite(ratio) ? ratio : 0;
}

void drawProfileIcon()
{
    const int icon = overlaySettings.iconNum;
    const TrackPoint& p = profileMarker.profileMarkerPos;
    const double angle = profileMarker.profileMarkerHeading;
    if (icon == kRunnerIcon || icon == kRiderIcon) {
        const bool runner = icon == kRunnerIcon;
        float& phase = liveIcons.liveIconPhase;
        // The phase advances per drawing, not per unit of time: at a speed ratio of 1 each picture
        // lasts two drawings. The absolute value makes the legs move forwards for negative speeds
        // too.
        phase += std::fabs(profileMarker.profileMarkerSpeedRatio) * 0.5f;
        const float frames = runner ? kRunnerFrames : kRiderFrames;
        if (phase >= frames)
            phase -= frames;
        // A single subtraction may not bring a large step, or a phase left by the longer runner
        // cycle, back into range, so the clamp keeps the cell inside its animation.
        const int frame = std::clamp(static_cast<int>(std::floor(phase)), 0, static_cast<int>(frames) - 1);
        const int cell = (runner ? kFirstRunnerFrame : kFirstRiderFrame) + frame;
        drawSpriteIcon(static_cast<int16_t>(cell), p, std::fabs(elevationRatio(p.ele)) + 1.5, angle);
        return;
    }
    // A point without elevation is drawn at normal size; otherwise the icon grows from 1 at the
    // bottom of the shading range to 2 at its top.
    const double scale = p.ele == kNoElevation ? 1.0 : 1 + elevationRatio(p.ele);
    drawSpriteIcon(static_cast<int16_t>(iconCell(icon)), p, scale, angle);
}

} // namespace

int16_t riderCell(int16_t state)
{
    switch (state) {
    case kAgentStopped: return kStoppedCell;
    case kAgentRidingHome: return kRidingHomeCell;
    default: return kRidingCell;
    }
}

void drawLiveIcons()
{
    const int cell = iconCell(overlaySettings.iconNum);
    if (paintInputs.livePositionActive && cell >= 0)
        drawSpriteIcon(static_cast<int16_t>(cell), liveIcons.livePosition, 1.0, 0);
    if (profileSettings.showProfileMarker && cell >= 0)
        drawProfileIcon();
    if (jobFlags.simRunning) {
        // A negative count is raised to 0 before the cast, which would otherwise turn it into a
        // huge number, and the list's real size limits the rest.
        const size_t count =
            std::min(simAgents.agents.size(), static_cast<size_t>(std::max(0, simAgents.simNumAgents)));
        for (size_t i = 0; i < count; ++i) {
            const SimAgent& agent = simAgents.agents[i];
            if (agent.active)
                drawSpriteIcon(riderCell(agent.state), agent.position, agent.budgetFraction + kRiderBaseScale,
                    agent.heading ? kPi : 0.0);
        }
    }
}

} // namespace terrakit
