// The report list view: columns by key, rows by index and key, the silent code-set check box,
// label editing that the handlers may refuse, the one-shot text sort, hit testing, bulk fills
// while hidden, mouse events and dragging rows between lists.
#include <QAbstractTableModel>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include "tests/platform/forms/common_form.h"
#include "tests/support/user_input.h"

namespace forms_test {
namespace {

using namespace forms;
using ListViews = FormsTest;

// Position 0 appends, so the call order fixes what each column shows: "name" the row's own text,
// "len" sub-item 1 and "date" sub-item 2. Widths are in twips.
void addThreeColumns(ListView& list)
{
    list.ColumnHeaders.Add(0, "name", "Name", 1500);
    list.ColumnHeaders.Add(0, "len", "Length", 900);
    list.ColumnHeaders.Add(0, "date", "Date", 1200);
}

// Rows are appended, so a test's call order is its row order. The last two texts become sub-items
// 1 and 2, the ones the "len" and "date" columns show.
ListItem& addRow(
    ListView& list, const std::string& key, const std::string& text, const std::string& length, const std::string& date)
{
    ListItem& row = list.ListItems.Add(0, key, text);
    row.SubItems(1, length);
    row.SubItems(2, date);
    return row;
}

// Reads through the view's model rather than through ListItem, so it checks what the view is given
// to display. Row and column count from 0 here while ListItems and ColumnHeaders count from 1:
// shownText(list, 7, 2) belongs to ListItems(8).
std::string shownText(ListView& list, int row, int column)
{
    return list.view()->model()->index(row, column).data().toString().toStdString();
}

TEST_F(ListViews, ColumnsAreAddedAndRemovedByKeyAndKeepTheirSubItems)
{
    ListView& list = frmCommon->lvwTracks;
    addThreeColumns(list);
    addRow(list, "a", "Morning", "12.5", "2026-01-02");
    frmCommon->Show();

    EXPECT_EQ(list.ColumnHeaders.Count(), 3);
    EXPECT_EQ(list.ColumnHeaders("date").SubItemIndex(), 2);
    // One pixel of tolerance, in twips, allows for the width being held in whole pixels.
    EXPECT_NEAR(list.ColumnHeaders("name").Width(), 1500, Screen.TwipsPerPixelX());
    EXPECT_EQ(shownText(list, 0, 1), "12.5");

    // Taking out the middle column moves "date" from position 3 to position 2, but its sub-item
    // number stays 2. View column 1 must therefore show the date and not the length that stood
    // there.
    list.ColumnHeaders.Remove("len");
    ASSERT_EQ(list.ColumnHeaders.Count(), 2);
    EXPECT_EQ(list.ColumnHeaders(2).Key(), "date");
    EXPECT_EQ(list.ColumnHeaders("date").Index(), 2);
    EXPECT_EQ(shownText(list, 0, 1), "2026-01-02") << "the remaining column still shows its own sub-item";
    EXPECT_EQ(list.view()->model()->headerData(1, Qt::Horizontal).toString(), "Date");

    // A column added later shows the next sub-item, not the removed one's.
    ColumnHeader& extra = list.ColumnHeaders.Add(2, "speed", "Speed", 600);
    EXPECT_EQ(extra.SubItemIndex(), 3);
    // Position and sub-item number are independent: the new column stands second and pushes "date"
    // to view column 2, yet it shows sub-item 3.
    EXPECT_EQ(extra.Index(), 2);
    list.ListItems(1).SubItems(3, "21.0");
    EXPECT_EQ(shownText(list, 0, 1), "21.0");
    EXPECT_EQ(shownText(list, 0, 2), "2026-01-02");

    // Each kind of bad argument has its own error number: a key that is not there, a key already
    // taken, and a position past the end.
    EXPECT_EQ(RaisedErrorNumber([&] { list.ColumnHeaders.Remove("len"); }), vbErrElementNotFound);
    EXPECT_EQ(RaisedErrorNumber([&] { list.ColumnHeaders.Add(0, "date"); }), vbErrKeyNotUnique);
    EXPECT_EQ(RaisedErrorNumber([&] { list.ColumnHeaders.Remove(9); }), vbErrIndexOutOfBounds);
}

TEST_F(ListViews, RowsAreOneBasedAndFoundByKey)
{
    ListView& list = frmCommon->lvwTracks;
    addThreeColumns(list);
    addRow(list, "k1", "one", "1", "");
    addRow(list, "k3", "three", "3", "");
    // Position 2 inserts before the present second row, so "k3" moves on to index 3.
    list.ListItems.Add(2, "k2", "two");
    ASSERT_EQ(list.ListItems.Count(), 3);
    EXPECT_EQ(list.ListItems(2).Text(), "two");
    EXPECT_EQ(list.ListItems("k3").Index(), 3);
    EXPECT_EQ(RaisedErrorNumber([&] { list.ListItems.Add(0, "k2", "again"); }), vbErrKeyNotUnique);
    EXPECT_EQ(RaisedErrorNumber([&] { list.ListItems(0); }), vbErrIndexOutOfBounds);
    EXPECT_EQ(RaisedErrorNumber([&] { list.ListItems("nope"); }), vbErrElementNotFound);

    list.ListItems.Remove("k1");
    EXPECT_EQ(list.ListItems("k3").Index(), 2);
    // Find answers a missing key with null, where ListItems("nope") above raises an error.
    EXPECT_EQ(list.ListItems.Find("k1"), nullptr);
    // Three rows less the removed one: the refused second "k2" has left no row behind in the
    // model.
    EXPECT_EQ(list.view()->model()->rowCount(), 2);

    // With "k1" gone, "k2" is the first row, which is model row 0. Its sub-item 1 is model column
    // 1, and the formatting set on that sub-item must not spread to the row's text in column 0.
    ListItem& row = list.ListItems("k2");
    row.ListSubItems(1).ForeColor(RGB(255, 0, 0));
    row.ListSubItems(1).Bold(true);
    QModelIndex cell = list.view()->model()->index(0, 1);
    EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_TRUE(cell.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(list.view()->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
}

TEST_F(ListViews, ItemCheckComesFromTheUserNotFromCode)
{
    ListView& list = frmCommon->lvwTracks;
    list.Checkboxes(true);
    addThreeColumns(list);
    addRow(list, "a", "first", "", "");
    addRow(list, "b", "second", "", "");
    std::vector<std::string> checks;
    // The state is read while the handler runs, so a notification sent before the tick was stored
    // would be recorded with the old value.
    list.ItemCheck = [&](ListItem& Item) { checks.push_back(Item.Key() + (Item.Checked() ? ":1" : ":0")); };
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCommon->window()));

    // None of these changes may reach the handler. They leave "a" ticked and "b" unticked, so the
    // click that follows has to turn "b" on and report "b:1".
    list.ListItems("a").Checked(true);
    list.ListItems("b").Checked(true);
    list.ListItems("b").Checked(false);
    EXPECT_TRUE(checks.empty());
    EXPECT_EQ(list.view()->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // Row 1 counts from 0 and is "b".
    testinput::click(list.view()->viewport(), listCheckBoxPoint(list, 1));
    EXPECT_EQ(checks, std::vector<std::string>({"b:1"})) << "the click has ticked the row when the handler runs";
    EXPECT_TRUE(list.ListItems("b").Checked());
}

// Space ticks or unticks the row the user selected, as a click on its box does, wherever in the
// row the click that selected it landed: the keyboard's way to choose in a list of tick boxes.
TEST_F(ListViews, SpaceTicksAndUnticksTheSelectedRow)
{
    ListView& list = frmCommon->lvwTracks;
    list.Checkboxes(true);
    list.FullRowSelect(true);
    addThreeColumns(list);
    for (const char* key : {"a", "b", "c"})
        addRow(list, key, std::string("row ") + key, "1 km", "today");
    std::vector<std::string> checks;
    list.ItemCheck = [&](ListItem& Item) { checks.push_back(Item.Key() + (Item.Checked() ? ":1" : ":0")); };
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCommon->window()));
    QAbstractItemView* view = list.view();

