// Typed sorting of a list view: numbers with negatives, durations of many days, dates and
// coordinates come out in value order, and rows without a value come first.
#include "app/text/list_sort.h"

#include <gtest/gtest.h>

#include "tests/platform/forms/forms_fixture.h"

namespace {

using namespace mapwright;

// The smallest form that can carry a list view; the view is constructed with the form as its
// parent.
class SortHost : public forms::Form {
public:
    SortHost() : Form("frmSortHost") { }
    forms::ListView lvw{this, "lvw"};
};

class ListSort : public forms_test::FormsTest {
protected:
    // One row per cell, named r1, r2, ... in the given order; the cell is sub-item 1.
    SortHost* listOf(const std::vector<std::string>& cells)
    {
        SortHost* host = forms::NewForm<SortHost>();
        // The first column shows the row's own text and the second shows sub-item 1, the one the
        // tests sort by.
        host->lvw.ColumnHeaders.Add(0, "name", "Name");
        host->lvw.ColumnHeaders.Add(0, "value", "Value");
        // Keys count from 0 and row texts from 1, so "k1" is the row shown as "r2".
        for (size_t i = 0; i < cells.size(); ++i)
            host->lvw.ListItems.Add(0, "k" + std::to_string(i), "r" + std::to_string(i + 1)).SubItems(1, cells[i]);
        return host;
    }
    // Reads the cells back from top to bottom; list items are numbered from 1.
    static std::vector<std::string> cellsInOrder(SortHost* host)
    {
        std::vector<std::string> cells;
        for (int i = 1; i <= host->lvw.ListItems.Count(); ++i)
            cells.push_back(host->lvw.ListItems(i).SubItems(1));
        return cells;
    }
};

TEST_F(ListSort, OrdersByTheTypedValueOfEachCell)
{
    using Sort = std::function<void(forms::ListView&, int order)>;
    // The sort functions take different arguments, so each row wraps its own in a lambda. The last
    // argument of SortListByUnitValue is the number of closing characters that are not part of the
    // number: 3 for "12.50 mi", 2 for "-2.0 % ". The cells are chosen so that plain text order
    // would be wrong: "12 days" would precede "3 days", and the engine times would go by weekday
    // name.
    const struct {
        const char* name;
        std::vector<std::string> cells;
        Sort sort;
        std::vector<std::string> ascending;
    } rows[] = {
        {"numbers", {"100", "9.5", "10"}, [](forms::ListView& l, int o) { SortListByNumber(l, 1, o); },
            {"9.5", "10", "100"}},
        {"negative grades", {"-2.0 % ", "-10.0 % ", "3.0 % ", "No Data"},
            [](forms::ListView& l, int o) { SortListByUnitValue(l, 1, o, 2); },
            {"No Data", "-10.0 % ", "-2.0 % ", "3.0 % "}},
        {"lengths", {"12.50 mi", "9.75 mi", "", "100.00 mi"},
            [](forms::ListView& l, int o) { SortListByUnitValue(l, 1, o, 3); },
            {"", "9.75 mi", "12.50 mi", "100.00 mi"}},
        {"long durations", {"12 days 0:00:00", "3 days 1:00:00", "1 day 23:59:59", "9:59:59", "10:00:00", "5:00"},
            [](forms::ListView& l, int o) { SortListByDuration(l, 1, o, false); },
            {"5:00", "9:59:59", "10:00:00", "1 day 23:59:59", "3 days 1:00:00", "12 days 0:00:00"}},
        {"durations of a hundred days and more", {"150 days 0:00:00", "99 days 0:00:00"},
            [](forms::ListView& l, int o) { SortListByDuration(l, 1, o, false); },
            {"99 days 0:00:00", "150 days 0:00:00"}},
        {"paces", {"12:04 min/km", "5:30 min/km"}, [](forms::ListView& l, int o) { SortListByDuration(l, 1, o, true); },
            {"5:30 min/km", "12:04 min/km"}},
        {"engine times", {"Fri Jan 01 00:00:00 2010", "Thu Dec 31 23:59:59 2009", "Sat Mar 15 10:20:30.5 2008"},
            [](forms::ListView& l, int o) { SortListByDate(l, 1, o); },
            {"Sat Mar 15 10:20:30.5 2008", "Thu Dec 31 23:59:59 2009", "Fri Jan 01 00:00:00 2010"}},
        {"coordinates", {"45 30 N", "10 S", "", "5.25"},
            [](forms::ListView& l, int o) { SortListByCoordinate(l, 1, o); }, {"", "10 S", "5.25", "45 30 N"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh form for each row, so no columns or items carry over from the row before.
        SortHost* host = listOf(row.cells);
        row.sort(host->lvw, forms::lvwAscending);
        EXPECT_EQ(cellsInOrder(host), row.ascending);
        // The view's own sorting must stay off, as it would order the rows by their text again.
        // The column count shows that no helper column is left behind.
        EXPECT_FALSE(host->lvw.Sorted());
        EXPECT_EQ(host->lvw.SortKey(), 0);
        EXPECT_EQ(host->lvw.ColumnHeaders.Count(), 2);
        row.sort(host->lvw, forms::lvwDescending);
        // No two cells of a row have equal keys, so descending order is the exact mirror of
        // ascending, and cells without a value move to the end.
        EXPECT_EQ(cellsInOrder(host), std::vector<std::string>(row.ascending.rbegin(), row.ascending.rend()));
        forms::Unload(*host);
    }
}

TEST_F(ListSort, EqualKeysKeepTheirOrderAndTheSelectionFollowsItsRows)
{
    // The half second does not count in the key: "10:20:30.5" and "10:20:30" tie and must stay in
    // the order given. If it counted, "10:20:30" would come before the other.
    SortHost* host = listOf({"10:20:30.5", "2:00:00", "10:20:30"});
    host->lvw.MultiSelect(true);
    // This is the "2:00:00" row, second before the sort and first after it.
    host->lvw.ListItems("k1").Selected(true);
    SortListByDuration(host->lvw, 1, forms::lvwAscending, false);
    EXPECT_EQ(cellsInOrder(host), (std::vector<std::string>{"2:00:00", "10:20:30.5", "10:20:30"}));
    EXPECT_TRUE(host->lvw.ListItems(1).Selected());
    // A selection tied to the position instead of the row would still be here.
    EXPECT_FALSE(host->lvw.ListItems(2).Selected());
}

TEST(SortKeys, ReadTheCellsAsValues)
{
    // Days are carried into the seconds: 172800 + 10800 + 240 + 5 = 183845.
    EXPECT_EQ(DurationSortKey("2 days 3:04:05"), 2 * 86400 + 3 * 3600 + 4 * 60 + 5);
    EXPECT_EQ(DurationSortKey("1 day 0:00:01"), 86401);
    // The minus sign applies to the whole duration.
    EXPECT_EQ(DurationSortKey("-1:00:00"), -3600);
    // No value is distinct from a key of 0, which lets such rows be placed before all numbers.
    EXPECT_EQ(DurationSortKey("soon"), std::nullopt);
    EXPECT_EQ(PaceSortKey("5:00 min/mi"), 300);
    // Year, month and day become one number, 2010 * 10000 + 7 * 100 + 4, so numeric order is date
    // order.
    EXPECT_EQ(MonthDayYearSortKey("07-04-2010"), 20100704);
    EXPECT_EQ(MonthDayYearSortKey("July 4"), std::nullopt);
    EXPECT_EQ(UnitValueSortKey("-3.5 km", 3), -3.5);
    EXPECT_EQ(UnitValueSortKey("km", 3), std::nullopt) << "shorter than its unit: read whole";
}

} // namespace
