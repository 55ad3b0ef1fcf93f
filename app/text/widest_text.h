#pragma once
// The widest of the texts a control may be asked to show, measured in the control's own font, so
// that a box or a column is laid out as wide as what it will hold rather than by a guess.
#include <string>
#include <vector>

class QFont;

namespace mapwright {

// Pixels of the widest of `texts` in `font`.
int WidestTextPixels(const QFont& font, const std::vector<std::string>& texts);

// A time of day on every day of a leap year written with the C library's time `format` in the
// C locale's names: every weekday, month and day of the month such a clock text can hold.
std::vector<std::string> ClockTextsOfAYear(const char* format);

} // namespace mapwright
