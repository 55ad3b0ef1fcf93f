#pragma once
// Where the profile chart's axis labels go and what they say: ticks at the largest step of
// 1, 2 or 5 times a power of ten that keeps neighbouring labels at most 110 pixels apart across
// and 45 upwards, in the user's units.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/profile/profile_state.h"

namespace mapwright {

struct AxisLabel {
    std::string text;
    int left = 0, top = 0; // the text's top-left corner
    int tickX1 = 0, tickY1 = 0, tickX2 = 0, tickY2 = 0;
};

struct AxisInputs {
    int W = 1, H = 1;
    double wRatio = 1, hRatio = 1; // x and y units per pixel
    int16_t xAxis = kAxisDistance;
    int16_t yAxis = kQuantityElevation;
    int16_t units = 0;
    ProfileValidity valid;
};

// A text's width and height in pixels.
using TextMeasure = std::function<std::pair<double, double>(const std::string&)>;

// The x labels, left to right; clamps ProfileOffset again as the chart did. Empty on a time
// axis without times.
std::vector<AxisLabel> XAxisLabels(const AxisInputs& in, const TextMeasure& measure);
// The y labels from the bottom up; empty when the quantity's measurement is missing.
std::vector<AxisLabel> YAxisLabels(const AxisInputs& in, const TextMeasure& measure);

} // namespace mapwright
