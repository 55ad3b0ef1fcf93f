/*
 * Draws the profile into an image one pixel column at a time and provides the scales for it.
 * ComputeChartScales comes first and must return true; ClampChartOffset then brings the shared
 * ProfileOffset into range for those scales, and DrawChartColumns uses both. Drawing maps each
 * column to a sample through a remembered walk along the points, turns the sample's value into a
 * top row, and fills from the bottom row H up to it in the chosen shading. Rows count downwards,
 * so a higher value has a smaller row number.
 */
#include "app/profile/profile_chart.h"

#include <cmath>
#include <vector>

#include "app/profile/profile_data.h"
#include "app/profile/profile_state.h"
#include "app/profile/profile_units.h"
#include "app/shell/app_records.h"
#include "app/shell/color_helpers.h"

namespace mapwright {
namespace {

// Red is in the lowest byte (0xAF is 175), so these values go through PixelOf before they reach
// the image.
constexpr uint32_t kBandDark = 0x006496AF;  // RGB(175, 150, 100)
constexpr uint32_t kBandLight = 0x00C8FAC8; // RGB(200, 250, 200)
constexpr uint32_t kOutlineColor = 0;

// Writes the pixels of one column straight into the image.
class ColumnPainter {
public:
    explicit ColumnPainter(QImage& image) : image_(image), width_(image.width()), height_(image.height()) { }

