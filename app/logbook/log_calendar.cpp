/*
 * Turns dates into calendar buttons and day captions, without touching the log or a window. Month
 * stepping and the grid work on numbers, while the entries carry their dates as fixed-width texts
 * that are built, split, reordered for comparing, or converted from year-first texts. The caption
 * builder measures text only through the function it is given.
 */
#include "app/logbook/log_calendar.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <cctype>
#include <cstdio>

namespace mapwright {
namespace {

constexpr int kCalendarMonthsPerYear = 12;
// The caption's lines keep this much of the button's width free.
constexpr int kDayCaptionMargin = 200;

// A range reaching past the end of the text counts as no digits, so a short text is refused rather
// than read beyond its end.
bool logDigitsAt(const std::string& text, size_t from, size_t count)
{
    for (size_t i = from; i < from + count; ++i)
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// The longest leading part of `rest` that fits with the character after it; the whole text when
// it fits with room for one more.
QString captionFittingPart(const std::function<int(const std::string&)>& widthOf, int limit, const QString& rest)
{
    // Each round measures one character more than it would take, or a blank after the last one. If
    // "Morni" fits but "Mornin" does not, the result is "Morn".
    int taken = 0;
    while (taken < rest.size()) {
        const QString tried = taken + 1 < rest.size() ? rest.left(taken + 2) : rest + QLatin1Char(' ');
        if (widthOf(tried.toStdString()) > limit)
            break;
        ++taken;
    }
    return rest.left(taken);
}

} // namespace

MonthGrid MonthGridOf(int year, int month)
{
    MonthGrid grid;
    const QDate first(year, month, 1);
    // Qt numbers Monday 1 to Sunday 7; the remainder makes Sunday 0 and leaves the other days as
    // they are.
    grid.firstIndex = first.dayOfWeek() % kDaysPerWeek;
    grid.dayCount = first.daysInMonth();
    const int previousDays = first.addMonths(-1).daysInMonth();
    for (int i = 0; i < kCalendarDays; ++i) {
        // The offset is 0 on the 1st. In May 2004 the 1st is a Saturday, so firstIndex is 6:
        // button 0 has offset -6 and shows 30 - 6 + 1 = 25 April, and button 37 has offset 31 and
        // shows 1 June.
        const int offset = i - grid.firstIndex;
        grid.inMonth[i] = offset >= 0 && offset < grid.dayCount;
        if (offset < 0)
            grid.day[i] = previousDays + offset + 1;
        else if (offset < grid.dayCount)
            grid.day[i] = offset + 1;
        else
            grid.day[i] = offset - grid.dayCount + 1;
    }
    return grid;
}

YearMonth NextMonth(YearMonth shown)
{
    return shown.month == kCalendarMonthsPerYear ? YearMonth{shown.year + 1, 1}
                                                 : YearMonth{shown.year, shown.month + 1};
}

YearMonth PreviousMonth(YearMonth shown)
{
    return shown.month == 1 ? YearMonth{shown.year - 1, kCalendarMonthsPerYear}
                            : YearMonth{shown.year, shown.month - 1};
}

std::string LogDateText(int year, int month, int day)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
    return text;
}

bool SplitLogDate(const std::string& date, int& year, int& month, int& day)
{
    // The length is tested first because the separators are read by position. Only the form is
    // checked, not whether the day exists, and on false the three outputs stay untouched.
    if (date.size() != 10 || date[2] != '-' || date[5] != '-' || !logDigitsAt(date, 0, 2) || !logDigitsAt(date, 3, 2) ||
        !logDigitsAt(date, 6, 4))
        return false;
    month = std::stoi(date.substr(0, 2));
    day = std::stoi(date.substr(3, 2));
    year = std::stoi(date.substr(6, 4));
    return true;
}

std::string DateKey(const std::string& date)
{
    if (date.size() < 4)
        return date;
    // "05-17-2004" becomes "200405-17-", so comparing keys as text orders by year, then month,
    // then day.
    return date.substr(date.size() - 4) + date.substr(0, date.size() - 4);
}

std::string Format_Date(const std::string& yyyyMmDd, char orderFirstLetter)
{
    // The separators are not looked at, and whatever follows the tenth character is ignored.
    if (yyyyMmDd.size() < 10 || !logDigitsAt(yyyyMmDd, 0, 4) || !logDigitsAt(yyyyMmDd, 5, 2) ||
        !logDigitsAt(yyyyMmDd, 8, 2))
        return {};
    const std::string year = yyyyMmDd.substr(0, 4), month = yyyyMmDd.substr(5, 2), day = yyyyMmDd.substr(8, 2);
    if (!QDate(std::stoi(year), std::stoi(month), std::stoi(day)).isValid())
        return {};
    switch (std::toupper(static_cast<unsigned char>(orderFirstLetter))) {
    case 'Y': return year + "-" + month + "-" + day;
    case 'D': return day + "-" + month + "-" + year;
    default: return month + "-" + day + "-" + year;
    }
}

std::string Format_Date(const std::string& yyyyMmDd)
{
    const QString order = QLocale().dateFormat(QLocale::ShortFormat);
    // An empty format passes a null character, which falls to the month-first default.
    return Format_Date(yyyyMmDd, order.isEmpty() ? '\0' : order.at(0).toLatin1());
}

std::string MakeDayCaption(const std::function<int(const std::string&)>& widthOf, int buttonWidth,
    const std::string& name, const std::string& distance, const std::string& movingTime, int mostNameLines)
{
    const int limit = buttonWidth - kDayCaptionMargin;
    // Cutting is done on a QString because cutting the UTF-8 bytes could split an accented letter.
    const QString whole = QString::fromStdString(name);
    const QString first = captionFittingPart(widthOf, limit, whole);
    const QString second = mostNameLines < 2 ? QString() : captionFittingPart(widthOf, limit, whole.mid(first.size()));
    // A name on one line leaves out the empty second line: with the picture above, a day button
    // has room for three lines only.
    const std::string nameLines =
        second.isEmpty() ? first.toStdString() : first.toStdString() + "\r\n" + second.toStdString();
    return nameLines + "\r\n" + distance + "\r\n" + movingTime;
}

} // namespace mapwright
