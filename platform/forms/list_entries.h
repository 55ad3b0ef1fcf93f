#pragma once
// The rules the mouse keeps in every list of entries (list views, list boxes, file and folder
// lists), kept here once so that no list can leave them out:
// - A right press on an entry outside the selection makes it the selection exactly as a click
//   does: the list's own Click or ItemClick runs, then MouseDown (where a window opens its menu),
//   so every field, caption and box that follows the choice names the entry pointed at. On an
//   entry of the selection the selection stays whole; beside the entries it stays as it was. The
//   press and its release are the layer's: the list itself never moves its selection for them.
// - A press of any button beside the entries (the empty space below them) raises MouseDown and
//   leaves the selection as it was.
// - A double press acts only on the entry under the pointer, the one its first press chose:
//   MouseDown, then DblClick; a double press on the empty space below or beside the entries is a
//   press there (MouseDown) and raises no DblClick.
#include <QPointF>

class QAbstractItemView;

namespace forms {

class ListEntries {
public:
    virtual ~ListEntries() = default;

    // The entry (0-based row) under a point in pixels from the control's corner; -1 for none.
    int entryAt(QPointF controlPixels) const;
    // The entry the keys are on; -1 for none.
    int currentEntry() const;
    bool entrySelected(int entry) const;
    // The user chose the entry as a click chooses it: it alone is selected and current, and the
    // list's Click or ItemClick runs.
    virtual void chooseEntry(int entry) = 0;

protected:
    virtual QAbstractItemView* entriesView() const = 0;
};

// A right press of a list at a point in pixels from the control's corner, before its MouseDown.
void RightPressed(ListEntries& list, QPointF controlPixels);
// Whether a double press at a point lands on the entry its first press chose.
bool DoublePressOnAnEntry(const ListEntries& list, QPointF controlPixels);

} // namespace forms
