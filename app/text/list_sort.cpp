/*
 * Orders a list's rows by numbers read from their cells. The SortListBy functions pick a key
 * reader and hand it to SortListByKey, which reads the column, sorts row positions rather than
 * rows, and gives the list the finished order. The key readers share small strict parsers for
 * digits, clock times and month names, and answer nothing for text they can't read. Keys are
 * comparable just within one reader, since each has its own scale.
 */
#include "app/text/list_sort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/forms/conversions.h"
#include "platform/forms/list_view.h"

#include "app/text/coordinate_text.h"
#include "app/text/text_split.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

std::optional<int> wholeNumber(std::string_view text)
{
    // Nine digits at most, so the value can't pass 999,999,999 and overflow the int. Signs, blanks
    // and an empty text are refused.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The pieces of the text between separators, empty ones left out when asked, as views into it: the
// count, or -1 when there are more than `most` (a column of a million cells is read without one
// allocation a cell).
int splitViews(std::string_view text, char separator, bool dropEmpty, std::string_view* pieces, int most)
{
    int count = 0;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!dropEmpty || !piece.empty()) {
            // Checked before storing, so the caller's array is never written past its end.
            if (count == most)
                return -1;
            pieces[count++] = piece;
        }
        if (end == std::string_view::npos)
            return count;
        start = end + 1;
    }
}

// "h:mm:ss", "mm:ss" or "m:ss", seconds perhaps with a fraction.
std::optional<double> clockSeconds(std::string_view text)
{
    constexpr int kMostParts = 3;
    std::array<std::string_view, kMostParts> parts;
    const int count = splitViews(text, ':', false, parts.data(), kMostParts);
    // Turns away both a text without a colon (1) and one with too many parts (-1).
    if (count < 2)
        return std::nullopt;
    // A reference, so cutting the fraction here changes the part that the loop below reads: "03.5"
    // becomes "03".
    std::string_view& seconds = parts[static_cast<size_t>(count - 1)];
    seconds = seconds.substr(0, seconds.find_first_of(".,"));
    double total = 0;
    for (int i = 0; i < count; ++i) {
        std::optional<int> n = wholeNumber(parts[static_cast<size_t>(i)]);
        if (!n)
            return std::nullopt;
        // Each further part moves the total up by 60: "1:02:03" goes 1, 62, 3723.
        total = total * 60 + *n;
    }
    return total;
}

// 1 to 12 for the exact English abbreviation, case included; 0 for anything else.
int monthOf(std::string_view name)
{
    static const char* const kMonths[] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == kMonths[i])
            return i + 1;
    return 0;
}

} // namespace

std::string ListCellText(const forms::ListItem& row, int column)
{
    return column == 0 ? row.Text() : row.SubItems(column);
}

void SortListByKey(forms::ListView& list, int column, int order, const SortKeyOf& keyOf)
{
    // Each cell read once, by position: a list whose rows live in a source keeps them there.
    const int count = list.ListItems.Count();
    std::vector<std::optional<double>> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        try {
            // Row numbers are 1-based in the list and 0-based in `keys` and `rows`. A reader that
            // throws costs its row the key, not the whole sort.
            keys[static_cast<size_t>(i)] = keyOf(list.CellText(i + 1, column));
        } catch (const std::exception&) {
            keys[static_cast<size_t>(i)].reset();
        }
    }
    const bool descending = order == forms::lvwDescending;
    std::vector<int32_t> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        rows[static_cast<size_t>(i)] = i;
    // Stable, so rows with equal keys, or with none, keep their present order. Descending tests
    // for greater instead of reversing the result, which preserves that in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
        const std::optional<double>& ka = keys[static_cast<size_t>(a)];
        const std::optional<double>& kb = keys[static_cast<size_t>(b)];
        // Rows without a key come first when ascending, last when descending.
        const bool less = !ka ? kb.has_value() : (kb && *ka < *kb);
        const bool greater = !kb ? ka.has_value() : (ka && *ka > *kb);
        return descending ? greater : less;
    });
    list.Sorted(false);
    list.Reorder(rows);
    list.SortOrder(order);
    list.SortKey(0);
}

std::optional<double> NumberSortKey(const std::string& cell) { return forms::ParseUserNumber(cell); }

// Cuts by length alone, without looking at the unit: "12.5 km" with 3 leaves "12.5". A cell
// shorter than the unit is read whole, and a negative length cuts nothing.
std::optional<double> UnitValueSortKey(const std::string& cell, int suffixLength)
{
    const size_t cut = static_cast<size_t>(suffixLength < 0 ? 0 : suffixLength);
    const std::string number = cell.size() < cut ? cell : cell.substr(0, cell.size() - cut);
    return forms::ParseUserNumber(number);
}