    void point(int c, int row, uint32_t pixel)
    {
        if (c >= 0 && c < width_ && row >= 0 && row < height_)
            reinterpret_cast<uint32_t*>(image_.scanLine(row))[c] = pixel;
    }
    // Rows from `from` towards `to`, `to` itself left out, as the drawing layer draws lines.
    void line(int c, int from, int to, uint32_t pixel)
    {
        if (from == to || c < 0 || c >= width_)
            return;
        const int step = to > from ? 1 : -1;
        for (int row = from; row != to; row += step)
            point(c, row, pixel);
    }
    void horizontal(int row, int from, int to, uint32_t pixel)
    {
        if (row < 0 || row >= height_)
            return;
        const int step = to > from ? 1 : -1;
        for (int c = from; c != to; c += step)
            point(c, row, pixel);
    }

private:
    QImage& image_;
    int width_, height_;
};

// The elevation colour of every row for horizontal shading, measured from the lowest point.
std::vector<uint32_t> horizontalRowColours(int H, double yscale)
{
    std::vector<uint32_t> colours(static_cast<size_t>(H) + 2);
    for (int i = 0; i <= H; ++i) {
        // The division relies on ComputeChartScales having forced the elevation range apart.
        // Example: H = 200, 0.5 metres a row, lowest point 100 and range 100 to 200 give ratio 0
        // at row 200 and 0.5 at row 100.
        const double ratio = ((H - i) * yscale + PointsMinElevation - RangeElevMin) / (RangeElevMax - RangeElevMin);
        colours[static_cast<size_t>(i)] = PixelOf(static_cast<uint32_t>(ColorRamp(ratio)));
    }
    colours[static_cast<size_t>(H) + 1] = colours[static_cast<size_t>(H)];
    return colours;
}

// A speed needs a time step from the previous point, so points without one get the lowest colour,
// as do the first two points. An empty speed range does too, which avoids dividing by zero.
double speedShadingRatio(int32_t idx)
{
    if (idx <= 1)
        return 0;
    const ProfilePoint& p = ProfilePoints[static_cast<size_t>(idx)];
    if (p.Time == 0 || p.Time == ProfilePoints[static_cast<size_t>(idx) - 1].Time)
        return 0;
    if (RangeSpeedMax - RangeSpeedMin == 0)
        return 0;
    return (computeSpeed(idx) - RangeSpeedMin) / (RangeSpeedMax - RangeSpeedMin);
}

void drawStandardBands(ColumnPainter& paint, int c, int H, double y)
{
    const int yr = RoundPixel(y);
    // Band edges sit at fixed rows so that stripes line up across columns; edges above the profile
    // are pulled down to it. With H = 200 and y = 120 they become 150, 120, 120, 120: dark from
    // 200 to 151, light from 150 to 121, and two empty lines that paint nothing.
    int bounds[4] = {RoundPixel(3.0 * H / 4), RoundPixel(H / 2.0), RoundPixel(H / 4.0), 0};
    for (int& b : bounds)
        if (y > b)
            b = yr;
    const uint32_t dark = PixelOf(kBandDark), light = PixelOf(kBandLight);
    paint.line(c, H, bounds[0], dark);
    paint.line(c, bounds[0], bounds[1], light);
    paint.line(c, bounds[1], bounds[2], dark);
    paint.line(c, bounds[2], bounds[3], light);
}

// The point each column shows, as the column walk along the points reaches it; kept while the
// samples and the chart's x range stay the same, so that drawing another quantity or shading, or
// drawing again, costs the columns alone and not a walk over every sample.
struct ColumnWalk {
    uint64_t samples = 0;
    int32_t count = -1;
    int16_t xAxis = -1;
    double offset = 0, xscale = 0;
    int W = -1;
    std::vector<int32_t> points; // one per drawn column, from column 0; none past the last point
};

const std::vector<int32_t>& columnPoints(const ChartLayout& layout, const ChartScales& scales)
{
    static ColumnWalk kept;
    const int32_t n = ProfilePointCount;
    // Whatever changes the walk has to be in this comparison, or a stale mapping would be drawn.
    // The quantity shown is absent because it does not affect which sample a column shows. Only
    // one walk is kept, and the returned reference shows the new contents after a later call with
    // other values.
    if (kept.samples == ProfileSamplesVersion() && kept.count == n && kept.xAxis == layout.xAxis &&
        kept.offset == ProfileOffset && kept.xscale == scales.xscale && kept.W == layout.W)
        return kept.points;
    kept = {ProfileSamplesVersion(), n, layout.xAxis, ProfileOffset, scales.xscale, layout.W, {}};
    kept.points.reserve(static_cast<size_t>(layout.W) + 1);
    double rem = ProfileOffset;
    int32_t idx = 0;
    for (int c = 0; c <= layout.W; ++c) {
        // rem is the distance from the current point to the column's right edge; the walk moves on
        // while it is positive, so a column shows the first point at or beyond that edge. Example:
        // points at 0, 30 and 60 with 20 a column give points 1, 2, 2. At the fourth column the
        // last point is passed, idx becomes n and the list ends.
        rem += scales.xscale;
        while (rem > 0 && idx < n) {
            if (idx == n - 1) {
                idx = n;
            } else {
                rem -= ChartX(idx + 1, layout.xAxis) - ChartX(idx, layout.xAxis);
                ++idx;
            }
        }
        if (idx >= n)
            break;
        kept.points.push_back(idx);
    }
    return kept.points;
}

} // namespace

// Times count from the first sample and distances are used as stored. The time axis reads point 0,
// so there must be at least one point.
double ChartX(int32_t i, int16_t xAxis)
{
    const ProfilePoint& p = ProfilePoints[static_cast<size_t>(i)];
    if (xAxis == kAxisTime)
        return static_cast<double>(p.Time - ProfilePoints[0].Time);
    return p.Dist;
}

bool ComputeChartScales(const ChartLayout& layout, ChartScales& scales)
{
    if (ProfilePointCount <= 0 || !ProfileReady)
        return false;
    const double span = ChartX(ProfilePointCount - 1, layout.xAxis);
    // A track with no extent along x would give a zero scale; the caller gets false and scales
    // stays untouched.
    if (span == 0)
        return false;
    scales.span = span;
    // Example: a span of 10000 at zoom 2 over 500 pixels gives 10 a pixel. W and H must not be
    // zero.
    scales.xscale = span / ProfileZoom / layout.W;
    const QuantityRange range = HeightRange(layout.yAxis);
    scales.yscale = (range.max - range.min) / layout.H;
    // Widens the shared elevation range for a flat track, because the colour ratio of horizontal
    // shading divides by its width.
    if (RangeElevMax == RangeElevMin)
        RangeElevMax = RangeElevMin + 1;
    return true;
}

void ClampChartOffset(const ChartLayout& layout, const ChartScales& scales)
{
    if (ProfileOffset < 0)
        ProfileOffset = 0;
    // The furthest start that still fills the chart: with span 10000 and 5000 in view, an offset
    // of 7000 goes back to 5000.
    const double lastStart = scales.span - layout.W * scales.xscale;
    if (lastStart < ProfileOffset)
        ProfileOffset = lastStart;
}

void DrawChartColumns(QImage& image, const ChartLayout& layout, const ChartScales& scales, const ProfileValidity& valid)
{
    image.fill(PixelOf(kProfileBackColor));
    ColumnPainter paint(image);
    const int W = layout.W, H = layout.H;
    const uint32_t black = PixelOf(kOutlineColor);
    std::vector<uint32_t> rowColours;
    if (layout.shading == kShadingHorizontal)
        rowColours = horizontalRowColours(H, scales.yscale);

    const std::vector<int32_t>& columns = columnPoints(layout, scales);
    int previousTop = 0;
    // The list may be shorter than the chart; columns after its end keep the background.
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const int32_t idx = columns[static_cast<size_t>(c)];
        // The ratio functions are given this copy, so idx remains the column's own point for the
        // speed shading.
        int32_t at = idx;
        const double hr = getHeightRatio(at, layout.yAxis, valid);
        const double y = H * hr;
        const int yr = RoundPixel(y);
        switch (layout.shading) {
        case kShadingStandard: drawStandardBands(paint, c, H, y); break;
        case kShadingVertical:
            at = idx;
            paint.line(c, H, yr, PixelOf(static_cast<uint32_t>(ColorRamp(getColorRatio(at, layout.yAxis, valid)))));
            break;
        case kShadingHorizontal:
            for (int row = yr + 1; row <= H; ++row)
                paint.point(c, row, rowColours[static_cast<size_t>(row)]);
            break;
        case kShadingSpeed:
            paint.line(c, H, yr, PixelOf(static_cast<uint32_t>(ColorRamp(speedShadingRatio(idx)))));
            break;
        default: paint.line(c, H, yr, black); break;
        }
        // Unshaded columns are already solid black and need no outline. The others get their top
        // pixel and a vertical join to the previous top: from row 40 to a previous 44 it fills 40
        // to 43, which closes gaps on steep parts.
        if (layout.shading != kShadingNone) {
            paint.point(c, yr, black);
            if (c > 0)
                paint.line(c, yr, previousTop, black);
        }
        previousTop = yr;
    }
    // The frame comes last so that it covers any data painted in column W. It uses row H + 1 and
    // column W, so the image needs W + 1 columns and H + 2 rows to show it whole.
    paint.horizontal(H + 1, 0, W, black);
    paint.line(W, 0, H + 2, black);
}

} // namespace mapwright
