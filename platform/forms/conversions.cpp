/*
 * Reads numbers from text, rounds doubles into 16 and 32 bits and finds substrings by position.
 * There are two readers: ParseUserNumber, on which IsNumeric and the text forms of CInt and CLng
 * rest, wants the whole text to be one number in the locale's syntax, while Val takes the longest
 * locale-free prefix and answers 0 where none fits. Both rebuild what they accept with "." and "e"
 * before a port function converts it. Overflow, a type mismatch and a start position below 1 leave
 * through Raise.
 */
#include "platform/forms/conversions.h"

#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstring>

#include "platform/forms/errors.h"
#include "platform/port/numbers.h"

namespace forms {
namespace {

// strictNumber compares single bytes, so a separator that is not exactly one ASCII character gives
// way to ".".
char userDecimalPoint()
{
    QString point = QLocale().decimalPoint();
    return point.size() == 1 && point.at(0).unicode() < 128 ? static_cast<char>(point.at(0).unicode()) : '.';
}

// The text rewritten with "." as the decimal point when it has the strict syntax.
std::optional<std::string> strictNumber(std::string_view text)
{
    QByteArrayView view = QByteArrayView(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    text = std::string_view(view.data(), static_cast<size_t>(view.size()));
    char point = userDecimalPoint();
    std::string out;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        out += text[i++];
    int digits = 0;
    bool sawPoint = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            out += c;
            ++digits;
        } else if (c == point && !sawPoint) {
            out += '.';
            sawPoint = true;
        } else {
            break;
        }
    }
    // Digits on both sides of the point count together: "5." and ".5" pass, "-" and "." do not.
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            out += text[i++];
        int expDigits = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++expDigits)
            out += text[i];
        if (expDigits == 0)
            return std::nullopt;
    }
    // Anything the scan could not use rejects the whole text: with "." as the point, "1,234" stops
    // at the comma and "1 2" at the blank.
    if (i != text.size())
        return std::nullopt;
    return out;
}

double roundHalfEven(double value)
{
    // NaN must stop here, because both range comparisons in CInt and CLng are false for it and the
    // cast after them would be undefined.
    if (std::isnan(value))
        Raise(vbErrOverflow);
    // nearbyint obeys the current rounding mode, so half-to-even is set for the call and the
    // caller's mode put back: 2.5 gives 2, 3.5 gives 4.
    int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(value);
    std::fesetround(previous);
    return r;
}

double numberOrMismatch(std::string_view text)
{
    auto n = ParseUserNumber(text);
    if (!n)
        Raise(vbErrTypeMismatch);
    return *n;
}

double radixPrefix(std::string_view t, size_t i)
{
    int base = (t[i] == 'H' || t[i] == 'h') ? 16 : 8;
    uint64_t v = 0;
    for (++i; i < t.size(); ++i) {
        int c = std::tolower(static_cast<unsigned char>(t[i]));
        int d = std::isdigit(c) ? c - '0' : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (d < 0 || d >= base)
            break;
        v = v * base + static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFull)
            break;
    }
    // The runtime reads these as integers of the smallest fitting width: 16 bits up to &HFFFF
    // (so &HFFFF is -1), else 32 bits (&HFFFFFFFF is -1 too).
    if (v <= 0xFFFF)
        return static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(v)));
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
}

} // namespace

std::optional<double> ParseUserNumber(std::string_view text)
{
    auto strict = strictNumber(text);
    if (!strict)
        return std::nullopt;
    auto value = port::parseDouble(*strict);
    // A result that is not finite counts as no number, so CInt of such text raises Type mismatch
    // rather than Overflow.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

bool IsNumeric(std::string_view text) { return ParseUserNumber(text).has_value(); }

int16_t CInt(double value)
{
    double r = roundHalfEven(value);
    // The limits apply to the rounded value: 32767.4 fits, 32767.5 rounds to the even 32768 and
    // overflows, -32768.5 rounds to -32768 and fits.
    if (r < -32768.0 || r > 32767.0)
        Raise(vbErrOverflow);
    return static_cast<int16_t>(r);
}

int16_t CInt(std::string_view text) { return CInt(numberOrMismatch(text)); }

int32_t CLng(double value)
{
    double r = roundHalfEven(value);
    if (r < -2147483648.0 || r > 2147483647.0)
        Raise(vbErrOverflow);
    return static_cast<int32_t>(r);
}

int32_t CLng(std::string_view text) { return CLng(numberOrMismatch(text)); }

double Int(double value) { return std::floor(value); }

double Val(std::string_view text)
{
    std::string compact;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            compact += c;
    // Text such as "&Z1" is 0 at once; a lone "&" goes on to the decimal scan, which finds no
    // digit and answers 0 too.
    if (compact.size() >= 2 && compact[0] == '&')
        return (compact[1] == 'H' || compact[1] == 'h' || compact[1] == 'O' || compact[1] == 'o')
            ? radixPrefix(compact, 1)
            : 0.0;
    // Longest prefix with the syntax sign, digits, ".", digits, exponent.
    size_t i = 0;
    std::string number;
    if (i < compact.size() && (compact[i] == '+' || compact[i] == '-'))
        number += compact[i++];
    bool digits = false, point = false;
    for (; i < compact.size(); ++i) {
        char c = compact[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number += c;
            digits = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0.0;
    // The exponent is gathered apart and joined only if it has a digit, so "12e+" is still 12. D
    // is rewritten as e: "1D3" becomes "1e3".
    if (i + 1 < compact.size() && std::strchr("eEdD", compact[i])) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (compact[j] == '+' || compact[j] == '-')
            exponent += compact[j++];
        size_t start = j;
        while (j < compact.size() && std::isdigit(static_cast<unsigned char>(compact[j])))
            exponent += compact[j++];
        if (j > start)
            number += exponent;
    }
    double value = port::catof(number);
    return std::isfinite(value) ? value : 0.0;
}

int InStr(int start, std::string_view text, std::string_view find, int compare)
{
    if (start < 1)
        Raise(vbErrInvalidCall, "InStr");
    QString haystack = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString needle = QString::fromUtf8(find.data(), static_cast<qsizetype>(find.size()));
    if (start > haystack.size() + (needle.isEmpty() ? 1 : 0))
        return 0;
    if (needle.isEmpty())
        return start;
    auto sensitivity = compare == vbTextCompare ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // QString counts from 0, InStr from 1: searching "abcabc" for "c" from 4 starts at index 3,
    // finds 5 and answers 6.
    auto found = haystack.indexOf(needle, start - 1, sensitivity);
    return found < 0 ? 0 : static_cast<int>(found) + 1;
}

int InStr(std::string_view text, std::string_view find, int compare) { return InStr(1, text, find, compare); }

} // namespace forms
