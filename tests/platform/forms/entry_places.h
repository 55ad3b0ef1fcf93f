#pragma once
// Where a list's rows lie, in pixels of its viewport, and which of them are selected, for the
// tests that point at the rows of any kind of list.
#include <QAbstractItemView>
#include <algorithm>
#include <vector>

namespace forms_test {

inline QPoint rowCentre(QAbstractItemView* view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}

// A point of the empty space below the last row (of an empty list, near its top).
inline QPoint belowTheRows(QAbstractItemView* view)
{
    const int rows = view->model()->rowCount();
    if (rows == 0)
        return {20, 40};
    const QRect last = view->visualRect(view->model()->index(rows - 1, 0));
    return {last.left() + 10, last.bottom() + 20};
}

// The selected rows, 0-based, in order.
inline std::vector<int> selectedRows(QAbstractItemView* view)
{
    std::vector<int> rows;
    for (const QModelIndex& at : view->selectionModel()->selectedRows())
        rows.push_back(at.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace forms_test
