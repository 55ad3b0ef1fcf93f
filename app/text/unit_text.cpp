/*
 * Turns metric values into display text, and displayed or typed text back into metres or metres
 * per hour. The unit system comes from the global Units, read afresh at each call, except in
 * FormatSpeedIn, which is handed it. The readers of displayed text cut the unit off by its length
 * and convert by Units, so a text must be read under the setting that wrote it: "5.00 mi" read
 * under metric counts as 5000 metres. The readers of typed text share readTypedMetres, which does
 * go by the unit named.
 */
#include "app/text/unit_text.h"

#include <QLocale>
#include <cctype>
#include <cmath>

#include "platform/forms/conversions.h"
#include "platform/forms/format.h"
#include "platform/port/numbers.h"

#include "app/text/text_split.h"
#include "app/text/text_style.h"

namespace mapwright {
namespace {

constexpr double kMilesPerKm = 0.621371192;
constexpr double kNauticalPerMile = 0.868976242;
constexpr double kKmPerMile = 1.609344;
constexpr double kFeetPerMetre = 3.2808;
constexpr double kSqKmPerSqMile = 2.59;
constexpr double kAcresPerSqKm = 247;
constexpr double kSqFeetPerSqMetre = 10.764;

std::string masked(double value, const char* mask) { return forms::Format(value, mask); }

std::string distanceWith(double metres, const char* metricMask, const char* otherMask)
{
    // Written as "not greater" so that NaN takes this way too, along with -1, which
    // FormatElevation turns into "No Data". A length of 150 metres reads "150 m " or "492 ft", and
    // 200 itself still counts as short.
    if (!(metres > 200))
        return FormatElevation(metres);
    if (Units == 1)
        return masked(metres / 1000, metricMask) + " km";
    if (Units == 2)
        return masked(metres * kMilesPerKm / 1000 * kNauticalPerMile, otherMask) + " nm";
    // 5000 metres give 5000 * 0.621371192 / 1000 = 3.107, which the mask "0.00" writes as "3.11
    // mi".
    return masked(metres * kMilesPerKm / 1000, otherMask) + " mi";
}

// Needs n no greater than the length: otherwise the unsigned difference wraps round and the text
// comes back whole.
std::string dropLast(const std::string& text, size_t n) { return text.substr(0, text.size() - n); }

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

double numberOrThrow(const std::string& text)
{
    std::optional<double> n = forms::ParseUserNumber(text);
    if (!n)
        throw UnitTextError("Type mismatch: \"" + text + "\"");
    return *n;
}

// Undoes the conversion of distanceWith under the same Units. It is a plain product, so calling it
// with 1 gives the metres in one shown unit.
double metresFromDistanceNumber(double n)
{
    if (Units == 1)
        return n * 1000;
    if (Units == 2)
        return n / kNauticalPerMile / kMilesPerKm * 1000;
    return n * kKmPerMile * 1000;
}

// Comes to about 1852 metres, built from the same two factors that write nautical texts, so that
// reading one back uses the same numbers.
constexpr double kMetresPerNauticalMile = 1000 / kNauticalPerMile / kMilesPerKm;

// One unit and its size in metres, or in metres per hour in the speed table. The names must be in
// lower case, because the typed unit is lowered before it is compared.
struct TypedUnit {
    const char* name;
    double metres;
};
const TypedUnit kTypedUnits[] = {
    {"km", 1000},
    {"m", 1},
    {"mi", kKmPerMile * 1000},
    {"nm", kMetresPerNauticalMile},
    {"ft", 1 / kFeetPerMetre},
};
// Metres per hour of one of each speed unit; "nts" is how FormatSpeed writes knots.
const TypedUnit kTypedSpeedUnits[] = {
    {"kph", 1000},
    {"km/h", 1000},
    {"mph", 1000 / kMilesPerKm},
    {"knots", kMetresPerNauticalMile},
    {"kn", kMetresPerNauticalMile},
    {"kts", kMetresPerNauticalMile},
    {"nts", kMetresPerNauticalMile},
};

// Metres per hour of one of the speed unit the setting Units shows.
double metresPerHourOfShownUnit()
{
    if (Units == 1)
        return 1000;
    if (Units == 2)
        return kMetresPerNauticalMile;
    return 1000 / kMilesPerKm;
}

// The slash is let in for "km/h". The cast keeps bytes above 127 within the range isalpha accepts.
bool unitCharacter(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '/'; }

// A typed number in metres (or metres per hour), its unit one of the table's named after it or,
// without one, the one given.
template <size_t N>
std::optional<double> readTypedMetres(
    const std::string& text, double metresOfBareNumber, const TypedUnit (&typedUnits)[N])
{
    const std::string typed = TrimSpaces(text);
    size_t unitStart = typed.size();
    // Steps back from the end over the unit's characters: "3.5 Mi" splits into "3.5" and "Mi", and
    // gives 3.5 * 1609.344 = 5632.704 metres.
    while (unitStart > 0 && unitCharacter(typed[unitStart - 1]))
        --unitStart;
    const std::optional<double> n = forms::ParseUserNumber(TrimSpaces(typed.substr(0, unitStart)));
    if (!n || !std::isfinite(*n))
        return std::nullopt;
    std::string unit = typed.substr(unitStart);
    if (unit.empty())
        return *n * metresOfBareNumber;
    for (char& c : unit)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const TypedUnit& known : typedUnits)
        if (unit == known.name)
            return *n * known.metres;
    // An unknown unit makes the whole text unreadable; the number is not taken in the shown unit
    // instead.
    return std::nullopt;
}

} // namespace

