#pragma once
// A list view's rows worked with the mouse as a user does: rows counted from 1, pressed (or their
// check boxes clicked) where the list shows them.
#include <QAbstractItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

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

inline void doublePressRow(forms::ListView& list, int row)
{
    testinput::doublePress(list.view()->viewport(), rowPlace(list, row));
}

} // namespace apptest
