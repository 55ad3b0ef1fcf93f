// The chart's axis labels: the worked examples of a statute distance axis, a time axis and a
// grade axis, with the values and places of every label.
#include "app/profile/profile_axes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/profile/profile_state.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace {

using mapwright::AxisInputs;
using mapwright::AxisLabel;

// Seven pixels a character, thirteen a line: the places depend on the widths only.
std::pair<double, double> measure(const std::string& text) { return {7.0 * static_cast<double>(text.size()), 13.0}; }

struct Expected {
    std::string text;
    int tick; // x of the tick (x labels) or y (y labels)
};

class AxisLabels : public ::testing::Test {
protected:
    void SetUp() override { savedUnits = mapwright::Units; }
    void TearDown() override
    {
        mapwright::Units = savedUnits;
        mapwright::ResetProfileState();
    }
    int16_t savedUnits = 0;
};

// A grade axis of 200 rows in metric units.
AxisInputs gradeAxis()
{
    AxisInputs grade;
    grade.W = 300;
    grade.H = 200;
    grade.hRatio = 0.00085;
    grade.yAxis = mapwright::kQuantityGrade;
    grade.valid.elevvalid = true;
    grade.units = 1;
    return grade;
}

void expectLabels(const std::vector<AxisLabel>& labels, const std::vector<Expected>& expected, bool across)
{
    ASSERT_EQ(labels.size(), expected.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels[i].text, expected[i].text);
        EXPECT_EQ(across ? labels[i].tickX1 : labels[i].tickY1, expected[i].tick);
    }
}

TEST_F(AxisLabels, TheThreeWorkedExamplesPlaceTheirLabels)
{
    struct Case {
        const char* name;
        AxisInputs in;
        double total;
        bool across;
        std::vector<Expected> expected;
    };
    AxisInputs statute;
    statute.W = 550;
    statute.H = 100;
    statute.wRatio = 10000.0 / 550;
    statute.units = 0;
    AxisInputs time;
    time.W = 440;
    time.H = 100;
    time.wRatio = 7200.0 / 440;
    time.xAxis = mapwright::kAxisTime;
    time.valid.timevalid = true;
    const AxisInputs grade = gradeAxis();

    using mapwright::FormatPercent;
    const std::vector<Case> cases = {
        {"10 km in miles on 550 pixels", statute, 10000, true,
            {{"0", 0}, {"1", 89}, {"2", 177}, {"3", 266}, {"4", 354}, {"5", 443}, {"6", 531}, {"6.2", 550}}},
        {"2 hours on 440 pixels", time, 7200, true,
            {{"0:00", 0}, {"30:00", 110}, {"1:00:00", 220}, {"1:30:00", 330}, {"2:00:00", 440}}},
        {"-5 % to 12 % on 200 rows", grade, 0, false,
            {{FormatPercent(-0.04), 188}, {FormatPercent(-0.02), 165}, {FormatPercent(0), 141},
                {FormatPercent(0.02), 118}, {FormatPercent(0.04), 94}, {FormatPercent(0.06), 71},
                {FormatPercent(0.08), 47}, {FormatPercent(0.10), 24}, {FormatPercent(0.12), 0},
                {FormatPercent(0.14), -24}, {FormatPercent(0.16), -47}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mapwright::Units = c.in.units;
        mapwright::ProfileOffset = 0;
        mapwright::ProfileTotalDistance = c.total;
        mapwright::ProfileXScale = c.in.wRatio;
        mapwright::ProfileGradeMin = -0.05;
        mapwright::ProfileGradeMax = 0.12;
        if (c.across)
            expectLabels(mapwright::XAxisLabels(c.in, measure), c.expected, true);
        else
            expectLabels(mapwright::YAxisLabels(c.in, measure), c.expected, false);
    }
}

TEST_F(AxisLabels, LabelsAreCentredUnderTheirTicksAndTheFirstStartsAtTheEdge)
{
    AxisInputs in;
    in.W = 550;
    in.H = 100;
    in.wRatio = 10000.0 / 550;
    mapwright::Units = 0;
    mapwright::ProfileTotalDistance = 10000;
    mapwright::ProfileXScale = in.wRatio;
    const std::vector<AxisLabel> labels = mapwright::XAxisLabels(in, measure);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0].left, 0);
    EXPECT_EQ(labels[1].left, 89 - 4); // 88.51 - 3.5, to the nearest pixel
    EXPECT_EQ(labels[1].top, 101);
    EXPECT_EQ(labels.back().left, 540); // 550 - 10.5, the half to the even pixel
}

// A label whose tick is at the top of the chart (its highest value, "1800 ft" of a hilly ride)
// is drawn whole from the chart's top edge, not half above it.
TEST_F(AxisLabels, TheLabelOfTheTopTickStaysWholeInsideTheChart)
{
    mapwright::Units = 0;
    mapwright::ProfileGradeMin = -0.05;
    mapwright::ProfileGradeMax = 0.12;
    const AxisInputs grade = gradeAxis();
    for (const AxisLabel& label : mapwright::YAxisLabels(grade, measure)) {
        if (label.tickY1 < 0)
            continue; // above the chart: not shown
        EXPECT_GE(label.top, 0) << label.text;
        EXPECT_LE(label.top, label.tickY1) << label.text;
    }
}

TEST_F(AxisLabels, AQuantityWithoutReadingsHasNoYLabelsInsteadOfEndlessOnes)
{
    // No heart rate anywhere: the range runs from 255 down to 0.
    mapwright::RangeHRMin = 255;
    mapwright::RangeHRMax = 0;
    AxisInputs in;
    in.H = 100;
    in.hRatio = -2.55;
    in.yAxis = mapwright::kQuantityHeartRate;
    EXPECT_TRUE(mapwright::YAxisLabels(in, measure).empty());
}

TEST_F(AxisLabels, AConstantSpeedKeepsItsLabelsApart)
{
    // Every step at 18 km/h: the chart's scale falls back to one metre per hour a row.
    mapwright::Units = 0;
    mapwright::ProfileSpeedMin = mapwright::ProfileSpeedMax = 18000;
    AxisInputs in;
    in.W = 500;
    in.H = 400;
    in.hRatio = 1;
    in.yAxis = mapwright::kQuantitySpeed;
    in.valid.timevalid = true;
    const std::vector<AxisLabel> labels = mapwright::YAxisLabels(in, measure);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_LE(labels.size(), 20u);
    EXPECT_NEAR(labels[0].tickY1 - labels[1].tickY1, 45, 1);
}

TEST_F(AxisLabels, ATimeAxisWithoutTimesAndAnElevationWithoutElevationsHaveNoLabels)
{
    AxisInputs in;
    in.W = 440;
    in.wRatio = 10;
    in.xAxis = mapwright::kAxisTime;
    EXPECT_TRUE(mapwright::XAxisLabels(in, measure).empty());
    in.xAxis = mapwright::kAxisDistance;
    in.valid.timevalid = true;
    EXPECT_TRUE(mapwright::YAxisLabels(in, measure).empty());
}

} // namespace
