/*
 * Takes NMEA sentences apart and puts them together, working on the caller's text with no state
 * kept between calls. A checksum has to be tested on the whole sentence, since nmeaFields drops
 * the "*" and what follows it. The split fields are text: nmeaNumber, nmeaTimeOfDay and
 * nmeaDateSeconds answer nullopt for one they can't use, while nmeaDegrees, nmeaSecondsOfDay and
 * nmeaAltitudeMetres take numbers already parsed and don't check them. For writing, nmeaCoordinate
 * and nmeaFieldText prepare the parts of a body and nmeaFramed closes it.
 */
#include "terrakit/formats/nmea_sentence.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/port/text_encoding.h"

namespace terrakit {

// Skipping "$" and stopping at "*" give the same sum for a bare body and a framed sentence, so
// nmeaFramed and nmeaChecksumMatches can share it.
uint8_t nmeaChecksum(std::string_view sentence)
{
    if (!sentence.empty() && sentence.front() == '$')
        sentence.remove_prefix(1);
    uint8_t sum = 0;
    for (char c : sentence) {
        if (c == '*')
            break;
        sum ^= static_cast<uint8_t>(c);
    }
    return sum;
}

int nmeaHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

namespace {

constexpr double kNmeaLastSecond = 61; // a leap second is second 60
constexpr double kNmeaFeetPerMetre = 3.2808;

} // namespace

std::optional<bool> nmeaChecksumMatches(std::string_view sentence)
{
    const size_t star = sentence.find('*');
    if (star == std::string_view::npos)
        return std::nullopt;
    // Guards the two reads below: a sentence ending in "*4" is wrong, not one without a checksum.
    // Whatever follows the two digits, such as CR LF, is not looked at.
    if (sentence.size() < star + 3)
        return false;
    const int high = nmeaHexDigit(sentence[star + 1]);
    const int low = nmeaHexDigit(sentence[star + 2]);
    // The -1 of a bad digit must be ruled out before the shift. "*4A" gives 4 << 4 | 10 = 74.
    return high >= 0 && low >= 0 && (high << 4 | low) == nmeaChecksum(sentence);
}

std::string nmeaFramed(std::string_view body)
{
    // "*", two digits, CR, LF and the closing null take 6 of the 8 bytes. The body must hold no
    // "*" of its own, or the sum would end there.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", nmeaChecksum(body));
    std::string out(body);
    out += tail;
    return out;
}

// The fields are views into the sentence, so its text must outlive them. There is always at least
// one: an empty sentence gives one empty field.
std::vector<std::string_view> nmeaFields(std::string_view sentence)
{
    // Cut before the search for "*", so a "*" beyond the limit is not seen and the last field may
    // be incomplete.
    if (sentence.size() > kMaxNmeaSentence)
        sentence = sentence.substr(0, kMaxNmeaSentence);
    const size_t star = sentence.find('*');
    if (star != std::string_view::npos)
        sentence = sentence.substr(0, star);
    while (!sentence.empty() && (sentence.back() == '\r' || sentence.back() == '\n'))
        sentence.remove_suffix(1);
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t comma = sentence.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(sentence.substr(start));
            return fields;
        }
        fields.push_back(sentence.substr(start, comma - start));
        start = comma + 1;
    }
}

bool nmeaHasType(std::string_view firstField, std::string_view type)
{
    // The 3 is "$" and two talker characters, which may be anything: "$GPGGA" has 3 + 3.
    return firstField.size() == 3 + type.size() && firstField.front() == '$' && firstField.ends_with(type);
}

