/*
 * Builds display text from numbers and from dates or times. A number's mask is first split into
 * literal ends and digit counts, then the value is rounded to digit strings, which are trimmed or
 * padded to those counts. A date pattern is cut into a list of tokens, each a code or literal
 * text, and the output is joined from them in order. The decimal point and the month and day names
 * come from the default QLocale, so the same input can give different text for different users.
 */
#include "platform/forms/format.h"

#include <QLocale>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/port/numbers.h"

namespace forms {
namespace {

// "-d.dddddddddddddde+XXX" and room to spare.
constexpr size_t kScientificDigitsRoom = 32;

// A parsed mask: "0.0##" gives minIntegerDigits 1, fractionDigits 3 and minFractionDigits 1, so
// one to three decimals are shown.
struct NumberMask {
    std::string prefix, suffix;
    int minIntegerDigits = 0;
    int fractionDigits = 0;    // placeholders after the point
    int minFractionDigits = 0; // up to the last "0" after the point
    bool hasPoint = false;
};

NumberMask parseMask(std::string_view mask)
{
    NumberMask m;
    size_t first = mask.find_first_of("0#.");
    size_t last = mask.find_last_of("0#.");
    if (first == std::string_view::npos)
        return NumberMask{std::string(mask)};
    m.prefix = std::string(mask.substr(0, first));
    m.suffix = std::string(mask.substr(last + 1));
    std::string_view body = mask.substr(first, last - first + 1);
    size_t point = body.find('.');
    std::string_view integer = body.substr(0, point);
    m.hasPoint = point != std::string_view::npos;
    size_t firstZero = integer.find('0');
    // Every place from the first "0" to the point is forced, even where a "#" follows: "0######"
    // asks for 7 digits, "##0" for 1.
    if (firstZero != std::string_view::npos)
        m.minIntegerDigits = static_cast<int>(integer.size() - firstZero);
    if (m.hasPoint) {
        std::string_view fraction = body.substr(point + 1);
        m.fractionDigits = static_cast<int>(fraction.size());
        size_t lastZero = fraction.find_last_of('0');
        m.minFractionDigits = lastZero == std::string_view::npos ? 0 : static_cast<int>(lastZero + 1);
    }
    return m;
}

// |value| rounded to `decimals` places, halves away from zero, as integer and fraction digit
// strings. Rounding works on the 15 significant digits the runtime keeps, so 2.675 is 2.68.
void roundedDigits(double value, int decimals, std::string& integer, std::string& fraction)
{
    // d.dddddddddddddde+XX, as printf's "%.14e" writes it, without printf's cost (a list's column
    // of a million numbers is formatted whole when it is sorted).
    std::array<char, kScientificDigitsRoom> written{};
    const std::to_chars_result end = std::to_chars(
        written.data(), written.data() + written.size(), std::abs(value), std::chars_format::scientific, 14);
    const std::string e(written.data(), end.ptr);
    std::string digits = e.substr(0, 1) + e.substr(2, 14);
    // The exponent plus one is the number of digits before the point: 267.5 is 2.675e+02, so 3. It
    // is zero or negative for values under 0.1 and zero for 0.1 up to 1.
    int intLen = std::atoi(e.c_str() + e.find('e') + 1) + 1;
    if (value == 0)
        digits = "0", intLen = 1;
    // How many leading digits survive the rounding: 2.675 to two places keeps 1 + 2 = 3, and the
    // fourth digit, 5, rounds "267" up to "268".
    int keep = intLen + decimals;
    // The first digit lies more than one place beyond the last decimal, so the result is zero:
    // 0.004 to one place has intLen -2 and keep -1. With keep exactly 0 the next branch still
    // decides, and 0.6 to no places becomes 1.
    if (keep < 0) {
        digits = "0", intLen = 1;
    } else if (keep < static_cast<int>(digits.size())) {
        bool up = digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep));
        // Carries leftwards: a 9 turns to 0 and passes the carry on, any other digit takes it and
        // ends the loop.
        for (int i = keep - 1; up && i >= 0; --i) {
            if (digits[static_cast<size_t>(i)] == '9') {
                digits[static_cast<size_t>(i)] = '0';
            } else {
                ++digits[static_cast<size_t>(i)];
                up = false;
            }
        }
        // The carry ran off the front, so the number gains a digit: 9.995 to two places goes from
        // "999" to "000" to "1000", with intLen 2, which reads 10.00.
        if (up) {
            digits.insert(digits.begin(), '1');
            ++intLen;
        }
    }
    // Pad so that both parts can be cut out.
    if (intLen <= 0) {
        // Puts in the zeros between the point and the first digit, and one before the point: 0.05
        // to two places has "5" and intLen -1, gets two zeros, and "005" is cut into "0" and "05".
        digits.insert(0, static_cast<size_t>(1 - intLen), '0');
        intLen = 1;
    }
    if (static_cast<int>(digits.size()) < intLen + decimals)
        digits.append(static_cast<size_t>(intLen + decimals) - digits.size(), '0');
    integer = digits.substr(0, static_cast<size_t>(intLen));
    fraction = digits.substr(static_cast<size_t>(intLen), static_cast<size_t>(decimals));
}

