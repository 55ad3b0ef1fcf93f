#pragma once
// The values the athlete's figures may take: a runner's, and a threshold test of one run shorter
// than a day on the slopes the window names. The Run Analysis window refuses others, and the
// settings' validation brings a settings file's into range, so that no window shows a number it
// would then refuse.
namespace mapwright {

struct SettingRange {
    double least, most;
};
inline constexpr SettingRange kAthleteAgeRange{1, 120};          // years
inline constexpr SettingRange kAthleteHeightRange{0.5, 3};       // metres
inline constexpr SettingRange kAthleteWeightRange{20, 300};      // kilograms
inline constexpr SettingRange kThresholdDistRange{0.1, 200};     // kilometres
inline constexpr SettingRange kThresholdSlopeRange{0, 0.5};      // rise over run
inline constexpr SettingRange kThresholdTimeRange{1, 86400 - 1}; // seconds

} // namespace mapwright