    // The clicks land on cell centres, not on the boxes, so they only select; each entry in checks
    // comes from a Space. The first click selects "b", two Spaces give "b:1" and "b:0", Down moves
    // to "c" and Space gives "c:1". The last click is on the third column of "a", and Space still
    // ticks that row.
    testinput::click(view->viewport(), listCellCentre(list, 1));
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space);
    testinput::click(view->viewport(), listCellCentre(list, 0, 2));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(checks, (std::vector<std::string>{"b:1", "b:0", "c:1", "a:1"}));
    EXPECT_TRUE(list.ListItems("a").Checked());
    EXPECT_FALSE(list.ListItems("b").Checked());
    EXPECT_TRUE(list.ListItems("c").Checked());
}

TEST_F(ListViews, LabelEditCanBeRefusedBeforeAndAfter)
{
    ListView& list = frmCommon->lvwTracks;
    addThreeColumns(list);
    addRow(list, "a", "Old name", "", "");
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCommon->window()));
    list.ListItems("a").Selected(true);

    struct Case {
        const char* what;
        bool refuseBefore;
        int cancelAfter;
        std::string rewrite;
        std::string expected;
    };
    // The cases share one row and run in order, so each starts from the text the one before left.
    // The last expects "Cleaned" because the third case wrote it and a refused edit must not touch
    // it. Reordering the cases means working out the expected texts again.
    const Case cases[] = {
        {"accepted", false, 0, "", "Typed"},
        {"refused after", false, 1, "", "Typed"},
        {"rewritten after", false, 0, "Cleaned", "Cleaned"},
        {"refused before", true, 0, "", "Cleaned"},
    };
    for (const Case& c : cases) {
        int afterCalls = 0;
        // The handlers are set anew in every pass because they hold references to this pass's
        // afterCalls and c.
        list.BeforeLabelEdit = [&](int& Cancel) { Cancel = c.refuseBefore ? 1 : 0; };
        list.AfterLabelEdit = [&](int& Cancel, std::string& NewString) {
            ++afterCalls;
            EXPECT_EQ(NewString, "Typed") << c.what;
            Cancel = c.cancelAfter;
            if (!c.rewrite.empty())
                NewString = c.rewrite;
        };
        list.StartLabelEdit();
        // The editor is a line edit created inside the viewport. One from an earlier pass may
        // linger there after it closes, so the refused case accepts either no editor or a hidden
        // one.
        auto* editor = list.view()->viewport()->findChild<QLineEdit*>();
        if (c.refuseBefore) {
            EXPECT_TRUE(editor == nullptr || !editor->isVisible()) << c.what;
        } else {
            ASSERT_NE(editor, nullptr) << c.what;
            // The editor opens with the present label in it; selecting everything makes the typed
            // text replace it instead of joining it.
            editor->selectAll();
            QTest::keyClicks(editor, "Typed");
            QTest::keyClick(editor, Qt::Key_Return);
        }
        // The editor hands its text over from the event loop.
        pumpUntil([&] { return afterCalls > 0 || c.refuseBefore; });
        // When the edit was refused beforehand, the wait above ends at once. This extra turn of
        // the event loop gives an unwanted AfterLabelEdit call the chance to arrive and be
        // counted; in the other cases it would expose a second call.
        pumpFor(1);
        EXPECT_EQ(afterCalls, c.refuseBefore ? 0 : 1) << c.what;
        EXPECT_EQ(list.ListItems("a").Text(), c.expected) << c.what;
    }
}

