/*
 * Turns typed coordinates into decimal degrees and back. Reading, checking and pair splitting all
 * start from CoordinateTokens, so they agree on where one part ends and the next begins; the
 * number of tokens and a closing hemisphere letter then decide how the parts combine.
 * ParseCoordinate counts unreadable parts as 0, so IsCoordinateValid is what tells bad text from a
 * real zero. FormatCoordinate writes the style chosen by the shared CoordinateType, and the range
 * checks return a sentence for the user, or empty text when the values pass.
 */
#include "app/text/coordinate_text.h"

#include <cmath>

#include "platform/forms/conversions.h"
#include "platform/forms/format.h"

#include "app/text/text_split.h"
#include "app/text/text_style.h"

namespace mapwright {
namespace {

const std::string kDegree = "\u00B0";
constexpr double kMaxLatitude = 90, kMaxLongitude = 180;
constexpr double kFirstUtmZone = 1, kLastUtmZone = 60;
// UTM covers 80 degrees south to 84 north within a few degrees of each zone's meridian. A little
// beyond, its transverse Mercator still gives places on the globe; far beyond (a northing near
// the pole with a large easting, or none at all) it gives latitudes past the poles.
constexpr double kMaxUtmEasting = 1000000, kMaxUtmNorthing = 9500000;

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text; since "' " itself contains "'", starting again
    // at the same place would never end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool isHemisphere(const std::string& token)
{
    return token.size() == 1 && std::string("NSEWnsew").find(token[0]) != std::string::npos;
}

double hemisphereSign(const std::string& token)
{
    // The token must not be empty; callers test isHemisphere first. The cast matters because
    // toupper is undefined for negative char values.
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
    return c == 'S' || c == 'W' ? -1 : 1;
}

std::optional<double> numberOf(const std::string& token) { return forms::ParseUserNumber(token); }

// Drops the last character, which is a whole UTF-8 sequence such as the degree sign.
std::string withoutLastCharacter(const std::string& token)
{
    size_t end = token.size();
    if (end == 0)
        return token;
    // Bytes whose top bits are 10 continue a UTF-8 character. In "47°" the degree sign is C2 B0,
    // so the cut moves back to C2 and leaves "47".
    --end;
    while (end > 0 && (static_cast<unsigned char>(token[end]) & 0xC0) == 0x80)
        --end;
    return token.substr(0, end);
}

// Minutes and seconds take the sign of the degrees; minus zero counts as not negative.
double withSignOf(double degrees, double part) { return degrees < 0 ? -part : part; }

double degreesMinutes(double d, double m) { return d + withSignOf(d, m) / 60; }

// Carrying the sign into the smaller parts keeps them pointing away from zero: -10, 30, 36 gives
// -10 + (-30 - 0.6) / 60 = -10.51.
double degreesMinutesSeconds(double d, double m, double s)
{
    return d + (withSignOf(d, m) + withSignOf(d, s) / 60) / 60;
}

// A hemisphere letter written against its number ("47.5S") counts as the same letter written
// apart ("47.5 S"): dropped as a number's suffix, it would turn south into north.
std::vector<std::string> withHemisphereLettersApart(const std::vector<std::string>& tokens)
{
    std::vector<std::string> apart;
    apart.reserve(tokens.size());
    for (const std::string& token : tokens) {
        // A one-character token yields no letter here, so a lone "S" passes through whole.
        const std::string letter = token.size() > 1 ? token.substr(token.size() - 1) : std::string();
        const std::string number = token.substr(0, token.size() - letter.size());
        if (isHemisphere(letter) && numberOf(number)) {
            apart.push_back(number);
            apart.push_back(letter);
        } else {
            apart.push_back(token);
        }
    }
    return apart;
}

} // namespace

std::vector<std::string> CoordinateTokens(const std::string& text, bool trim)
{
    // A space after each mark lets 47°30'15" split into three parts though none was typed; the
    // marks stay on their numbers.
    std::string spaced = replaceAll(text, "'", "' ");
    spaced = replaceAll(spaced, "\"", "\" ");
    spaced = replaceAll(spaced, kDegree, kDegree + " ");
    if (trim) {
        const size_t first = spaced.find_first_not_of(' ');
        spaced =
            first == std::string::npos ? std::string() : spaced.substr(first, spaced.find_last_not_of(' ') - first + 1);
    }
    return withHemisphereLettersApart(SplitText(spaced, ' ', true));
}

namespace {

// The hemisphere a value lies in, as the lettered styles write it after the number: north and
// east above 0, south and west otherwise (the number then written without its sign).
const char* hemisphereLetter(double value, bool latitude)
{
    if (value > 0)
        return latitude ? " N" : " E";
    return latitude ? " S" : " W";
}

} // namespace

std::string FormatCoordinate(double value, bool latitude)
{
    const bool lettered = CoordinateType >= 1 && CoordinateType <= 3;
    const char* const hemisphere = lettered ? hemisphereLetter(value, latitude) : "";
    // The letter now carries the sign, so the number is written as a magnitude: -47.5 as latitude
    // becomes 47.5 with " S".
    if (lettered && !(value > 0))
        value = -value;
    switch (CoordinateType) {
    case 1: return forms::Format(value, "#00.00000") + kDegree + hemisphere;
    // For 47.505 the whole degrees are 47 and the rest is 0.505 * 60 = 30.3, written 47° 30.300'
    // N.
    case 2: {
        const double d = std::trunc(value);
        return std::to_string(static_cast<long long>(d)) + kDegree + " " + forms::Format((value - d) * 60, "#0.000") +
            "'" + hemisphere;
    }
    // For 47.5125 the rest is 30.75 minutes; its fraction times 60 gives 45 seconds, written 47°
    // 30' 45.00" N.
    case 3: {
        const double d = std::trunc(value);
        const double m = (value - d) * 60;
        const double mi = std::trunc(m);
        return std::to_string(static_cast<long long>(d)) + kDegree + " " + std::to_string(static_cast<long long>(mi)) +
            "' " + forms::Format((m - mi) * 60, "#0.00") + "\"" + hemisphere;
    }
    case 4: return forms::Format(value, "#00.00000");
    default: return {};
    }
}

// The token is tried whole first, so a plain "47" keeps its last digit; the second try is for a
// closing mark. A token unreadable both ways gives 0, the same as a typed 0.
double ParseNumberSuffix(const std::string& token)
{
    if (std::optional<double> n = numberOf(token))
        return *n;
    if (std::optional<double> n = numberOf(withoutLastCharacter(token)))
        return *n;
    return 0;
}

// Text without tokens throws, while too many tokens give 0. "47° 30' S" has three tokens ending in
// a letter, so it becomes (47 + 30 / 60) * -1 = -47.5.
double ParseCoordinate(const std::string& text)
{
    const std::vector<std::string> t = CoordinateTokens(text, true);
    auto P = [&](size_t i) { return ParseNumberSuffix(t[i]); };
    switch (t.size()) {
    case 0: throw CoordinateTextError("Invalid procedure call or argument");
    case 1: return P(0);
    case 2: return isHemisphere(t[1]) ? P(0) * hemisphereSign(t[1]) : degreesMinutes(P(0), P(1));
    case 3:
        return isHemisphere(t[2]) ? degreesMinutes(P(0), P(1)) * hemisphereSign(t[2])
                                  : degreesMinutesSeconds(P(0), P(1), P(2));
    case 4: return isHemisphere(t[3]) ? degreesMinutesSeconds(P(0), P(1), P(2)) * hemisphereSign(t[3]) : 0;
    default: return 0;
    }
}

bool IsCoordinatePartValid(const std::string& token)
{
    // A plain number must lie strictly between -360 and 360; a number with a closing mark is
    // tested only for being readable.
    if (std::optional<double> n = numberOf(token))
        return *n > -360 && *n < 360;
    return token.size() > 1 && numberOf(withoutLastCharacter(token)).has_value();
}

bool IsCoordinateValid(const std::string& text)
{
    const std::vector<std::string> t = CoordinateTokens(text, false);
    // Checks the first n tokens only, leaving out a closing hemisphere letter, which is no number.
    auto partsValid = [&](size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!IsCoordinatePartValid(t[i]))
                return false;
        return true;
    };
    switch (t.size()) {
    case 1: return partsValid(1);
    case 2: return partsValid(isHemisphere(t[1]) ? 1 : 2);
    case 3: return partsValid(isHemisphere(t[2]) ? 2 : 3);
    // Four tokens are valid only as degrees, minutes, seconds and a letter, the one four-token
    // form ParseCoordinate computes.
    case 4: return isHemisphere(t[3]) && partsValid(3);
    default: return false;
    }
}