std::optional<double> ReadTypedDistance(const std::string& text)
{
    return readTypedMetres(text, metresFromDistanceNumber(1), kTypedUnits);
}

std::optional<double> ReadTypedSpeed(const std::string& text)
{
    return readTypedMetres(text, metresPerHourOfShownUnit(), kTypedSpeedUnits);
}

// Blanks are trimmed for the first test only, so "No Data" must match exactly, with no spaces
// around it.
bool IsNoDataText(const std::string& text) { return TrimSpaces(text).empty() || text == kNoData; }

std::optional<double> ReadTypedClimb(const std::string& text)
{
    // Tested before any number is read, so that -1 means "no value, on purpose" while an empty
    // optional means the text could not be read.
    if (IsNoDataText(text))
        return kMissingValue;
    // A bare number counts in feet under nautical units as well, as FormatElevation writes it. The
    // table is the one for distances, so "1 km" is a climb of 1000 metres.
    return readTypedMetres(text, Units == 1 ? 1 : 1 / kFeetPerMetre, kTypedUnits);
}

std::string FormatStoredNumber(double value)
{
    std::string text = port::formatShortestFixed(value);
    // The shortest text uses a period, which is swapped for the locale's separator: 78.6 becomes
    // "78,6" where that is a comma.
    const QString point = QLocale().decimalPoint();
    if (point != ".")
        if (const size_t at = text.find('.'); at != std::string::npos)
            text.replace(at, 1, point.toStdString());
    return text;
}

std::string FormatDistance(double metres) { return distanceWith(metres, "0.000", "0.00"); }

std::string FormatDistanceFine(double metres) { return distanceWith(metres, "0.00000", "0.00000"); }

std::string FormatArea(double squareMetres)
{
    // Above 2000 square metres the large units are used. Outside metric, 5000000 gives 5 / 2.59
    // and 5 * 247, written "1.931 miles^2, 1235.000 acres".
    if (squareMetres > 2000) {
        if (Units == 1)
            return masked(squareMetres / 1000000, "0.000") + " km^2";
        return masked(squareMetres / 1000000 / kSqKmPerSqMile, "0.000") + " miles^2, " +
            masked(squareMetres / 1000000 * kAcresPerSqKm, "0.000") + " acres";
    }
    if (Units == 1)
        return masked(squareMetres, "0.000") + " m^2";
    return masked(squareMetres * kSqFeetPerSqMetre, "0.000") + " ft^2";
}

std::string FormatElevation(double metres)
{
    if (metres == kMissingValue)
        return kNoData;
    // The space after the "m" makes this unit three characters long, like " ft".
    // ParseElevationText drops three characters in either case, and ParseDistanceText recognises "
    // m " by both its spaces.
    if (Units == 1)
        return masked(metres, "0") + " m ";
    return masked(metres * kFeetPerMetre, "0") + " ft";
}

std::string FormatSpeed(double metresPerHour, bool pace) { return FormatSpeedIn(metresPerHour, pace, Units); }

std::string FormatSpeedIn(double metresPerHour, bool pace, int16_t units)
{
    if (metresPerHour == kMissingValue)
        return kNoData;
    // Less than 100 metres per hour counts as standing still, and so does NaN. This also keeps the
    // pace below from dividing by zero.
    double speed = metresPerHour < 100 || std::isnan(metresPerHour) ? 0 : metresPerHour;
    if (pace) {
        if (speed == 0)
            return units == 1 ? "0 min/km" : "0 min/mi";
        // FormatDuration takes seconds: 12000 metres per hour are 0.2 km a minute, and 60 / 0.2 =
        // 300 seconds, written "5:00 min/km".
        if (units == 1)
            return FormatDuration(60 / (speed / 1000 / 60)) + " min/km";
        return FormatDuration(60 / (speed * kMilesPerKm / 1000 / 60)) + " min/mi";
    }
    if (units == 1)
        return masked(speed / 1000, "0.0") + " kph";
    if (units == 2)
        return masked(speed * kMilesPerKm / 1000 * kNauticalPerMile, "0.0") + " nts";
    return masked(speed * kMilesPerKm / 1000, "0.0") + " mph";
}