// The texts are chosen to tell the rules apart. "alpha" and "Alpha" tie when case is ignored, and
// tied rows keep their order in both directions, so descending gives r, s, p, q and not the
// ascending order reversed. Lengths compare as text: "10", "20", "3", "9" gives s, q, r, p, where
// numbers would give r, p, s, q.
TEST_F(ListViews, SortingIsOneShotByColumnTextIgnoringCase)
{
    // Sort key 0 is the row's text and 1 is its first sub-item; keys lists the rows expected from
    // top to bottom.
    struct Case {
        int sortKey;
        int sortOrder;
        std::vector<std::string> keys;
    };
    // Rows: key, text, length text.
    const Case cases[] = {
        {0, lvwAscending, {"p", "q", "r", "s"}},
        {0, lvwDescending, {"r", "s", "p", "q"}},
        {1, lvwAscending, {"s", "q", "r", "p"}},
        {1, lvwDescending, {"p", "r", "q", "s"}},
    };
    for (const Case& c : cases) {
        ListView& list = frmCommon->lvwTracks;
        // Every case starts from the same p, q, r, s order. Ties are settled by the order before
        // the sort, so rows left over from the last case would change the result, and their keys
        // would clash with the new ones.
        list.ListItems.Clear();
        list.ColumnHeaders.Clear();
        addThreeColumns(list);
        addRow(list, "p", "alpha", "9", "");
        addRow(list, "q", "Alpha", "20", "");
        addRow(list, "r", "beta", "3", "");
        addRow(list, "s", "Beta", "10", "");
        list.SortKey(c.sortKey);
        list.SortOrder(c.sortOrder);
        // Key and order are set first so that this one sort uses both. Switching Sorted off again
        // keeps the order reached but stops it from applying to later rows.
        list.Sorted(true);
        list.Sorted(false);
        std::vector<std::string> order;
        for (int i = 1; i <= list.ListItems.Count(); ++i)
            order.push_back(list.ListItems(i).Key());
        EXPECT_EQ(order, c.keys) << "key " << c.sortKey << " order " << c.sortOrder;
        // A row's Index follows its new place after the sort.
        EXPECT_EQ(list.ListItems(order.size()).Index(), static_cast<int>(order.size()));

        // "aaa" and "0" would come first in either ascending case, so finding the row at index 5
        // shows that sorting has really ended.
        addRow(list, "t", "aaa", "0", "");
        EXPECT_EQ(list.ListItems(5).Key(), "t") << "a row added after the sort goes to the end";
    }
}

