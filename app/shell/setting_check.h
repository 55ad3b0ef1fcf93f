#pragma once
// What a setting may hold and what takes the place of a value it may not: the range of a
// declared setting, kept by the settings file's reading, by ValidateSettings and by the window
// that edits it, so that no window shows or stores a number the others would then replace.
#include <cmath>
#include <limits>
#include <type_traits>

namespace mapwright {

// The values from least to most, both ends included.
struct SettingRange {
    double least, most;

    constexpr bool holds(double value) const { return value >= least && value <= most; }
};

struct SettingCheck {
    enum class Outside {
        GivesWay, // to the setting's default, or to the replacement orElse names
        IsClamped // to the nearer end; only a value that is no number gives way
    };
    SettingRange range{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    // The least end itself lies outside: the setting must be above it.
    bool aboveLeast = false;
    Outside outside = Outside::GivesWay;
    bool hasReplacement = false;
    double replacement = 0;
    // An integer setting the file holds as a real, rounded to the nearest (halves to the even
    // neighbour) when it is read.
    bool readsRounded = false;

    constexpr bool checks() const
    {
        return aboveLeast || range.least != -std::numeric_limits<double>::infinity() ||
            range.most != std::numeric_limits<double>::infinity();
    }
    // A value other than the default takes the place of one refused.
    constexpr SettingCheck orElse(double value) const
    {
        SettingCheck check = *this;
        check.hasReplacement = true;
        check.replacement = value;
        return check;
    }
};

inline constexpr SettingCheck kUnchecked{};
// Unchecked, read as a real and rounded.
inline constexpr SettingCheck kRoundedFromReal{.readsRounded = true};

// From least to most; any other value gives way.
constexpr SettingCheck within(double least, double most) { return {{least, most}}; }
// Above least; any other value gives way.
constexpr SettingCheck above(double least) { return {{least, std::numeric_limits<double>::infinity()}, true}; }
// Above least and finite; any other value, infinity included, gives way.
constexpr SettingCheck finiteAbove(double least) { return {{least, std::numeric_limits<double>::max()}, true}; }
// From least to most, a value outside taken to the nearer end.
constexpr SettingCheck clampedTo(double least, double most)
{
    return {{least, most}, false, SettingCheck::Outside::IsClamped};
}
constexpr SettingCheck atLeast(double least) { return clampedTo(least, std::numeric_limits<double>::infinity()); }
constexpr SettingCheck atMost(double most) { return clampedTo(-std::numeric_limits<double>::infinity(), most); }

// Ranges that several settings share.
// Elevations of the Earth's surface in metres, with a margin: the deepest ocean floor lies about
// 10,935 m below the sea, the highest summit 8,849 m above it.
inline constexpr SettingCheck kEarthElevations = clampedTo(-11000, 9000);
// Map offsets in metres: the control lays tiles out with 16-bit offsets.
inline constexpr SettingCheck kTileOffsets = within(-32768, 32767);

// The value the check keeps: the value itself, the nearer end, or what gives way for it. Values
// are compared as doubles, but a single-precision setting with its ends in single precision, so
// that it is held to the single-precision end.
template <typename T>
T CheckedSettingValue(T value, const SettingCheck& check, T fallback)
{
    using Compared = std::conditional_t<std::is_same_v<T, float>, float, double>;
    const Compared held = static_cast<Compared>(value);
    const Compared least = static_cast<Compared>(check.range.least), most = static_cast<Compared>(check.range.most);
    const T given = check.hasReplacement ? static_cast<T>(check.replacement) : fallback;
    if (check.checks() && std::isnan(held))
        return given;
    const bool belowLeast = check.aboveLeast ? held <= least : held < least;
    const bool aboveMost = held > most;
    if (!belowLeast && !aboveMost)
        return value;
    if (check.outside == SettingCheck::Outside::GivesWay)
        return given;
    return static_cast<T>(belowLeast ? least : most);
}

} // namespace mapwright
