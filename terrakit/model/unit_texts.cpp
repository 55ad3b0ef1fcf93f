/*
 * Turns metres, speeds, temperatures, coordinates and times into display text. The unit system and
 * coordinate style are read from displaySettings on each call, so a change shows in the next text
 * made. Distances share one helper that takes a format per system, and both time printers go
 * through localFields and ctimeText. Missing values come back as an empty string or a fixed
 * phrase, depending on the printer.
 */
#include "terrakit/model/unit_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/port/numbers.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/model/records.h"

namespace terrakit {
namespace {

constexpr const char* kDegreeSign = "\xC2\xB0";
constexpr double kMilesPerMetre = 0.621371192 / 1000;
constexpr double kNauticalPerMile = 0.868976242;
constexpr double kFeetPerMetre = 3.28;

UnitSystem units() { return static_cast<UnitSystem>(displaySettings.unitSystem.load()); }

std::string distanceText(double metres, const char* milesFormat, const char* nauticalFormat, const char* kmFormat)
{
    const double miles = metres * kMilesPerMetre;
    switch (units()) {
    case UnitsStatute:
        // Below a quarter mile (about 402 m) the caller's format is set aside for feet, so 400 m
        // reads "1312.0 ft" from both printDistance and printDistanceFine.
        if (miles < 0.25)
            return port::cformat("%.1f ft", metres * kFeetPerMetre);
        return port::cformat(milesFormat, miles);
    case UnitsNautical: return port::cformat(nauticalFormat, miles * kNauticalPerMile);
    default: return port::cformat(kmFormat, metres / 1000);
    }
}

// The fields ctime shows, in the C locale's English names whatever the process locale.
bool localFields(int64_t time, std::tm& local)
{
    const time_t t = static_cast<time_t>(time);
    // localtime_r returns null when the year does not fit its field; callers then give an empty
    // text.
    return localtime_r(&t, &local) != nullptr;
}

// Lies outside the 0 to 999 that real milliseconds take, so a point at exactly .000 can still show
// them.
constexpr long long kWholeSeconds = -1;

// "Www Mmm dd hh:mm:ss yyyy" as ctime writes it, the seconds as "ss.mmm" when milliseconds are
// given. Written figure by figure rather than through printf: a track's points are sent to the
// host with one of these each, a million for a receiver's day.
std::string ctimeText(const std::tm& t, long long milliseconds)
{
    static constexpr const char kDays[] = "SunMonTueWedThuFriSat";
    static constexpr const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // The text takes at most 24 characters before the year and 11 for any int year, so 48 leaves
    // room. It is never null-terminated; the string is built from the two pointers.
    char text[48];
    char* at = text;
    const auto name = [&](const char* names, int index) {
        std::memcpy(at, names + 3 * index, 3);
        at += 3;
        *at++ = ' ';
    };
    // localtime's fields stay below 100.
    const auto twoFigures = [&](int value, char padding) {
        *at++ = value >= 10 ? static_cast<char>('0' + value / 10) : padding;
        *at++ = static_cast<char>('0' + value % 10);
    };
    name(kDays, t.tm_wday % 7);
    name(kMonths, t.tm_mon % 12);
    // ctime pads the day with a space, not a zero: "Jan  5".
    twoFigures(t.tm_mday, ' ');
    *at++ = ' ';
    twoFigures(t.tm_hour, '0');
    *at++ = ':';
    twoFigures(t.tm_min, '0');
    *at++ = ':';
    twoFigures(t.tm_sec, '0');
    if (milliseconds != kWholeSeconds) {
        *at++ = '.';
        *at++ = static_cast<char>('0' + milliseconds / 100);
        *at++ = static_cast<char>('0' + milliseconds / 10 % 10);
        *at++ = static_cast<char>('0' + milliseconds % 10);
    }
    *at++ = ' ';
    at = std::to_chars(at, text + sizeof text, t.tm_year + 1900).ptr;
    return std::string(text, at);
}

// "h:mm:ss" with its days; below 0 reads as 0.
std::string elapsedText(int64_t seconds)
{
    // 90061 seconds is one day and 3661 over, giving "1 day 1:01:01".
    seconds = std::max<int64_t>(seconds, 0);
    const long long days = seconds / 86400;
    const long long rest = seconds % 86400;
    const std::string clock = port::cformat("%lld:%02lld:%02lld", rest / 3600, rest / 60 % 60, rest % 60);
    if (days == 0)
        return clock;
    if (days == 1)
        return "1 day " + clock;
    return port::cformat("%lld days ", days) + clock;
}

} // namespace

std::string printDistance(double metres) { return distanceText(metres, "%.2f mi", "%.2f nm", "%.2f km"); }

std::string printDistanceFine(double metres) { return distanceText(metres, "%.4f mi", "%.4f nm", "%.4f km"); }

std::string printSpeed(double metresPerHour)
{
    // The per-metre factor serves here too, since the speed is per hour already.
    const double miles = metresPerHour * kMilesPerMetre;
    switch (units()) {
    case UnitsStatute: return port::cformat("%.1f mph", miles);
    case UnitsNautical: return port::cformat("%.1f nts", miles * kNauticalPerMile);
    default: return port::cformat("%.1f kph", metresPerHour / 1000);
    }
}

std::string printTemperature(double celsius)
{
    if (celsius == kNoTemperature)
        return "No temp";
    // Only statute units give Fahrenheit; nautical shows Celsius.
    if (units() == UnitsStatute)
        return port::cformat("%.1f%s F", celsius * 9 / 5 + 32, kDegreeSign);
    return port::cformat("%.1f%s C", celsius, kDegreeSign);
}

std::string printPercent(double fraction) { return port::cformat("%.1f %%", fraction * 100); }

std::string printCoordinate(double degrees)
{
    // The sign is dropped, so the caller has to show the hemisphere itself.
    const double v = std::fabs(degrees);
    switch (displaySettings.coordType.load()) {
    case CoordUTM:
    case CoordDegrees: return port::cformat("%.3f%s", v, kDegreeSign);
    case CoordDegMin: {
        // Rounds the whole angle to hundredths of a minute before splitting it, so minutes never
        // read 60.00: 12.99999 becomes 78000 hundredths and prints 13 degrees 0.00', where
        // splitting first would give 12 degrees 60.00'.
        const long long hundredths = std::llround(v * 6000);
        return port::cformat(
            "%lld%s%.2f'", hundredths / 6000, kDegreeSign, static_cast<double>(hundredths % 6000) / 100);
    }
    case CoordDegMinSec: {
        // Rounded before splitting for the same reason, here to whole seconds.
        const long long seconds = std::llround(v * 3600);
        return port::cformat("%lld%s%lld'%lld\"", seconds / 3600, kDegreeSign, seconds / 60 % 60, seconds % 60);
    }
    case CoordRawDegrees: return port::cformat("%.4f", v);
    default: return {};
    }
}

std::string timeToText(int64_t time)
{
    std::tm local{};
    if (time == kNoTime || !localFields(time, local))
        return {};
    return ctimeText(local, kWholeSeconds);
}

std::string pointTimeToText(int64_t time, float fraction)
{
    // Written as a negated test so that NaN, like 0 and values outside the range, falls back to
    // whole seconds.
    if (!(fraction > 0 && fraction < 1))
        return timeToText(time);
    long long milliseconds = std::llround(static_cast<double>(fraction) * 1000);
    // A fraction of 0.9996 rounds to 1000, which three figures cannot hold; it becomes .000 of the
    // next second.
    if (milliseconds >= 1000) {
        ++time;
        milliseconds -= 1000;
    }
    std::tm local{};
    if (time == kNoTime || !localFields(time, local))
        return {};
    return ctimeText(local, milliseconds);
}

// Takes 0 as no time recorded. A caller that knows 0 is a real duration passes given as true and
// gets "0:00:00".
std::string printDuration(int64_t seconds) { return printDuration(seconds, seconds > 0); }

std::string printDuration(int64_t seconds, bool given) { return given ? elapsedText(seconds) : kNoTimeData; }

} // namespace terrakit