TEST_F(ListViews, HitTestFindsTheRowUnderAPointInTwips)
{
    ListView& list = frmCommon->lvwTracks;
    addThreeColumns(list);
    for (int i = 1; i <= 5; ++i)
        addRow(list, "k" + std::to_string(i), "row " + std::to_string(i), "", "");
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCommon->window()));

    // HitTest takes twips measured from the list's own corner, while the cell point is in pixels
    // of the viewport, which lies below the header. Mapping to the view adds that offset before
    // scaling. At 15 twips to the pixel, x = 40 is passed as 600. The point is in the second
    // column, so a hit away from the row's text counts too.
    QPoint inView = list.view()->viewport()->mapTo(list.view(), listCellCentre(list, 2, 1));
    double twips = Screen.TwipsPerPixelX();
    ListItem* hit = list.HitTest(static_cast<float>(inView.x() * twips), static_cast<float>(inView.y() * twips));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Key(), "k3");
    // Height is in twips as well, so this point is just above the list's bottom edge, far below
    // five rows.
    EXPECT_EQ(list.HitTest(100, static_cast<float>(list.Height() - 30)), nullptr) << "below the last row";
}

TEST_F(ListViews, RowsAppendedWhileHiddenShowAtOnceAndSelectionWorks)
{
    ListView& list = frmCommon->lvwTracks;
    list.MultiSelect(true);
    addThreeColumns(list);
    frmCommon->Show();
    list.Visible(false);
    const int rows = 5000;
    // The rows go in while the list is hidden; right after it is shown again, the model must hold
    // all of them, with no event processing in between.
    for (int i = 1; i <= rows; ++i)
        list.ListItems.Add(0, "k" + std::to_string(i), "row " + std::to_string(i));
    list.Visible(true);
    EXPECT_EQ(list.view()->model()->rowCount(), rows);
    EXPECT_EQ(shownText(list, rows - 1, 0), "row 5000");

    // With MultiSelect on, selecting from code adds to the selection instead of replacing it, and
    // SelectedItem is then the row selected last.
    list.ListItems(10).Selected(true);
    list.ListItems(4000).Selected(true);
    list.ListItems(4000).EnsureVisible();
    EXPECT_TRUE(list.ListItems(10).Selected()) << "multi-select keeps both";
    EXPECT_TRUE(list.ListItems(4000).Selected());
    ASSERT_NE(list.SelectedItem(), nullptr);
    EXPECT_EQ(list.SelectedItem()->Index(), 4000);
    // Index 3999 is ListItems(4000) counted from 0. Its rectangle meets the viewport only if
    // EnsureVisible has scrolled there, as the list starts at the top.
    EXPECT_TRUE(
        list.view()->viewport()->rect().intersects(list.view()->visualRect(list.view()->model()->index(3999, 0))));
}

