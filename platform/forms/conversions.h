#pragma once
// The runtime's conversion and string functions as the windows use them. Text read from the
// user follows the user's locale (its decimal separator); Val reads the runtime's own
// locale-free syntax. Numbers for files go through platform/port/numbers.h instead.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace forms {

// True when the whole text (blanks around it allowed) is one decimal number in the user's
// syntax: a sign, digits with at most one decimal separator, an optional exponent. Group
// separators, currency signs, hexadecimal and empty text are not numbers.
bool IsNumeric(std::string_view text);
// The number IsNumeric accepts, or nothing.
std::optional<double> ParseUserNumber(std::string_view text);

// Round half to even into 16 and 32 bits; error 6 (Overflow) outside the range, error 13
// (Type mismatch) for text that is not a number.
int16_t CInt(double value);
int16_t CInt(std::string_view text);
int32_t CLng(double value);
int32_t CLng(std::string_view text);
// The largest whole number not above the value (Int(-2.5) = -3).
double Int(double value);
// The number at the start of the text: blanks ignored anywhere, "." as the decimal point,
// an exponent with E or D, "&H" and "&O" prefixes; 0 when there is none.
double Val(std::string_view text);

enum CompareMethod : int { vbBinaryCompare = 0, vbTextCompare = 1 };
// 1-based position of `find` in `text` from character `start`, 0 when absent; positions
// count characters. An empty `find` answers `start` (0 when start is past the end).
int InStr(int start, std::string_view text, std::string_view find, int compare = vbBinaryCompare);
int InStr(std::string_view text, std::string_view find, int compare = vbBinaryCompare);

} // namespace forms
