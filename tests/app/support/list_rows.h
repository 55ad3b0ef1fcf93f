#pragma once
// A list view's rows worked with the mouse as a user does: rows counted from 1, pressed (or their
// check boxes clicked) where the list shows them.
#include <QAbstractItemModel>
#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <string>
#include <vector>

#include "platform/forms/forms.h"

#include "tests/support/user_input.h"

namespace apptest {

// Where the list shows row `row` (1-based), in pixels of the list's viewport; the row is scrolled
// into sight first.
inline QPoint rowPlace(forms::ListView& list, int row)
{
    QTableView* table = list.view();
    const QModelIndex at = table->model()->index(row - 1, 0);
    table->scrollTo(at);
    return table->visualRect(at).center();
}

// The texts of the first column, row by row, as the list's view holds them to paint.
inline std::vector<std::string> shownRowTexts(forms::ListView& list)
{
    const QAbstractItemModel* rows = list.view()->model();
    std::vector<std::string> texts;
    for (int row = 0; row < rows->rowCount(); ++row)
        texts.push_back(rows->index(row, 0).data().toString().toStdString());
    return texts;
}

// With Ctrl or Shift held (`keys`) the click adds to the selection or stretches it.
inline void clickRow(forms::ListView& list, int row, Qt::KeyboardModifiers keys = {})
{
    testinput::click(list.view()->viewport(), rowPlace(list, row), Qt::LeftButton, keys);
}

// A click on row `row`'s check box, where the list's style draws it.
inline void clickCheckBox(forms::ListView& list, int row)
{
    QTableView* table = list.view();
    const QModelIndex at = table->model()->index(row - 1, 0);
    table->scrollTo(at);
    QStyleOptionViewItem cell;
    cell.initFrom(table);
    cell.rect = table->visualRect(at);
    cell.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    cell.text = at.data().toString();
    const QRect box = table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, table);
    testinput::click(table->viewport(), box.center());
}

// A right click on row `row`, where a window opens the row's menu.
inline void rightClickRow(forms::ListView& list, int row)
{
    testinput::click(list.view()->viewport(), rowPlace(list, row), Qt::RightButton);
}

inline void doublePressRow(forms::ListView& list, int row)
{
    testinput::doublePress(list.view()->viewport(), rowPlace(list, row));
}

// A user's try at renaming a row in place: the row clicked, F2 (which opens the label editor of a
// list whose rows take new names, as a second click on the row does once the double-click time is
// over), the name typed into whatever has the focus, and Tab to finish it. A row selected already
// is chosen afresh (another row clicked first): a click on it would make the list wait for a
// second click, and F2 opens nothing while it waits.
inline void tryRenamingRow(forms::ListView& list, int row, const std::string& name)
{
    if (list.ListItems(row).Selected())
        clickRow(list, row == 1 ? 2 : 1);
    clickRow(list, row);
    const auto focused = [&list] { return QApplication::focusWidget() ? QApplication::focusWidget() : list.view(); };
    QTest::keyClick(focused(), Qt::Key_F2);
    QTest::keyClicks(focused(), QString::fromStdString(name));
    QTest::keyClick(focused(), Qt::Key_Tab);
}

} // namespace apptest