// Rows of a source that counts its reads: "r<n>" as the text, "<n % 7>" and "c<column>/<n>" as
// the sub-items.
class CountingRows : public RowSource {
public:
    // Source rows count from 0, so the list's row 8 shows "r7" when the source rows start the
    // list.
    std::string cellText(int32_t row, int subItem) const override
    {
        ++reads;
        if (subItem == 0)
            return "r" + std::to_string(row);
        if (subItem == 1)
            return std::to_string(row % 7);
        return "c" + std::to_string(subItem) + "/" + std::to_string(row);
    }
    // Mutable because cellText is const and still has to count its calls.
    mutable long reads = 0;
};

TEST_F(ListViews, SourceRowsShowSortAndBecomeItemsOnlyWhenAskedFor)
{
    ListView& list = frmCommon->lvwTracks;
    list.MultiSelect(true);
    addThreeColumns(list);
    CountingRows source;
    // The list holds on to the address of this local source, so the test must detach it at the
    // end, before the source goes out of scope.
    list.RowSource(&source);
    frmCommon->Show();
    const int rows = 50000;
    // Adds source rows 0 to 49999. The ordinary item added next follows them at index 50001, model
    // row 50000, so both kinds of row live in one list.
    list.AddSourceRows(0, rows);
    list.ListItems.Add(0, "own", "own row").SubItems(1, "3");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCommon->window()));

    EXPECT_EQ(list.ListItems.Count(), rows + 1);
    EXPECT_EQ(list.view()->model()->rowCount(), rows + 1);
    EXPECT_EQ(shownText(list, 5, 2), "c2/5");
    EXPECT_EQ(shownText(list, rows, 0), "own row");
    // Reading even one cell of every row would take 50000 reads, well over the limit. The count
    // also includes the reads made by shownText above.
    EXPECT_LT(source.reads, 10000) << "painting reads the rows on the screen, not every row";

    // An item asked for carries its source's texts and can be changed like any other.
    ListItem& item = list.ListItems(8);
    EXPECT_EQ(item.Text(), "r7");
    EXPECT_EQ(item.SubItems(2), "c2/7");
    // The change belongs to the item, not to the source, whose cellText would still answer "c2/7".
    // Both the model (row 7 from 0) and CellText (row 8 from 1) must prefer the item's text.
    item.SubItems(2, "changed");
    EXPECT_EQ(shownText(list, 7, 2), "changed");
    EXPECT_EQ(list.CellText(8, 2), "changed");

    // Sorting by column 1 (row % 7, then stable) keeps the selection on its rows.
    list.ListItems(15).Selected(true); // source row 14, key 0
    list.ListItems(9).Selected(true);  // source row 8, key 1
    list.SortKey(1);
    list.SortOrder(lvwAscending);
    list.Sorted(true);
    list.Sorted(false);
    // Rows with remainder 0 come first in source order: r0, r7, r14. There are 7143 of them, so
    // the selected r14 lands at index 3 and r8, second of the remainder 1 rows, at 7145.
    // SelectedIndexes goes by row order, hence r14 before r8, although r8 stood higher before the
    // sort.
    EXPECT_EQ(list.CellText(1, 0), "r0");
    EXPECT_EQ(list.CellText(2, 0), "r7");
    EXPECT_EQ(list.CellText(3, 0), "r14");
    std::vector<std::string> selected;
    for (int i : list.SelectedIndexes())
        selected.push_back(list.CellText(i, 0));
    EXPECT_EQ(selected, (std::vector<std::string>{"r14", "r8"}));
    EXPECT_EQ(list.ListItems.Find("own")->SubItems(1), "3");

    const std::vector<int> chosen = list.SelectedIndexes();
    // The higher index goes first: removing index 3 first would move r8 from 7145 to 7144 and the
    // second call would take the wrong row.
    list.ListItems.Remove(chosen[1]);
    list.ListItems.Remove(chosen[0]);
    EXPECT_EQ(list.ListItems.Count(), rows - 1);
    EXPECT_EQ(list.view()->model()->rowCount(), rows - 1);
    list.ListItems.Clear();
    EXPECT_EQ(list.ListItems.Count(), 0);
    // Lets go of the source while it still exists; the list belongs to the form and outlives this
    // scope.
    list.RowSource(nullptr);
}

