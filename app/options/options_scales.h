#pragma once
// The sliders of the Options dialog and the settings they stand for. Each slider maps its
// positions onto the setting's range by its own maximum, so a slider built with another maximum
// keeps the same setting range; a position taken from a setting is rounded half to even and kept
// within the slider.
#include <cstdint>

#include "app/shell/setting_check.h"

namespace mapwright {

// How a slider's positions 0 to max map onto a setting from 0 to `settingAtMax`.
struct SliderScale {
    int min;
    int max;
    double settingAtMax;
};

inline constexpr SliderScale kGridWidthScale{0, 10, 5};
inline constexpr SliderScale kGridAlphaScale{0, 10, 255};
inline constexpr SliderScale kSpeedLimitScale{5, 135, 135};
inline constexpr SliderScale kMinSpeedScale{0, 50, 5};
inline constexpr SliderScale kWaypointSizeScale{2, 6, 3};
inline constexpr SliderScale kArrowAlphaScale{2, 10, 255};
inline constexpr SliderScale kArrowSizeScale{3, 20, 2};
inline constexpr SliderScale kArrowIntervalScale{25, 400, 400};
inline constexpr int kArrowIntervalTicks = 20;
inline constexpr SliderScale kNumThreadsScale{1, 25, 25};
inline constexpr SliderScale kZoomLimitScale{5, 50, 1};
inline constexpr SliderScale kZoomStepsScale{1, 10, 10};
inline constexpr SliderScale kZoomAmountScale{1, 15, 1.5};
// The share of free memory in percent; the settings file may hold more, kept while the slider
// stays where the load put it.
inline constexpr SliderScale kMemoryScale{1, 50, 50};

// A slider whose every position is the setting itself, over the range the setting is declared
// with: the elevation cache and the connection timeout.
SliderScale OneToOneScale(const SettingRange& declared);
SliderScale DEMCacheScale();
SliderScale TimeoutScale();

// Round half to even.
int RoundHalfEven(double value);
// The setting a position stands for.
double SettingAt(const SliderScale& scale, int position);
// The position of a setting, within the slider.
int PositionOf(const SliderScale& scale, double setting);
// Within the slider.
int ClampToSlider(const SliderScale& scale, int position);

// The minimum moving speed (km/h) and its slider, in tenths of the unit system's speed unit:
// tenths of a km/h when metric, tenths of a mile per hour otherwise.
double MinSpeedAt(int position, int16_t units);
int MinSpeedPosition(double minSpeed, int16_t units);

// The user-type list: entries below 4 are their own icon code, later ones the code less 5.
int IconCodeOfEntry(int entry);
int IconEntryOfCode(int code);

} // namespace mapwright