std::string lower(std::string_view s)
{
    std::string out(s);
    // The cast matters: std::tolower is undefined for negative values, which a plain char may hold
    // for bytes outside ASCII.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Needs at <= text.size(), or the unsigned subtraction wraps around.
bool startsWithNoCase(std::string_view text, size_t at, std::string_view word)
{
    return text.size() - at >= word.size() && lower(text.substr(at, word.size())) == lower(word);
}

// For "ampm" the literal is a flag instead of text: "lower" asks for am/pm, empty for AM/PM.
struct Token {
    std::string code; // "yyyy", "mm", "nn", "ampm", or empty for a literal
    std::string literal;
};

std::vector<Token> tokenize(std::string_view p)
{
    std::vector<Token> tokens;
    // The first match wins, so longer codes must stand before their own beginnings; otherwise
    // "mmmm" would be read as four single "m".
    static const char* codes[] = {
        "yyyy", "yy", "mmmm", "mmm", "mm", "m", "dddd", "ddd", "dd", "d", "hh", "h", "nn", "n", "ss", "s"};
    for (size_t i = 0; i < p.size();) {
        if (p[i] == '"') {
            size_t end = p.find('"', i + 1);
            // A quote that is never closed takes the rest of the pattern as literal text.
            std::string_view lit = p.substr(i + 1, end == std::string_view::npos ? end : end - i - 1);
            tokens.push_back({"", std::string(lit)});
            i = end == std::string_view::npos ? p.size() : end + 1;
            continue;
        }
        if (p[i] == '\\' && i + 1 < p.size()) {
            tokens.push_back({"", std::string(1, p[i + 1])});
            i += 2;
            continue;
        }
        // Matched as a whole, since its M's would otherwise be read as month codes. Only the exact
        // spelling "am/pm" gives lower case.
        if (startsWithNoCase(p, i, "AM/PM")) {
            tokens.push_back({"ampm", p.substr(i, 5) == "am/pm" ? "lower" : ""});
            i += 5;
            continue;
        }
        bool matched = false;
        for (const char* code : codes) {
            if (startsWithNoCase(p, i, code)) {
                tokens.push_back({code, {}});
                i += std::strlen(code);
                matched = true;
                break;
            }
        }
        if (!matched)
            tokens.push_back({"", std::string(1, p[i++])});
    }
    // "m" and "mm" next to an hour or seconds are minutes.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].code != "m" && tokens[i].code != "mm")
            continue;
        auto isCode = [&](size_t j, std::initializer_list<const char*> names) {
            for (const char* n : names)
                if (tokens[j].code == n)
                    return true;
            return false;
        };
        bool afterHour = false, beforeSecond = false;
        // Looks past literals to the nearest code on the left, and the next loop does the same on
        // the right. Any other code in between ends the search, so in "hh AM/PM mm" the "mm" stays
        // a month.
        for (size_t j = i; j-- > 0;) {
            if (tokens[j].code.empty())
                continue;
            afterHour = isCode(j, {"h", "hh"});
            break;
        }
        for (size_t j = i + 1; j < tokens.size(); ++j) {
            if (tokens[j].code.empty())
                continue;
            beforeSecond = isCode(j, {"s", "ss"});
            break;
        }
        if (afterHour || beforeSecond)
            tokens[i].code = tokens[i].code == "m" ? "n" : "nn";
    }
    return tokens;
}