// A table that grows by appended rows, as a long fill hands them to its list, and counts every
// model index a view asks it for.
class GrowingTable : public QAbstractTableModel {
public:
    // A flat table has no rows or columns beneath a cell, so a valid parent gets 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    // Adds nothing to the base class but the count; whatever a view lays out or paints cell by
    // cell has to come through here.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        ++asked;
        return QAbstractTableModel::index(row, column, parent);
    }
    QVariant data(const QModelIndex& at, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QString::number(at.row())) : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex&) const override
    {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    // beginInsertRows wants the last new row, not a count: 50000 rows added to an empty table are
    // 0 to 49999. rows_ may change only between the begin and end calls, or attached views see a
    // count that does not match the announcement. The count must be at least 1.
    void append(int count)
    {
        beginInsertRows({}, rows_, rows_ + count - 1);
        rows_ += count;
        endInsertRows();
    }
    mutable long asked = 0;

private:
    int rows_ = 0;
};

TEST_F(ListViews, AppendingRowsAsksOnlyForTheRowsOnTheScreen)
{
    ListView& list = frmCommon->lvwTracks;
    addThreeColumns(list);
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCommon->window()));
    // The list's own view, over a table that counts what the view asks of it.
    auto* view = list.view();
    // Setting another model does not delete the old one. It is kept here and put back at the end,
    // since the list works on it and the table is a local.
    QAbstractItemModel* own = view->model();
    GrowingTable table;
    view->setModel(&table);

    // Each step's work is what the screen needs, however many rows came before it: a view that
    // laid out every row it holds would ask for them all again at every step.
    const int step = 50000;
    // An upper estimate of the visible rows: a row is at least as tall as its text, and one more
    // is added for a row cut off at the edge.
    const int rowsOnScreen = view->viewport()->height() / QFontMetrics(view->font()).height() + 1;
    const long screenful = static_cast<long>(rowsOnScreen) * table.columnCount();
    std::vector<long> askedPerStep;
    for (int i = 0; i < 8; ++i) {
        table.asked = 0;
        table.append(step);
        // The second pass picks up work that the first one has posted; the repaint then draws at
        // once, so all of it counts towards this step.
        QApplication::processEvents();
        QApplication::processEvents();
        view->viewport()->repaint();
        askedPerStep.push_back(table.asked);
    }
    EXPECT_EQ(view->model()->rowCount(), 8 * step);
    // The limit does not grow with the step. With a viewport 300 pixels high and text 15 high, a
    // screenful is 21 rows or 63 cells and the limit 630, while a single step adds 150000 cells.
    for (size_t i = 0; i < askedPerStep.size(); ++i)
        EXPECT_LT(askedPerStep[i], 10 * screenful) << "step " << i + 1;
    view->setModel(own);
}

TEST_F(ListViews, KeysMoveFromRowToRowAndScrollTheColumnsSideways)
{
    ListView& list = frmCommon->lvwTracks;
    addThreeColumns(list);
    list.ColumnHeaders(1).Width(9000); // wider than the list: the columns scroll sideways
    for (int i = 1; i <= 200; ++i)
        addRow(list, "k" + std::to_string(i), "row " + std::to_string(i), "", "");
    // The only row that begins with "z", and the last, at index 201.
    addRow(list, "z", "zulu", "", "");
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCommon->window()));
    list.ListItems(1).Selected(true);
    QAbstractItemView* view = list.view();
    view->setFocus();
    QScrollBar* sideways = view->horizontalScrollBar();

    // A row of 0 means no fixed target: PageDown depends on the height of the list and must only
    // move more than two rows down, while the sideways keys must leave the row as it was.
    struct Case {
        Qt::Key key;
        int row;
        bool scrolledSideways;
    };
    const Case cases[] = {
        {Qt::Key_Down, 2, false},
        {Qt::Key_End, 201, false},
        {Qt::Key_Up, 200, false},
        {Qt::Key_Home, 1, false},
        {Qt::Key_Z, 201, false}, // a typed letter finds the next row that begins with it
        {Qt::Key_Home, 1, false},
        {Qt::Key_PageDown, 0, false}, // some row further down
        {Qt::Key_Right, 0, true},
        {Qt::Key_Left, 0, false},
    };
    int row = 1;
    for (const Case& c : cases) {
        // Each case goes on from the row the last key reached, so the order of the table matters.
        const int before = row;
        QTest::keyClick(view, c.key);
        ASSERT_NE(list.SelectedItem(), nullptr) << c.key;
        row = list.SelectedItem()->Index();
        if (c.row > 0)
            EXPECT_EQ(row, c.row) << c.key;
        else if (c.key == Qt::Key_PageDown)
            EXPECT_GT(row, before + 2);
        else
            EXPECT_EQ(row, before) << "a sideways key keeps the row";
        // Right must scroll the columns instead of moving to the next cell, so the bar leaves 0
        // while the current column stays 0. The selection has to follow the current row and hold
        // that row alone.
        EXPECT_EQ(sideways->value() > 0, c.scrolledSideways) << c.key;
        EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{row}) << c.key;
        EXPECT_EQ(view->currentIndex().column(), 0) << c.key;
    }

    // Tab leaves the list for the next control, as from any other control.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_FALSE(view->hasFocus());
    EXPECT_EQ(list.SelectedItem()->Index(), row);
}

