#pragma once
// The profile chart's picture: one column per pixel, walked once along the points, filled by
// the chosen shading and outlined in black. Drawn straight into an image, so a long track
// redraws in one pass without a call per pixel.
#include <QImage>
#include <cstdint>

#include "app/profile/profile_state.h"

namespace mapwright {

// The chart's and the strip's back colour (0x00BBGGRR).
inline constexpr uint32_t kProfileBackColor = 0x00C3CEC3;

// What one drawing of the chart uses: W and H are the plot area's last column and row.
struct ChartLayout {
    int W = 1, H = 1;
    int16_t xAxis = kAxisDistance;
    int16_t yAxis = kQuantityElevation;
    int16_t shading = kShadingStandard;
};

struct ChartScales {
    double span = 0;   // the x extent of the profile (metres or seconds)
    double xscale = 0; // x units per column
    double yscale = 0; // y units per row
};

// The x value of point i on the chart's axis (time counts from the first point).
double ChartX(int32_t i, int16_t xAxis);

// The scales of a drawing at ProfileZoom; false (and nothing changed) when the profile has no
// extent. Widens an empty elevation colour range as the chart needs it.
bool ComputeChartScales(const ChartLayout& layout, ChartScales& scales);

// ProfileOffset kept inside the profile: not before its start, and (winning) not so far that
// the chart would end after it.
void ClampChartOffset(const ChartLayout& layout, const ChartScales& scales);

// Fills the image (whose size is the picture box's) with the back colour and draws every
// column from ProfileOffset on, with the x axis line and the y axis line.
void DrawChartColumns(
    QImage& image, const ChartLayout& layout, const ChartScales& scales, const ProfileValidity& valid);

// A colour of the forms runtime (0x00BBGGRR) as an image pixel.
inline uint32_t PixelOf(uint32_t bgr)
{
    return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

} // namespace mapwright
