#pragma once
// Numbers written to files, URLs and argument lists, and read back from them, never follow the
// user's locale: Qt switches the process to it, under which printf("%f") writes a decimal comma.
// Every such formatting and parsing goes through here.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace port {

// printf-style formatting in the "C" locale, whatever the process locale is.
std::string cformat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vcformat(const char* format, va_list args);

// strtod in the "C" locale; end receives the first unread character, as strtod does.
double cstrtod(const char* text, char** end = nullptr);
// atof/atoi semantics in the "C" locale: leading white space skipped, the longest numeric
// prefix read, 0 when there is none.
double catof(std::string_view text);
long long catoll(std::string_view text);

// Strict parsers: the whole text (surrounding white space allowed) must be one number.
std::optional<double> parseDouble(std::string_view text);
std::optional<long long> parseInteger(std::string_view text);

// Shortest text that reads back to the same double ("1.5", "0.1", "-32767").
std::string formatShortest(double value);
// Fixed number of decimals ("%.*f" in the "C" locale).
std::string formatFixed(double value, int decimals);

// The shortest text without an exponent that reads back to value. A value a float holds exactly
// is written as the shortest text that reads back to that float: values kept at float precision
// (elevations) then keep the text they were read from, "1411.8" rather than the double's
// "1411.800048828125" (or "%f"'s "1411.800049").
std::string formatShortestFixed(double value);
// The same into [first, last), which kShortestFixedChars always holds; answers the end.
inline constexpr size_t kShortestFixedChars = 352;
char* writeShortestFixed(char* first, char* last, double value);

} // namespace port