// The first half of the tokens goes to third and the rest to second, each token led by a space:
// "47 30 N 8 15 E" gives third " 47 30 N" and second " 8 15 E". Both coordinates must therefore
// have equally many tokens; an odd count is refused and leaves both outputs empty.
bool SplitCoordinatePair(const std::string& text, std::string& second, std::string& third)
{
    second.clear();
    third.clear();
    const std::vector<std::string> t = CoordinateTokens(text, false);
    if (t.empty() || t.size() % 2 != 0)
        return false;
    const size_t half = t.size() / 2;
    for (size_t i = 0; i < t.size(); ++i)
        (i < half ? third : second) += " " + t[i];
    return true;
}

std::string LatLonRangeRefusal(const CaptionedNumber& latitude, const CaptionedNumber& longitude)
{
    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    if (!(std::abs(latitude.value) <= kMaxLatitude))
        return latitude.caption + " must be a number -90 to 90.";
    if (!(std::abs(longitude.value) <= kMaxLongitude))
        return longitude.caption + " must be a number -180 to 180.";
    return {};
}

std::string UtmRangeRefusal(
    const CaptionedNumber& easting, const CaptionedNumber& northing, const CaptionedNumber& zone)
{
    if (!(easting.value >= 0 && easting.value <= kMaxUtmEasting))
        return easting.caption + " must be a number 0 to 1000000.";
    if (!(std::abs(northing.value) <= kMaxUtmNorthing))
        return northing.caption + " must be a number -9500000 to 9500000.";
    // Comparing with the truncated value refuses fractions such as 32.5. Only the first value out
    // of range is reported, in the order easting, northing, zone.
    if (!(zone.value >= kFirstUtmZone && zone.value <= kLastUtmZone && zone.value == std::trunc(zone.value)))
        return zone.caption + " must be a whole number 1 to 60.";
    return {};
}

} // namespace mapwright
