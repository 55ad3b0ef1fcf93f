/*
 * Formats and parses numbers in one shared "C" locale object, whatever locale the process runs
 * under. printf-style formatting switches the calling thread to it for the length of the call,
 * strtod_l is handed it directly, and to_chars and from_chars need no locale. The lenient parsers
 * copy their view to get a closing NUL; the strict ones also check that the whole text was read.
 */
#include "platform/port/numbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace port {
namespace {

locale_t cLocale()
{
    // Made on first use, once even when threads race for it, and never freed.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the "C" locale for the lifetime of the object.
class ThreadCLocale {
public:
    // uselocale changes this thread alone and answers the locale it had, which the destructor puts
    // back.
    ThreadCLocale() : previous_(uselocale(cLocale())) { }
    ~ThreadCLocale() { uselocale(previous_); }
    ThreadCLocale(const ThreadCLocale&) = delete;
    ThreadCLocale& operator=(const ThreadCLocale&) = delete;

private:
    locale_t previous_;
};

std::string_view trimmed(std::string_view text)
{
    // The cast matters: isspace is undefined for a negative char, as a UTF-8 byte can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string vcformat(const char* format, va_list args)
{
    ThreadCLocale c;
    char small[256];
    va_list copy;
    // The first pass uses up the list it is given, so it gets the copy and args stays unread for
    // the second.
    va_copy(copy, args);
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    // needed leaves out the NUL: 255 characters still fit in small, 256 go on to a second pass
    // with 257 bytes.
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));
    std::vector<char> big(static_cast<size_t>(needed) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<size_t>(needed));
}

std::string cformat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vcformat(format, args);
    va_end(args);
    return text;
}

double cstrtod(const char* text, char** end) { return strtod_l(text, end, cLocale()); }

double catof(std::string_view text)
{
    std::string copy(text);
    return cstrtod(copy.c_str(), nullptr);
}

long long catoll(std::string_view text)
{
    std::string copy(text);
    return std::strtoll(copy.c_str(), nullptr, 10);
}

std::optional<double> parseDouble(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    double value = cstrtod(copy.c_str(), &end);
    // "12 km" stops at the space and is refused; "1e999" is read to its end and gives infinity.
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

std::optional<long long> parseInteger(std::string_view text)
{
    text = trimmed(text);
    // from_chars accepts a minus sign but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for long long sets ec, so it gives nothing rather than a clamped value.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string formatShortest(double value)
{
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return cformat("%.17g", value);
    return std::string(buffer, ptr);
}

std::string formatFixed(double value, int decimals) { return cformat("%.*f", decimals, value); }

char* writeShortestFixed(char* first, char* last, double value)
{
    const auto single = static_cast<float>(value);
    // 0.5 is the same in both types and goes out as a float; the double 0.1 is not, and keeps its
    // own digits.
    const bool heldByFloat = std::isfinite(value) && static_cast<double>(single) == value;
    auto result = heldByFloat ? std::to_chars(first, last, single, std::chars_format::fixed)
                              : std::to_chars(first, last, value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        const std::string text = cformat("%.17g", value);
        // Cut to the room there is, so nothing is written past last.
        const size_t length = std::min(text.size(), static_cast<size_t>(last - first));
        std::memcpy(first, text.data(), length);
        return first + length;
    }
    return result.ptr;
}

std::string formatShortestFixed(double value)
{
    char buffer[kShortestFixedChars];
    return std::string(buffer, writeShortestFixed(buffer, buffer + sizeof buffer, value));
}

} // namespace port
