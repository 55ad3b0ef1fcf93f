#pragma once
// Lists: ComboBox (editable drop-down, simple, or drop-down list) and ListBox. Items are
// counted from 0; ListIndex -1 is no selection. Click follows ListIndex and an editable
// combo's Change follows its text, by the event rule (event_rule.h). A hidden combo box works
// as a plain list of texts, as windows use it to keep data beside a visible one.
#include <string>

#include "platform/forms/control.h"
#include "platform/forms/event_rule.h"
#include "platform/forms/list_entries.h"

class QComboBox;
class QListWidget;

namespace forms {

enum ComboBoxStyleConstants : int { vbComboDropdown = 0, vbComboSimple = 1, vbComboDropdownList = 2 };

class ComboBox : public Control {
public:
    ComboBox(ControlParent* parent, std::string name, int index = -1, int style = vbComboDropdown);

    int Style() const { return style_; }
    // At the end, or before item `at` (0 to ListCount).
    void AddItem(const std::string& item, int at = -1);
    void RemoveItem(int index);
    void Clear();
    int ListCount() const;
    // Item i; error 381 outside 0 to ListCount - 1.
    std::string List(int index) const;
    void List(int index, const std::string& item);
    int ListIndex() const;
    // -1 to ListCount - 1, else error 380.
    void ListIndex(int index);
    std::string Text() const;
    // An editable combo takes any text. A drop-down list selects the item with that text and
    // raises error 383 when no item has it.
    void Text(const std::string& text);
    // How many items the open list shows.
    void VisibleItems(int count);

    std::function<void()> Click;
    std::function<void()> Change;

private:
    QComboBox* combo() const;
    bool editable() const { return style_ != vbComboDropdownList; }
    // A list change moves the selection without events.
    void resync();
    void onUserChose();
    void onUserTyped();

    int style_;
    ValueEvent<int> clicked_{-1};
    ValueEvent<std::string> changed_;
};

class ListBox : public Control, public ListEntries {
public:
    ListBox(ControlParent* parent, std::string name, int index = -1);

    void AddItem(const std::string& item, int at = -1);
    void RemoveItem(int index);
    void Clear();
    int ListCount() const;
    std::string List(int index) const;
    void List(int index, const std::string& item);
    int ListIndex() const;
    void ListIndex(int index);
    // The selected item's text; empty when none.
    std::string Text() const;
    // Several items selectable with Ctrl and Shift.
    void MultiSelect(bool on);
    bool Selected(int index) const;
    void Selected(int index, bool selected);
    // The item shown at the top. Setting it scrolls the list as far as it can towards that
    // item (the last items stay at the bottom); error 380 outside 0 to ListCount - 1.
    int TopIndex() const;
    void TopIndex(int index);

    std::function<void()> Click;

private:
    QListWidget* list() const;
    void resync();
    void chooseEntry(int entry) override;
    QAbstractItemView* entriesView() const override;

    ValueEvent<int> clicked_{-1};
};

} // namespace forms