std::optional<double> DurationSortKey(const std::string& cell)
{
    std::string text = TrimSpaces(cell);
    bool negative = false;
    // The sign is set aside first and applied to the total, days included: "-1 day 2:00:00" gives
    // -93600.
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.erase(0, 1);
    }
    double days = 0;
    // A blank inside the trimmed text means a day count comes first. It must be followed by "day"
    // or "days" and then a clock time, so "3 days" alone has no key. "1 day 2:03:04" gives 86400 +
    // 7384 = 93784.
    if (size_t space = text.find(' '); space != std::string::npos) {
        std::optional<int> n = wholeNumber(text.substr(0, space));
        const std::string rest = TrimSpaces(text.substr(space + 1));
        const size_t clockAt = rest.find(' ');
        if (!n || clockAt == std::string::npos)
            return std::nullopt;
        const std::string word = rest.substr(0, clockAt);
        if (word != "day" && word != "days")
            return std::nullopt;
        days = *n;
        text = TrimSpaces(rest.substr(clockAt + 1));
    }
    std::optional<double> clock = clockSeconds(text);
    if (!clock)
        return std::nullopt;
    const double seconds = days * 86400 + *clock;
    return negative ? -seconds : seconds;
}

// A cell too short to hold the unit is read as a bare duration, so "5:30" and "5:30 min/km" both
// give 330.
std::optional<double> PaceSortKey(const std::string& cell)
{
    return DurationSortKey(cell.size() < 7 ? cell : cell.substr(0, cell.size() - 7));
}

std::optional<double> DistanceSortKey(const std::string& cell)
{
    if (IsNoDataText(cell))
        return std::nullopt;
    return ReadTypedDistance(cell);
}

// Pace units are tried first, and what has none is read as a speed. Dividing by the unit's metres
// puts both pace units on one scale: "5:30 min/km" gives 330 / 1000 = 0.33. A larger key is thus a
// slower pace but a faster speed.
std::optional<double> SpeedSortKey(const std::string& cell)
{
    const std::string text = TrimSpaces(cell);
    for (const char* unit : {"km", "mi"}) {
        const std::string suffix = std::string(" min/") + unit;
        if (text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::optional<double> seconds = DurationSortKey(text.substr(0, text.size() - suffix.size()));
        const std::optional<double> metres = ReadTypedDistance(std::string("1 ") + unit);
        if (!seconds || !metres)
            return std::nullopt;
        return *seconds / *metres;
    }
    return ReadTypedSpeed(text);
}

std::optional<double> MonthDayYearSortKey(const std::string& cell)
{
    const std::string text = TrimSpaces(cell);
    if (text.size() != 10 || text[2] != '-' || text[5] != '-')
        return std::nullopt;
    std::optional<int> month = wholeNumber(text.substr(0, 2));
    std::optional<int> day = wholeNumber(text.substr(3, 2));
    std::optional<int> year = wholeNumber(text.substr(6, 4));
    if (!month || !day || !year)
        return std::nullopt;
    // Year first, so that numeric order is date order: "03-15-2008" becomes 20080315.
    return *year * 10000.0 + *month * 100.0 + *day;
}

std::optional<double> EngineTimeSortKey(const std::string& cell)
{
    // Day name, month name, day, time, year.
    constexpr int kWords = 5;
    std::array<std::string_view, kWords> words;
    // Empty pieces are dropped because the C library pads a one-digit day with a second blank
    // ("Jun  1"). Fewer or more than five words give no key.
    if (splitViews(cell, ' ', true, words.data(), kWords) != kWords)
        return std::nullopt;
    const int month = monthOf(words[1]);
    std::optional<int> day = wholeNumber(words[2]);
    std::optional<double> clock = clockSeconds(words[3]);
    std::optional<int> year = wholeNumber(words[4]);
    if (month == 0 || !day || !clock || !year)
        return std::nullopt;
    // The seconds are split back into hours, minutes and seconds so that each gets two digits of
    // the key: 10:20:30 is 37230 s, and with Mar 15 2008 the key is 20080315102030. A double holds
    // a number of that size exactly.
    const double h = std::floor(*clock / 3600), m = std::floor((*clock - h * 3600) / 60);
    const double s = *clock - h * 3600 - m * 60;
    return ((((*year * 100.0 + month) * 100 + *day) * 100 + h) * 100 + m) * 100 + s;
}

std::optional<double> CoordinateSortKey(const std::string& cell)
{
    // ParseCoordinate throws for a text without tokens, so such a cell is answered here with no
    // key.
    if (CoordinateTokens(cell, true).empty())
        return std::nullopt;
    return ParseCoordinate(cell);
}

void SortListByNumber(forms::ListView& list, int column, int order)
{
    SortListByKey(list, column, order, NumberSortKey);
}

void SortListByUnitValue(forms::ListView& list, int column, int order, int suffixLength)
{
    SortListByKey(
        list, column, order, [suffixLength](const std::string& cell) { return UnitValueSortKey(cell, suffixLength); });
}

void SortListByDate(forms::ListView& list, int column, int order)
{
    SortListByKey(list, column, order, EngineTimeSortKey);
}

void SortListByCoordinate(forms::ListView& list, int column, int order)
{
    SortListByKey(list, column, order, CoordinateSortKey);
}

void SortListByDuration(forms::ListView& list, int column, int order, bool pace)
{
    SortListByKey(list, column, order, pace ? PaceSortKey : DurationSortKey);
}

} // namespace mapwright