std::string two(int v) { return port::cformat("%02d", v); }

} // namespace

std::string Format(double value, std::string_view mask)
{
    NumberMask m = parseMask(mask);
    std::string integer, fraction;
    roundedDigits(value, m.fractionDigits, integer, fraction);
    // Drops the leading zeros and then restores only those the mask demands: 0.5 is ".50" under
    // "#.00" but "0.50" under "0.00".
    size_t nonZero = integer.find_first_not_of('0');
    integer = nonZero == std::string::npos ? std::string() : integer.substr(nonZero);
    if (static_cast<int>(integer.size()) < m.minIntegerDigits)
        integer.insert(0, static_cast<size_t>(m.minIntegerDigits) - integer.size(), '0');
    while (static_cast<int>(fraction.size()) > m.minFractionDigits && fraction.back() == '0')
        fraction.pop_back();
    // Tested on the rounded digits, so that -0.001 under "0.00" gives "0.00" without a minus sign.
    bool zero =
        integer.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    std::string out = m.prefix;
    if (value < 0 && !zero)
        out += '-';
    out += integer;
    // When all optional decimals were trimmed the point goes too: 2 under "0.##" is "2".
    if (m.hasPoint && !fraction.empty())
        out += QLocale().decimalPoint().toStdString() + fraction;
    return out + m.suffix;
}

std::string Format(const QDateTime& when, std::string_view pattern)
{
    QLocale locale;
    QDate d = when.date();
    QTime t = when.time();
    std::string out;
    for (const Token& token : tokenize(pattern)) {
        const std::string& c = token.code;
        if (c.empty())
            out += token.literal;
        else if (c == "yyyy")
            out += std::to_string(d.year());
        else if (c == "yy")
            out += two(d.year() % 100);
        else if (c == "mmmm")
            out += locale.monthName(d.month(), QLocale::LongFormat).toStdString();
        else if (c == "mmm")
            out += locale.monthName(d.month(), QLocale::ShortFormat).toStdString();
        else if (c == "mm")
            out += two(d.month());
        else if (c == "m")
            out += std::to_string(d.month());
        else if (c == "dddd")
            out += locale.dayName(d.dayOfWeek(), QLocale::LongFormat).toStdString();
        else if (c == "ddd")
            out += locale.dayName(d.dayOfWeek(), QLocale::ShortFormat).toStdString();
        else if (c == "dd")
            out += two(d.day());
        else if (c == "d")
            out += std::to_string(d.day());
        else if (c == "nn")
            out += two(t.minute());
        else if (c == "n")
            out += std::to_string(t.minute());
        else if (c == "ss")
            out += two(t.second());
        else if (c == "s")
            out += std::to_string(t.second());
        else if (c == "ampm")
            out += t.hour() < 12 ? (token.literal.empty() ? "AM" : "am") : (token.literal.empty() ? "PM" : "pm");
        else {
            // Only "h" and "hh" get here. An AM/PM anywhere in the pattern, even after the hour,
            // switches to the 12-hour clock, hence the look at all tokens; hours 0 and 12 then
            // show as 12, and 13 as 1.
            bool twelve = false;
            for (const Token& other : tokenize(pattern))
                twelve = twelve || other.code == "ampm";
            int hour = twelve ? (t.hour() % 12 == 0 ? 12 : t.hour() % 12) : t.hour();
            out += c == "hh" ? two(hour) : std::to_string(hour);
        }
    }
    return out;
}

std::string Format(const QTime& time, std::string_view pattern)
{
    // Date codes in the pattern print this fixed day, so "yyyy" gives 1899.
    return Format(QDateTime(QDate(1899, 12, 30), time), pattern);
}

} // namespace forms