std::optional<double> nmeaNumber(std::string_view field)
{
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops at the first character it can't use and accepts "inf" and "nan"; the end
    // test refuses "12.5M" and isfinite refuses those two.
    if (field.empty() || error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double nmeaDegrees(double value)
{
    // The value must not be negative, as floor would then pick the wrong degree; the hemisphere is
    // the caller's to apply. 4807.038 gives 48 + 7.038 / 60 = 48.1173.
    const double d = std::floor(value / 100);
    return d + (value - 100 * d) / 60;
}

NmeaCoordinate nmeaCoordinate(double degrees, bool latitude)
{
    // Minutes as the sentences write them, to a thousandth; one that rounds up to 60 is the next
    // whole degree.
    constexpr double kMinutesPerDegree = 60, kThousandths = 1000;
    const double a = std::fabs(degrees);
    double d = std::floor(a);
    double minutes = std::round((a - d) * kMinutesPerDegree * kThousandths) / kThousandths;
    // 47.999995 degrees has 59.9997 minutes, which round to 60; the carry makes that 4800 instead
    // of 4760.
    if (minutes >= kMinutesPerDegree) {
        d += 1;
        minutes -= kMinutesPerDegree;
    }
    NmeaCoordinate c;
    c.value = 100 * d + minutes;
    c.hemisphere = degrees < 0 ? (latitude ? 'S' : 'W') : (latitude ? 'N' : 'E');
    return c;
}

double nmeaSecondsOfDay(double value)
{
    // 123519.5 splits into 12, 35 and 19.5, giving 43200 + 2100 + 19.5 = 45319.5.
    const double hours = std::floor(value / 10000);
    const double minutes = std::floor((value - hours * 10000) / 100);
    const double seconds = value - hours * 10000 - minutes * 100;
    return hours * 3600 + minutes * 60 + seconds;
}

std::optional<double> nmeaTimeOfDay(std::string_view field)
{
    // Digits and one point only: a number text with a sign or an exponent is no time of day.
    if (field.empty() || field.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    // The character test lets "12.3.4" through; it fails here, as the number ends at the second
    // point.
    const std::optional<double> value = nmeaNumber(field);
    if (!value)
        return std::nullopt;
    const double hours = std::floor(*value / 10000);
    const double minutes = std::floor((*value - hours * 10000) / 100);
    const double seconds = *value - hours * 10000 - minutes * 100;
    // Second 60 passes, so "235960" gives 86400, one more than the last ordinary second of the
    // day.
    if (hours >= 24 || minutes >= 60 || seconds >= kNmeaLastSecond)
        return std::nullopt;
    return nmeaSecondsOfDay(*value);
}

double nmeaAltitudeMetres(double value, char unit)
{
    // Kept at float precision, as every reader keeps elevations: the writers then give the
    // shortest text of that float, "100" for 328.08 feet rather than "99.99999999999999".
    const double metres = unit == 'F' ? value / kNmeaFeetPerMetre : value;
    // Written as a negated "<=" so that NaN also leaves here; a double beyond float's range must
    // not reach the cast.
    if (!(std::fabs(metres) <= std::numeric_limits<float>::max()))
        return metres;
    return static_cast<float>(metres);
}

std::optional<int64_t> nmeaDateSeconds(std::string_view ddmmyy)
{
    if (ddmmyy.size() != 6)
        return std::nullopt;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        const char a = ddmmyy[2 * i], b = ddmmyy[2 * i + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9')
            return std::nullopt;
        parts[i] = (a - '0') * 10 + (b - '0');
    }
    int day = parts[0], month = parts[1];
    const int year = parts[2] >= 80 ? 1900 + parts[2] : 2000 + parts[2];
    if (day == 0 || month == 0)
        return std::nullopt;
    if (month > 12)
        month = 1;
    if (day > 31)
        day = 1;
    using namespace std::chrono;
    // A day past the month's end (31 April) runs on into the next month, as calendar arithmetic
    // on a broken-down date does.
    const sys_days first = sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} / 1};
    // For 310424, 1 April plus 30 days is 1 May. The day count is widened before the
    // multiplication because seconds of late two-digit years exceed 32 bits.
    return static_cast<int64_t>((first.time_since_epoch().count() + day - 1)) * 86400;
}

std::string nmeaFieldText(std::string_view text, size_t maxLength)
{
    // Each replacement is one byte for one byte, so the length set by the cut still holds.
    std::string out(port::utf8Prefix(text, maxLength));
    for (char& c : out)
        if (c == ',' || c == '*' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

} // namespace terrakit
