#pragma once
// The month calendar's arithmetic: six weeks of seven days from Sunday, the day numbers of the
// shown month and of its neighbours, the entries' date texts (mm-dd-yyyy) and the captions of
// days with an entry.
#include <array>
#include <functional>
#include <string>

namespace mapwright {

inline constexpr int kCalendarDays = 42;
inline constexpr int kDaysPerWeek = 7;

struct MonthGrid {
    std::array<int, kCalendarDays> day{};      // the day number each button shows
    std::array<bool, kCalendarDays> inMonth{}; // the day belongs to the shown month
    int firstIndex = 0;                        // the button of the 1st (its weekday, Sunday 0)
    int dayCount = 0;
};

MonthGrid MonthGridOf(int year, int month);

struct YearMonth {
    int year = 0;
    int month = 0; // 1 to 12
};
YearMonth NextMonth(YearMonth shown);
YearMonth PreviousMonth(YearMonth shown);

// "05-17-2004": the form of the entries' Date.
std::string LogDateText(int year, int month, int day);
// The entry's date of that form split up; false when the text is not of that form.
bool SplitLogDate(const std::string& date, int& year, int& month, int& day);
// A date text with its last four characters (the year) in front, compared by characters.
std::string DateKey(const std::string& date);

// yyyy/mm/dd turned into the user's short-date order: the first character of the order decides
// ("Y" year-month-day, "D" day-month-year, else month-day-year), joined by hyphens; empty when it
// is not a valid date.
std::string Format_Date(const std::string& yyyyMmDd, char orderFirstLetter);
// The same in the order of the user's short-date format.
std::string Format_Date(const std::string& yyyyMmDd);

// The caption of a day with an entry: the name on one or two lines (at most mostNameLines) cut to the
// button's width, then the distance and the moving time. widthOf measures a text in twips.
std::string MakeDayCaption(const std::function<int(const std::string&)>& widthOf, int buttonWidth,
    const std::string& name, const std::string& distance, const std::string& movingTime, int mostNameLines = 2);

} // namespace mapwright
