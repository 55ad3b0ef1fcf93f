// The chart's columns on a five-point hill, one probe table per shading: the fill under the
// value, the black value row and the joins between columns, the back colour above.
#include "app/profile/profile_chart.h"

#include <QImage>
#include <gtest/gtest.h>
#include <vector>

#include "app/profile/profile_data.h"
#include "app/profile/profile_state.h"
#include "app/shell/app_records.h"
#include "app/shell/color_helpers.h"
#include "app/shell/settings_vars.h"

namespace {

using namespace mapwright;

constexpr int kW = 40, kH = 20;

uint32_t ramp(double ratio) { return PixelOf(static_cast<uint32_t>(ColorRamp(ratio))); }
const uint32_t kBack = PixelOf(kProfileBackColor);
const uint32_t kBlackPixel = PixelOf(0);
const uint32_t kDark = PixelOf(0x006496AF);
const uint32_t kLight = PixelOf(0x00C8FAC8);

struct Probe {
    int column, row;
    uint32_t pixel;
};

class ChartColumns : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettingVariables();
        ResetProfileState();
        // 100 m apart and 10 s apart: 150, 200, 150 and 100 m show in columns 0-9, 10-19,
        // 20-29 and 30-39.
        const double eles[] = {100, 150, 200, 150, 100};
        ProfilePoints.assign(6, ProfilePoint{});
        for (int i = 0; i < 5; ++i) {
            ProfilePoints[static_cast<size_t>(i)].Ele = eles[i];
            ProfilePoints[static_cast<size_t>(i)].Dist = 100.0 * i;
            ProfilePoints[static_cast<size_t>(i)].Time = 1000 + 10 * i;
        }
        ProfilePointCount = 5;
        ProfileReady = true;
        PointsMinElevation = RangeElevMin = 100;
        PointsMaxElevation = RangeElevMax = 200;
        RangeSpeedMin = 0;
        RangeSpeedMax = 72000;
        valid.elevvalid = valid.timevalid = true;
    }
    void TearDown() override
    {
        ProfilePoints.clear();
        ProfilePointCount = 0;
        ResetProfileState();
    }

    QImage draw(int16_t shading)
    {
        ChartLayout layout{kW, kH, kAxisDistance, kQuantityElevation, shading};
        ChartScales scales;
        EXPECT_TRUE(ComputeChartScales(layout, scales));
        ClampChartOffset(layout, scales);
        QImage image(kW + 10, kH + 5, QImage::Format_RGB32);
        DrawChartColumns(image, layout, scales, valid);
        return image;
    }

    static void expectProbes(const QImage& image, const std::vector<Probe>& probes)
    {
        for (const Probe& p : probes) {
            SCOPED_TRACE(testing::Message() << "column " << p.column << " row " << p.row);
            EXPECT_EQ(image.pixel(p.column, p.row) | 0xFF000000u, p.pixel);
        }
    }

    ProfileValidity valid;
};

TEST_F(ChartColumns, StandardShadingStopsItsBandsAtTheValue)
{
    expectProbes(draw(kShadingStandard),
        {
            {15, 20, kDark},
            {15, 16, kDark},
            {15, 15, kLight},
            {15, 11, kLight},
            {15, 10, kDark},
            {15, 6, kDark},
            {15, 5, kLight},
            {15, 1, kLight},
            {15, 0, kBlackPixel},
            {5, 20, kDark},
            {5, 15, kLight},
            {5, 11, kLight},
            {5, 10, kBlackPixel},
            {5, 9, kBack},
            {5, 0, kBack},
            // The join up from 150 m to 200 m at the first column of the top.
            {10, 9, kBlackPixel},
            {10, 1, kBlackPixel},
            {10, 0, kBlackPixel},
            // The lowest point sits on the bottom row.
            {35, 20, kBlackPixel},
            {35, 19, kBack},
        });
}

TEST_F(ChartColumns, VerticalShadingColoursTheColumnByTheValue)
{
    expectProbes(draw(kShadingVertical),
        {
            {5, 20, ramp(0.5)},
            {5, 11, ramp(0.5)},
            {5, 10, kBlackPixel},
            {5, 9, kBack},
            {15, 20, ramp(1)},
            {15, 1, ramp(1)},
            {15, 0, kBlackPixel},
        });
}

TEST_F(ChartColumns, HorizontalShadingColoursEachRowByItsElevation)
{
    // 5 m a row: row 15 is 25 m above the lowest point, a quarter of the range.
    expectProbes(draw(kShadingHorizontal),
        {
            {5, 15, ramp(0.25)},
            {25, 15, ramp(0.25)},
            {15, 15, ramp(0.25)},
            {15, 1, ramp(0.95)},
            {5, 11, ramp(0.45)},
            {5, 10, kBlackPixel},
            {5, 9, kBack},
        });
}

TEST_F(ChartColumns, SpeedShadingColoursBySpeedAndTheSecondPointByTheBottom)
{
    // Every step is 36 km/h, half the range; the column of point 1 takes the bottom colour.
    expectProbes(draw(kShadingSpeed),
        {
            {5, 20, ramp(0)},
            {5, 11, ramp(0)},
            {15, 20, ramp(0.5)},
            {25, 15, ramp(0.5)},
            {25, 10, kBlackPixel},
        });
}

TEST_F(ChartColumns, NoShadingDrawsABlackColumnUpToTheValue)
{
    expectProbes(draw(kShadingNone),
        {
            {5, 20, kBlackPixel},
            {5, 11, kBlackPixel},
            {5, 10, kBack},
            {15, 1, kBlackPixel},
            {15, 0, kBack},
        });
}

TEST_F(ChartColumns, TheAxesBoundThePlotAndColumnsPastTheEndStayEmpty)
{
    const QImage image = draw(kShadingVertical);
    expectProbes(image,
        {{0, kH + 1, kBlackPixel}, {kW - 1, kH + 1, kBlackPixel}, {kW, 0, kBlackPixel}, {kW, kH + 1, kBlackPixel},
            {kW + 1, 5, kBack}});
    // Zoomed four times at the end of the profile: the last drawn column holds the last point.
    ProfileZoom = 4;
    ProfileOffset = 1e9;
    ChartLayout layout{kW, kH, kAxisDistance, kQuantityElevation, kShadingVertical};
    ChartScales scales;
    ASSERT_TRUE(ComputeChartScales(layout, scales));
    ClampChartOffset(layout, scales);
    EXPECT_DOUBLE_EQ(ProfileOffset, 300);
    QImage zoomed(kW + 10, kH + 5, QImage::Format_RGB32);
    DrawChartColumns(zoomed, layout, scales, valid);
    EXPECT_EQ(zoomed.pixel(kW - 1, kH) | 0xFF000000u, kBlackPixel);
}

TEST_F(ChartColumns, AProfileWithoutExtentDrawsNothing)
{
    for (int i = 0; i < 5; ++i)
        ProfilePoints[static_cast<size_t>(i)].Dist = 0;
    ChartLayout layout{kW, kH, kAxisDistance, kQuantityElevation, kShadingVertical};
    ChartScales scales;
    EXPECT_FALSE(ComputeChartScales(layout, scales));
}

} // namespace
