/*
 * Measures texts in a font, and makes a year of sample clock texts that can be measured so.
 */
#include "app/text/widest_text.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace mapwright {
namespace {

constexpr int kDaysOfALeapYear = 366;
constexpr int kLeapYear = 2024;
// An afternoon hour with two digits on either clock.
constexpr int kAfternoonHour = 22, kMinutes = 58, kSeconds = 58;

} // namespace

// Gives 0 for an empty list.
int WidestTextPixels(const QFont& font, const std::vector<std::string>& texts)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const std::string& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
    return widest;
}

std::vector<std::string> ClockTextsOfAYear(const char* format)
{
    std::vector<std::string> texts;
    texts.reserve(kDaysOfALeapYear);
    for (int day = 0; day < kDaysOfALeapYear; ++day) {
        std::tm when{};
        when.tm_year = kLeapYear - 1900;
        // The month stays January, so day 31 asks for 32 January, which timegm turns into 1
        // February with its weekday filled in. Working in UTC, it shifts no hour for summer time.
        when.tm_mday = 1 + day;
        when.tm_hour = kAfternoonHour;
        when.tm_min = kMinutes;
        when.tm_sec = kSeconds;
        when.tm_isdst = -1;
        // Days past the month's end roll on into the next months, with their weekdays.
        std::tm rolled = when;
        if (timegm(&rolled) == -1)
            continue;
        std::ostringstream text;
        // Without this the day and month names would follow the program's global locale.
        text.imbue(std::locale::classic());
        text << std::put_time(&rolled, format);
        texts.push_back(text.str());
    }
    return texts;
}

} // namespace mapwright
