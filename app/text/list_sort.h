#pragma once
// Sorting a list view by a typed column. The list itself orders cells by their text, which puts
// 10 km before 9 km, -5 after -10 and a 12-day duration before a 3-day one; these routines read
// each cell once into a typed key and order the rows by it. A cell that yields no key sorts
// before every other row in ascending order.
#include <functional>
#include <optional>
#include <string>

namespace forms {
class ListView;
class ListItem;
} // namespace forms

namespace mapwright {

// The key of one cell, or nothing.
using SortKeyOf = std::function<std::optional<double>(const std::string& cell)>;

// The cell text of a row: its own text for column 0, else sub-item `column`.
std::string ListCellText(const forms::ListItem& row, int column);

// Orders the rows by the keys of column `column` (0 ascending, 1 descending); afterwards the
// list is not kept sorted and its SortKey is 0, as after the text sort of one click.
void SortListByKey(forms::ListView& list, int column, int order, const SortKeyOf& keyOf);

void SortListByNumber(forms::ListView& list, int column, int order);
void SortListByUnitValue(forms::ListView& list, int column, int order, int suffixLength);
// Cells in the engine's time form "Sat Mar 15 10:20:30 2008" (a fraction after the seconds ignored).
void SortListByDate(forms::ListView& list, int column, int order);
void SortListByCoordinate(forms::ListView& list, int column, int order);
void SortListByDuration(forms::ListView& list, int column, int order, bool pace);

// The keys, for the main window's own sorts.
std::optional<double> NumberSortKey(const std::string& cell);
// The number before a unit of `suffixLength` characters ("12.5 km", "-3.0 % ").
std::optional<double> UnitValueSortKey(const std::string& cell, int suffixLength);
// Seconds of a duration as FormatDuration or the engine writes it ("5:00", "1:02:03",
// "1 day 2:03:04", "12 days 0:00:00"); fractions of a second are dropped.
std::optional<double> DurationSortKey(const std::string& cell);
// A pace: the duration before its seven-character unit (" min/km", " min/mi").
std::optional<double> PaceSortKey(const std::string& cell);
// Metres of a distance or an elevation in whichever unit it is shown ("491 ft", "2.00 mi",
// "312 m "), so that feet and miles of one list sort together.
std::optional<double> DistanceSortKey(const std::string& cell);
// A speed in metres per hour ("12.5 mph", "20.1 kph"), or a pace in seconds per metre
// ("5:30 min/km"): the order of what the cell shows, whichever of the two it is.
std::optional<double> SpeedSortKey(const std::string& cell);
// "mm-dd-yyyy" as yyyymmdd.
std::optional<double> MonthDayYearSortKey(const std::string& cell);
// "Sat Mar 15 10:20:30 2008" as yyyymmddhhnnss.
std::optional<double> EngineTimeSortKey(const std::string& cell);
std::optional<double> CoordinateSortKey(const std::string& cell);

} // namespace mapwright
