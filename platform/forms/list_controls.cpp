#include "platform/forms/list_controls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

#include "platform/forms/errors.h"
#include "platform/forms/focused_wheel.h"
#include "platform/forms/keys.h"
#include "platform/forms/one_line.h"

namespace forms {
namespace {

auto fireWhenItem(Control* control, const std::function<void()>& handler, int now)
{
    return [control, &handler, now] {
        if (now >= 0)
            control->fire("Click", handler);
    };
}

// Item i must exist: error 381 otherwise.
void requireItem(const Control& list, int index, int count)
{
    if (index < 0 || index >= count)
        Raise(vbErrInvalidArrayIndex, list.Name());
}

// ListIndex takes -1 (no selection) to count - 1; AddItem inserts at -1 (the end) to count.
void requireInRange(const Control& list, int value, int last)
{
    if (value < -1 || value > last)
        Raise(vbErrInvalidProperty, list.Name());
}

// Return in an editable list's text is never Qt's (its combo box would choose the entry of the
// text): the forms have raised it as the list's KeyDown and KeyPress, and it goes on to the window
// around the list, where Enter is the default button's.
class ReturnGoesToTheWindow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !TypesCarriageReturn(static_cast<QKeyEvent*>(event)->key()))
            return false;
        // Ignored, the key is handed to the parent of each widget in turn, up to the window.
        event->ignore();
        return true;
    }
};

} // namespace

// ---- ComboBox --------------------------------------------------------------------------------

ComboBox::ComboBox(ControlParent* parent, std::string name, int index, int style)
    : Control(parent, std::move(name), index, new detail::WheelOnlyWithFocus), style_(style)
{
    combo()->setEditable(editable());
    combo()->setInsertPolicy(QComboBox::NoInsert);
    combo()->setFocusPolicy(Qt::StrongFocus);
    if (editable()) {
        // Typing, Enter and leaving the text are the user's text for the window's handlers, never a
        // choice: Qt would complete the text to an entry and, at Enter or when the focus leaves,
        // select the entry of that text as chosen.
        combo()->setCompleter(nullptr);
        QObject::disconnect(combo()->lineEdit(), SIGNAL(editingFinished()), combo(), nullptr);
        auto* enter = new ReturnGoesToTheWindow(combo());
        combo()->installEventFilter(enter);
        combo()->lineEdit()->installEventFilter(enter);
        watch(combo()->lineEdit());
        detail::KeepToOneLine(combo()->lineEdit());
        QObject::connect(combo()->lineEdit(), &QLineEdit::textEdited, [this] { onUserTyped(); });
    }
    QObject::connect(combo(), &QComboBox::activated, [this] { onUserChose(); });
    QObject::connect(combo(), &QComboBox::currentIndexChanged, [this] { onUserChose(); });
}

QComboBox* ComboBox::combo() const { return static_cast<QComboBox*>(widget()); }

void ComboBox::onUserChose()
{
    int now = combo()->currentIndex();
    changed_.resync(Text()); // a choice from the list is not a Change
    clicked_.report(now, fireWhenItem(this, Click, now));
}

void ComboBox::onUserTyped()
{
    changed_.report(Text(), [this] { fire("Change", Change); });
}

void ComboBox::resync()
{
    clicked_.resync(combo()->currentIndex());
    changed_.resync(Text());
}

void ComboBox::AddItem(const std::string& item, int at)
{
    requireInRange(*this, at, ListCount());
    QSignalBlocker blocker(combo());
    int selected = clicked_.reported();
    QString text = combo()->currentText();
    combo()->insertItem(at < 0 ? ListCount() : at, QString::fromStdString(item));
    // Qt selects the first item added to an empty list; the runtime leaves the selection alone.
    if (selected < 0) {
        combo()->setCurrentIndex(-1);
        if (editable())
            detail::SetByCode(combo()->lineEdit(), [&] { combo()->setEditText(text); });
    }
    resync();
}

void ComboBox::RemoveItem(int index)
{
    requireItem(*this, index, ListCount());
    QSignalBlocker blocker(combo());
    QString text = combo()->currentText();
    bool removingSelected = index == combo()->currentIndex();
    combo()->removeItem(index);
    if (removingSelected) {
        combo()->setCurrentIndex(-1);
        if (editable())
            detail::SetByCode(combo()->lineEdit(), [&] { combo()->setEditText(text); });
    }
    resync();
}

void ComboBox::Clear()
{
    QSignalBlocker blocker(combo());
    combo()->clear();
    resync();
}

int ComboBox::ListCount() const { return combo()->count(); }

std::string ComboBox::List(int index) const
{
    requireItem(*this, index, ListCount());
    return combo()->itemText(index).toStdString();
}