TEST_F(ListViews, TheCurrentRowIsFramedAcrossEveryColumn)
{
    ListView& list = frmCommon->lvwTracks;
    addThreeColumns(list);
    addRow(list, "a", "first", "", "");
    addRow(list, "b", "second", "", "");
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCommon->window()));
    QAbstractItemView* view = list.view();
    view->setFocus();
    // NoUpdate moves the current row without selecting it, so a selection's colour cannot be
    // mistaken for the frame.
    view->selectionModel()->setCurrentIndex(view->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(pumpUntil([&] { return view->hasFocus(); }));

    // The empty date cell of each row: only the current row's carries the frame's line.
    const QImage rows = view->viewport()->grab().toImage();
    // The cell is empty, so its centre pixel gives the background. Any differing pixel along the
    // top or bottom edge counts as the frame; the left and right edges are not looked for, because
    // the frame runs across the whole row and need not close at each cell.
    auto framed = [&](int row) {
        const QRect cell = view->visualRect(view->model()->index(row, 2));
        const QRgb background = rows.pixel(cell.center());
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (rows.pixel(x, cell.top()) != background || rows.pixel(x, cell.bottom()) != background)
                return true;
        return false;
    };
    EXPECT_FALSE(framed(0));
    EXPECT_TRUE(framed(1));
}

TEST_F(ListViews, ReorderRefusesAnOrderThatIsNotOneOfEachRow)
{
    ListView& list = frmCommon->lvwTracks;
    addThreeColumns(list);
    addRow(list, "a", "first", "", "");
    addRow(list, "b", "second", "", "");
    // In turn: an order that is too short, one that repeats a row, one that names a row past the
    // end and one with a negative row. The numbers count from 0, so two rows allow only 0 and 1.
    for (const std::vector<int32_t>& order : {std::vector<int32_t>{0}, {0, 0}, {0, 2}, {1, -1}})
        EXPECT_THROW(list.Reorder(order), RuntimeError);
    list.Reorder({1, 0});
    EXPECT_EQ(list.ListItems(1).Key(), "b");
    EXPECT_EQ(list.ListItems(2).Index(), 2);
}

TEST_F(ListViews, MouseDownAndColumnClickCarryTheirArguments)
{
    ListView& list = frmCommon->lvwTracks;
    addThreeColumns(list);
    addRow(list, "a", "row", "", "");
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCommon->window()));
    std::vector<std::string> seen;
    // X and Y are cut to whole numbers so that the record can be compared as text.
    list.MouseDown = [&](int Button, int Shift, float X, float Y) {
        seen.push_back("down:" + std::to_string(Button) + ":" + std::to_string(Shift) + ":" +
            std::to_string(static_cast<int>(X)) + ":" + std::to_string(static_cast<int>(Y)));
    };
    list.ColumnClick = [&](ColumnHeader& column) { seen.push_back("column:" + column.Key()); };

    QPoint at = listCellCentre(list, 0);
    testinput::click(list.view()->viewport(), at, Qt::RightButton, Qt::ShiftModifier);
    // The event reports twips from the list's corner, header included, so the clicked viewport
    // point is mapped to the list before scaling. In the expected text, 2 is the right button and
    // 1 the Shift key.
    QPoint inList = list.view()->viewport()->mapTo(list.view(), at);
    int twips = static_cast<int>(Screen.TwipsPerPixelX());
    std::string expected = "down:2:1:" + std::to_string(inList.x() * twips) + ":" + std::to_string(inList.y() * twips);
    ASSERT_FALSE(seen.empty());
    // Only the first and the last entry are compared, which leaves room for other events between
    // them, such as a mouse down from the header click.
    EXPECT_EQ(seen.front(), expected);

    QHeaderView* header = list.view()->horizontalHeader();
    testinput::click(header->viewport(),
        QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
    EXPECT_EQ(seen.back(), "column:len");
}

