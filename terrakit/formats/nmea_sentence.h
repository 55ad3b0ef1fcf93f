#pragma once
// The NMEA sentence helpers the log reader, the Magellan file writers and the serial-line jobs
// share: checksums and framing, the coordinate and time texts, and a field splitter that never
// reads past a field, so no sentence from a file or a receiver can overrun a buffer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terrakit {

// The longest sentence taken from a file or a receiver; the rest of a longer line is ignored.
inline constexpr size_t kMaxNmeaSentence = 256;

// The exclusive-or of the characters after a leading "$" up to "*" or the end.
uint8_t nmeaChecksum(std::string_view sentence);
// The value of one hexadecimal digit of a checksum, -1 for any other character.
int nmeaHexDigit(char c);
// Whether the sentence's own checksum ("*" and two hexadecimal digits after the body) is right;
// nullopt when it carries none. A "*" without two hexadecimal digits after it is wrong.
std::optional<bool> nmeaChecksumMatches(std::string_view sentence);
// The sentence as sent: the body (with its "$"), "*", two upper-case hexadecimal digits, CR LF.
std::string nmeaFramed(std::string_view body);

// The sentence cut at kMaxNmeaSentence and split at commas; a "*" and what follows it end the
// last field. Empty fields stay empty.
std::vector<std::string_view> nmeaFields(std::string_view sentence);

// True when the first field names the sentence type with any two-letter talker ("$GPGGA",
// "$GNGGA", "$GLGGA" for "GGA"): receivers of several constellations send "GN".
bool nmeaHasType(std::string_view firstField, std::string_view type);

// A whole field as a number; nullopt when it is empty or not a number throughout.
std::optional<double> nmeaNumber(std::string_view field);

// ddmm.mmm to degrees.
double nmeaDegrees(double value);
// Degrees to ddmm.mmm (always positive, the minutes rounded to a thousandth and below 60) with
// the hemisphere letter: S or W when negative.
struct NmeaCoordinate {
    double value = 0;
    char hemisphere = 'N';
};
NmeaCoordinate nmeaCoordinate(double degrees, bool latitude);
// hhmmss.ss to seconds of the day, fraction kept.
double nmeaSecondsOfDay(double value);
// A time-of-day field (hhmmss or hhmmss.ss) as seconds of the day; nullopt when it is empty or
// no time of day (hours above 23, minutes above 59, seconds above 60, a sign, an exponent).
std::optional<double> nmeaTimeOfDay(std::string_view field);
// An altitude in metres, kept at float precision as every reader keeps elevations; unit F is feet.
double nmeaAltitudeMetres(double value, char unit);

// A ddmmyy date field as seconds since 1970 at 00:00:00 UTC. Two-digit years are 2000 + yy, and
// 1900 + yy from 80 on; a month above 12 or a day above 31 becomes 1. nullopt when the field is
// not six digits or its day or month is 0 (a receiver without a fix sends that).
std::optional<int64_t> nmeaDateSeconds(std::string_view ddmmyy);

// A text for a sentence field: cut to maxLength bytes (never inside a UTF-8 character), with
// "," and "*" (which would end the field or the sentence) and line ends replaced by spaces.
std::string nmeaFieldText(std::string_view text, size_t maxLength);

// How long a name or comment a Magellan unit keeps in a sentence's text field.
inline constexpr size_t kMagellanTextLength = 20;

} // namespace terrakit
