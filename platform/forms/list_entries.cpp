/*
 * Finds the row under a point, the current row and whether a row is selected by asking the view
 * behind the control, and builds the right-press and double-press rules on those answers.
 */
#include "platform/forms/list_entries.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace forms {

int ListEntries::entryAt(QPointF controlPixels) const
{
    QAbstractItemView* view = entriesView();
    // indexAt takes viewport coordinates but the point counts from the control's corner, so it is
    // mapped first.
    const QModelIndex at = view->indexAt(view->viewport()->mapFrom(view, controlPixels.toPoint()));
    return at.isValid() ? at.row() : -1;
}

int ListEntries::currentEntry() const
{
    const QModelIndex current = entriesView()->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool ListEntries::entrySelected(int entry) const
{
    return entry >= 0 && entriesView()->selectionModel()->isRowSelected(entry, {});
}

void RightPressed(ListEntries& list, QPointF controlPixels)
{
    const int entry = list.entryAt(controlPixels);
    if (entry >= 0 && !list.entrySelected(entry))
        list.chooseEntry(entry);
}

bool DoublePressOnAnEntry(const ListEntries& list, QPointF controlPixels)
{
    const int entry = list.entryAt(controlPixels);
    return entry >= 0 && entry == list.currentEntry();
}

} // namespace forms