void ComboBox::List(int index, const std::string& item)
{
    requireItem(*this, index, ListCount());
    QSignalBlocker blocker(combo());
    combo()->setItemText(index, QString::fromStdString(item));
    resync();
}

int ComboBox::ListIndex() const { return combo()->currentIndex(); }

void ComboBox::ListIndex(int index)
{
    requireInRange(*this, index, ListCount() - 1);
    codeSet(
        combo(), clicked_, [&] { combo()->setCurrentIndex(index); }, [this] { return combo()->currentIndex(); },
        fireWhenItem(this, Click, index));
    changed_.resync(Text());
}

std::string ComboBox::Text() const { return combo()->currentText().toStdString(); }

void ComboBox::Text(const std::string& text)
{
    QString t = QString::fromStdString(text);
    if (!editable()) {
        int found = combo()->findText(t, Qt::MatchFixedString); // case-insensitive, as Windows
        if (found < 0)
            Raise(vbErrTextReadOnly, Name());
        ListIndex(found);
        return;
    }
    codeSet(
        combo(), changed_,
        [&] {
            if (combo()->currentIndex() >= 0 && combo()->currentText() != t)
                combo()->setCurrentIndex(-1);
            detail::SetByCode(combo()->lineEdit(), [&] { combo()->setEditText(t); });
        },
        [this] { return Text(); }, [this] { fire("Change", Change); });
    clicked_.resync(combo()->currentIndex());
}

void ComboBox::VisibleItems(int count) { combo()->setMaxVisibleItems(count < 1 ? 1 : count); }

// ---- ListBox ---------------------------------------------------------------------------------

ListBox::ListBox(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new QListWidget)
{
    watch(list()->viewport());
    QObject::connect(list(), &QListWidget::currentRowChanged,
        [this](int row) { clicked_.report(row, fireWhenItem(this, Click, row)); });
}

QListWidget* ListBox::list() const { return static_cast<QListWidget*>(widget()); }

void ListBox::chooseEntry(int entry) { list()->setCurrentRow(entry, QItemSelectionModel::ClearAndSelect); }

QAbstractItemView* ListBox::entriesView() const { return list(); }

void ListBox::resync() { clicked_.resync(list()->currentRow()); }

void ListBox::AddItem(const std::string& item, int at)
{
    requireInRange(*this, at, ListCount());
    QSignalBlocker blocker(list());
    list()->insertItem(at < 0 ? ListCount() : at, QString::fromStdString(item));
    resync();
}

void ListBox::RemoveItem(int index)
{
    requireItem(*this, index, ListCount());
    QSignalBlocker blocker(list());
    // Qt would choose the item after the one removed: the items chosen are the user's.
    QItemSelectionModel* selection = list()->selectionModel();
    const bool tookTheCurrentItem = list()->currentRow() == index;
    const QItemSelection kept = selection->selection();
    delete list()->takeItem(index);
    if (tookTheCurrentItem) {
        selection->clear();
        selection->select(kept, QItemSelectionModel::Select);
    }
    resync();
}

void ListBox::Clear()
{
    QSignalBlocker blocker(list());
    list()->clear();
    resync();
}

int ListBox::ListCount() const { return list()->count(); }

std::string ListBox::List(int index) const
{
    requireItem(*this, index, ListCount());
    return list()->item(index)->text().toStdString();
}

void ListBox::List(int index, const std::string& item)
{
    requireItem(*this, index, ListCount());
    list()->item(index)->setText(QString::fromStdString(item));
}

int ListBox::ListIndex() const { return list()->currentRow(); }

void ListBox::ListIndex(int index)
{
    requireInRange(*this, index, ListCount() - 1);
    codeSet(
        list(), clicked_, [&] { list()->setCurrentRow(index); }, [this] { return list()->currentRow(); },
        fireWhenItem(this, Click, index));
}

std::string ListBox::Text() const
{
    auto* item = list()->currentItem();
    return item ? item->text().toStdString() : std::string();
}

void ListBox::MultiSelect(bool on)
{
    list()->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool ListBox::Selected(int index) const
{
    requireItem(*this, index, ListCount());
    return list()->item(index)->isSelected();
}

void ListBox::Selected(int index, bool selected)
{
    requireItem(*this, index, ListCount());
    list()->item(index)->setSelected(selected);
}

int ListBox::TopIndex() const
{
    QListWidgetItem* top = list()->itemAt(QPoint(1, 1));
    return top ? list()->row(top) : 0;
}

void ListBox::TopIndex(int index)
{
    if (index < 0 || index >= ListCount())
        Raise(vbErrInvalidProperty, Name());
    list()->scrollToItem(list()->item(index), QAbstractItemView::PositionAtTop);
}

} // namespace forms
