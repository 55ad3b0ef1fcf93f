#pragma once
// Format, for text shown to the user.
//  - Number masks of "0" and "#" digits with at most one decimal point ("0.00", "#.00", "##.0",
//    "0######.00", "0000000000.000"): a "0" always shows a digit (padding with zeros), a "#"
//    only a significant one; the value is rounded at the mask's last decimal, halves away from
//    zero; the decimal point is the user's locale separator. Characters before the first and
//    after the last placeholder are copied.
//  - Date and time patterns: yyyy yy mmmm mmm mm m dddd ddd dd d hh h nn n ss s and AM/PM;
//    "m" and "mm" right after an hour or right before seconds mean minutes ("hh:mm:ss",
//    "hhnnss", "m:ss"). Text in double quotes and a character after "\" are copied.
#include <QDateTime>
#include <QTime>
#include <string>
#include <string_view>

namespace forms {

std::string Format(double value, std::string_view mask);
std::string Format(const QDateTime& when, std::string_view pattern);
// A time of day formats as the runtime's date value of day 0.
std::string Format(const QTime& time, std::string_view pattern);

} // namespace forms