// Drags the right edge of the column at `column` (0-based) by `pixels` with the mouse.
void dragColumnEdge(ListView& list, int column, int pixels)
{
    QHeaderView* header = list.view()->horizontalHeader();
    QWidget* viewport = header->viewport();
    // The last pixel inside the column, close enough to its border for the header to start a
    // resize and not a click.
    const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1, header->height() / 2);
    const QPoint to = edge + QPoint(pixels, 0);
    // The move names no button as its cause but lists the left one as held, which is how Qt
    // describes a drag; the release then lists none as held. sendEvent delivers each event before
    // it returns, so the order is certain and the events can live on the stack.
    QMouseEvent press(QEvent::MouseButtonPress, edge, viewport->mapToGlobal(edge), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &press);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(viewport, &release);
}

TEST_F(ListViews, SettingOneColumnsWidthLeavesTheWidthsTheUserDragged)
{
    ListView& list = frmCommon->lvwTracks;
    addThreeColumns(list);
    addRow(list, "a", "Morning", "12.5", "2026-01-02");
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCommon->window()));
    const float pixel = Screen.TwipsPerPixelX();
    const int dragged = 40;

    dragColumnEdge(list, 0, dragged);
    const float draggedWidth = list.ColumnHeaders("name").Width();
    // At 15 twips to the pixel, 40 pixels add 600, so about 2100 is expected. The test stops here
    // if the drag had no effect, because the later check for the column snapping back would then
    // prove nothing.
    ASSERT_NEAR(draggedWidth, 1500 + dragged * pixel, 2 * pixel) << "the drag did not widen the column";

    list.ColumnHeaders("date").Width(2400);
    EXPECT_NEAR(list.ColumnHeaders("date").Width(), 2400, pixel);
    EXPECT_NEAR(list.ColumnHeaders("name").Width(), draggedWidth, pixel) << "the dragged column snapped back";
    EXPECT_NEAR(list.ColumnHeaders("len").Width(), 900, pixel);
}

TEST_F(ListViews, RowsDraggedToAnotherListArriveAsACopy)
{
    ListView& source = frmCommon->lvwTracks;
    ListView& target = frmCommon->lvwOther;
    addThreeColumns(source);
    addThreeColumns(target);
    source.MultiSelect(true);
    source.OLEDragMode(vbOLEDragAutomatic);
    target.OLEDropMode(vbOLEDropManual);
    addRow(source, "a", "first", "", "");
    addRow(source, "b", "second", "", "");
    addRow(source, "c", "third", "", "");
    frmCommon->Show();
    source.ListItems("a").Selected(true);
    source.ListItems("c").Selected(true);

    DataObject dropped;
    // Starts at a value that is not the copy effect, so the final check fails if the handler never
    // ran.
    int droppedEffect = -1;
    target.OLEDragDrop = [&](DataObject& Data, int& Effect, int, int, float, float) {
        dropped = Data;
        droppedEffect = Effect;
    };
    QModelIndexList dragged = source.view()->selectionModel()->selectedRows();
    // Asks the model for the drag's data directly, so no real drag with its own event loop is
    // needed. The caller owns what mimeData returns, and it must outlive both events, which only
    // point to it.
    std::unique_ptr<QMimeData> mime(source.view()->model()->mimeData(dragged));
    QWidget* site = target.view()->viewport();
    // The enter event comes before the drop, as in a real drag. Both offer copy and move, and the
    // handler leaves Effect alone, so the copy checked below is the list's own choice.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(site, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(site, &drop);

    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(dropped.source, &source);
    // Only the selected rows travel, in row order, without "b"; the text is their labels joined by
    // line breaks.
    EXPECT_EQ(dropped.keys, std::vector<std::string>({"a", "c"}));
    EXPECT_EQ(dropped.text, "first\nthird");
    EXPECT_EQ(droppedEffect, vbDropEffectCopy);
    EXPECT_EQ(source.ListItems.Count(), 3) << "a copy leaves the source's rows in place";
}

} // namespace
} // namespace forms_test