std::string FormatPace(double minutesPerKm)
{
    if (minutesPerKm == 0)
        return Units == 1 ? "0 min/km" : "0 min/mi";
    if (Units == 1)
        return masked(minutesPerKm, "0") + " min/km";
    return masked(minutesPerKm * kKmPerMile, "0") + " min/mi";
}

// Takes days, hours and minutes off in turn, leaving the seconds in s. For 93784 that is 1 day,
// then 2 hours from 7384, 3 minutes from 184 and 4 seconds: "1 day 2:03:04". Hours are left out
// only when there are neither days nor hours, so 300 reads "5:00".
std::string FormatDuration(double t)
{
    double s = std::abs(std::floor(t));
    const double days = std::floor(t / 86400);
    if (days > 0)
        s -= days * 86400;
    const double hours = std::floor(s / 3600);
    if (hours > 0)
        s -= hours * 3600;
    const double minutes = std::floor(s / 60);
    if (minutes > 0)
        s -= minutes * 60;
    auto whole = [](double v) { return std::to_string(static_cast<long long>(v)); };
    const std::string clock = masked(minutes, "00") + ":" + masked(s, "00");
    if (days == 1)
        return "1 day " + whole(hours) + ":" + clock;
    if (days >= 2)
        return whole(days) + " days " + whole(hours) + ":" + clock;
    if (hours == 0)
        return whole(minutes) + ":" + masked(s, "00");
    return whole(hours) + ":" + clock;
}

// Only values below -1 are missing here, so -1 itself is written as "-100.0 % ", unlike the
// lengths and speeds, where -1 means no data.
std::string FormatPercent(double fraction) { return fraction < -1 ? kNoData : masked(fraction * 100, "0.0") + " % "; }

std::string FormatHeartRate(double bpm) { return bpm == 255 ? kNoData : masked(bpm, "0") + " BPM"; }

std::string FormatCadence(double rpm) { return rpm == 255 ? kNoData : masked(rpm, "0") + " RPM"; }

std::string FormatPower(double watts) { return watts < 0 ? kNoData : masked(watts, "0") + " W"; }

std::string FormatTemperature(double celsius)
{
    if (celsius < -200)
        return kNoData;
    if (Units == 1)
        return masked(celsius, "0.0") + " C";
    return masked(celsius * 9 / 5 + 32, "0.0") + " F";
}

std::string FormatAbsNumber(double value)
{
    return value == kMissingValue ? kNoData : masked(std::abs(value), "0.000");
}

double ParseElevationText(const std::string& text)
{
    if (text.empty() || text == kNoData)
        return -1;
    if (text.size() < 3)
        throw UnitTextError("Invalid procedure call or argument: \"" + text + "\"");
    // Three characters are the unit with its space, " ft" or " m ". A text that is nothing but the
    // unit counts as 0.
    const std::string rest = dropLast(text, 3);
    if (rest.empty())
        return 0;
    const double n = numberOrThrow(rest);
    return Units == 1 ? n : n / kFeetPerMetre;
}

double ParseDistanceText(const std::string& text)
{
    // FormatDistance writes short lengths as elevations, so those texts go to the elevation
    // reader. An empty text does not, and throws below.
    if (endsWith(text, "ft") || endsWith(text, " m ") || text == kNoData)
        return ParseElevationText(text);
    if (text.size() < 3)
        throw UnitTextError("Invalid procedure call or argument: \"" + text + "\"");
    return metresFromDistanceNumber(numberOrThrow(dropLast(text, 3)));
}

double ParseDistanceValue(const std::string& text)
{
    std::string rest = text;
    // Drops the four characters of " mph", " kph" or " nts", so "12.5 mph" leaves "12.5". A bare
    // number such as "123456" is also longer than five characters, so the numeric test must come
    // first to keep it whole.
    if (!forms::IsNumeric(rest) && rest.size() > 5)
        rest = dropLast(rest, 4);
    std::optional<double> n = forms::ParseUserNumber(rest);
    if (!n)
        return 0;
    if (Units == 1)
        return *n * 1000;
    if (Units == 2)
        return *n / kNauticalPerMile / kMilesPerKm * 1000;
    return *n * 1000 / kMilesPerKm;
}

// Only Units 0 gives feet here; metric and nautical both give metres. With 3.28,
// WholeDialogElevation turns 100 metres into 328.
double DialogElevationUnitsPerMetre() { return Units == 0 ? kDialogFeetPerMetre : 1; }

double WholeDialogElevation(double metres) { return std::round(metres * DialogElevationUnitsPerMetre()); }

} // namespace mapwright
