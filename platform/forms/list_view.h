#pragma once
// ListView in report view: columns (ColumnHeaders, by 1-based index or key, widths in twips,
// each showing the row's own text or one of its sub-items through SubItemIndex) and rows
// (ListItems, 1-based, by index or key). Rows live in a model, not one widget each, shown by a
// table of whole rows that lays out no row: rows reaching a shown list cost the view only the
// rows on the screen, however many it holds, and rows appended while the list cannot be seen
// reach the view in one step when it shows.
//     lvw.ColumnHeaders.Add(0, "name", "Name", 2000);
//     ListItem& row = lvw.ListItems.Add(0, "k1", "Track 1");
//     row.SubItems(1, "12.5 km");
//     row.ListSubItems(1).ForeColor(vbRed);
// ItemCheck runs for the user's click on a check box only; setting Checked in code is silent.
// Label editing asks BeforeLabelEdit, then AfterLabelEdit(Cancel, NewString), either of which
// may refuse. Sorted(true) sorts the rows by the text of column SortKey (0 is the rows' own
// text) in SortOrder, ignoring case; rows added later are placed in order only while Sorted
// stays true.
// Rows may also be kept outside the list, in a RowSource: the list then holds a number a row and
// asks the source for a cell's text when it paints or sorts it; such a row becomes a ListItem
// only when code asks for it (ListItems(i), SelectedItem, HitTest), so a list of a million rows
// fills, shows and sorts without building a million items.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/list_entries.h"

class QTableView;

namespace forms {

class ImageList;
class ListView;
class ListItem;

enum ListSortOrderConstants : int { lvwAscending = 0, lvwDescending = 1 };
enum ListLabelEditConstants : int { lvwAutomatic = 0, lvwManual = 1 };
enum ListColumnAlignmentConstants : int { lvwColumnLeft = 0, lvwColumnRight = 1, lvwColumnCenter = 2 };
enum OLEDragConstants : int { vbOLEDragManual = 0, vbOLEDragAutomatic = 1 };
enum OLEDropConstants : int { vbOLEDropNone = 0, vbOLEDropManual = 1 };
enum OLEDropEffectConstants : int { vbDropEffectNone = 0, vbDropEffectCopy = 1, vbDropEffectMove = 2 };

// What a drag carries: the texts of the dragged rows (one a line) and the keys of the rows of
// the list they came from, or the dropped files.
struct DataObject {
    ListView* source = nullptr;
    std::vector<std::string> keys;
    std::string text;
    std::vector<std::string> files;
};

// Rows kept outside a list: the text of cell `subItem` (0 the row's own text, n its sub-item n)
// of the source's row `row`.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual std::string cellText(int32_t row, int subItem) const = 0;
};

class ColumnHeader {
public:
    const std::string& Key() const { return key_; }
    std::string Text() const { return text_; }
    void Text(const std::string& text);
    // Twips.
    float Width() const;
    void Width(float twips);
    int Alignment() const { return alignment_; }
    void Alignment(int alignment);
    // 1-based position among the columns.
    int Index() const;
    // 0 shows the rows' own text, n their sub-item n.
    int SubItemIndex() const { return subItemIndex_; }
    std::string Tag;

private:
    friend class ListView;
    friend class ColumnHeaders;
    ColumnHeader(ListView& list, std::string key, std::string text, int subItemIndex);
    ListView& list_;
    std::string key_;
    std::string text_;
    int subItemIndex_;
    int alignment_ = lvwColumnLeft;
    int widthPixels_ = 96;
};

class ColumnHeaders {
public:
    // Before column `index` (1-based; 0 appends), with a width in twips (below 0: the default).
    ColumnHeader& Add(int index = 0, const std::string& key = {}, const std::string& text = {}, float width = -1,
        int alignment = lvwColumnLeft);
    // Error 35600 for an index outside 1 to Count, 35601 for an unknown key.
    void Remove(int index);
    void Remove(const std::string& key);
    void Clear();
    int Count() const;
    ColumnHeader& Item(int index) const;
    ColumnHeader& Item(const std::string& key) const;
    ColumnHeader& operator()(int index) const { return Item(index); }
    ColumnHeader& operator()(const std::string& key) const { return Item(key); }
    // Whether a column has the key.
    bool Exists(const std::string& key) const;

private:
    friend class ListView;
    explicit ColumnHeaders(ListView& list) : list_(list) { }
    int positionOf(const std::string& key) const;
    ListView& list_;
};

class ListSubItem {
public:
    std::string Text() const { return text_; }
    void Text(const std::string& text);
    uint32_t ForeColor() const { return foreColor_; }
    void ForeColor(uint32_t color);
    bool Bold() const { return bold_; }
    void Bold(bool bold);
    std::string ToolTipText() const { return toolTip_; }
    void ToolTipText(const std::string& text);

private:
    friend class ListItem;
    friend class ListView;
    ListItem* item_ = nullptr;
    std::string text_;
    uint32_t foreColor_ = 0x80000008;
    bool bold_ = false;
    std::string toolTip_;
};

class ListItem {
public:
    const std::string& Key() const { return key_; }
    // Keys are unique in the list: error 35602 when another row has it.
    void Key(const std::string& key);
    std::string Text() const { return text_; }
    void Text(const std::string& text);
    // 1-based position.
    int Index() const { return index_ + 1; }
    // The text of sub-item n (1, 2, ...); empty for one never set.
    std::string SubItems(int n) const;
    void SubItems(int n, const std::string& text);
    // Sub-item n with its own colour, weight and tooltip.
    ListSubItem& ListSubItems(int n);
    uint32_t ForeColor() const { return foreColor_; }
    void ForeColor(uint32_t color);
    bool Bold() const { return bold_; }
    void Bold(bool bold);
    // A 1-based index of the list's SmallIcons image list; 0 shows none.
    int SmallIcon() const { return smallIcon_; }
    void SmallIcon(int index);
    std::string ToolTipText() const { return toolTip_; }
    void ToolTipText(const std::string& text);
    // Never raises ItemCheck.
    bool Checked() const { return checked_; }
    void Checked(bool checked);
    bool Selected() const;
    void Selected(bool selected);
    // Scrolls the list until the row shows.
    void EnsureVisible();
    std::string Tag;

private:
    friend class ListView;
    friend class ListItems;
    friend class ListSubItem;
    ListItem(ListView& list, std::string key, std::string text);
    void changed();

    ListView& list_;
    std::string key_;
    std::string text_;
    std::vector<std::unique_ptr<ListSubItem>> subItems_; // [0] is sub-item 1
    uint32_t foreColor_ = 0x80000008;
    bool bold_ = false;
    int smallIcon_ = 0;
    std::string toolTip_;
    bool checked_ = false;
    int index_ = 0;
};

class ListItems {
public:
    // Before row `index` (1-based; 0 appends). Error 35602 when the key is taken.
    ListItem& Add(
        int index = 0, const std::string& key = {}, const std::string& text = {}, int icon = 0, int smallIcon = 0);
    void Remove(int index);
    void Remove(const std::string& key);
    void Clear();
    int Count() const;
    // Error 35600 outside 1 to Count; 35601 for an unknown key.
    ListItem& Item(int index) const;
    ListItem& Item(const std::string& key) const;
    ListItem& operator()(int index) const { return Item(index); }
    ListItem& operator()(const std::string& key) const { return Item(key); }
    // The row with the key, or nullptr.
    ListItem* Find(const std::string& key) const;

private:
    friend class ListView;
    explicit ListItems(ListView& list) : list_(list) { }
    ListView& list_;
};

class ListView : public Control, public ListEntries {
public:
    ListView(ControlParent* parent, std::string name, int index = -1);
    ~ListView() override;

    forms::ColumnHeaders ColumnHeaders{*this};
    forms::ListItems ListItems{*this};

    bool Checkboxes() const { return checkboxes_; }
    void Checkboxes(bool on);
    bool MultiSelect() const { return multiSelect_; }
    void MultiSelect(bool on);
    void FullRowSelect(bool on);
    void GridLines(bool on);
    void HideSelection(bool hide);
    void HideColumnHeaders(bool hide);
    int LabelEdit() const { return labelEdit_; }
    void LabelEdit(int mode);
    void SmallIcons(ImageList* images);
    ImageList* SmallIcons() const { return smallIcons_; }

    bool Sorted() const { return sorted_; }
    void Sorted(bool sorted);
    int SortKey() const { return sortKey_; }
    void SortKey(int column) { sortKey_ = column; }
    int SortOrder() const { return sortOrder_; }
    void SortOrder(int order) { sortOrder_ = order; }
    // Puts the rows once in the order `before` gives (stable; the selection follows its rows),
    // for keys that are not texts. Sorted, SortKey and SortOrder are left as they are.
    void SortRows(const std::function<bool(const ListItem& a, const ListItem& b)>& before);
    // Puts the rows in a new order: row i (0-based) is the one at position order[i] before,
    // `order` naming every position once. The selection follows its rows.
    void Reorder(const std::vector<int32_t>& order);

    // The source of the rows added by AddSourceRows (it must outlive them; nullptr: none).
    void RowSource(const forms::RowSource* source) { source_ = source; }
    // Appends the source's rows `first` to `first + count - 1`, as ListItems.Add(0) would append
    // them one by one.
    void AddSourceRows(int32_t first, int32_t count);
    // Room for this many rows in all, made at once: a long fill then grows the list in steps
    // without moving the rows it holds.
    void ReserveRows(int32_t count);
    // The text of cell `subItem` (0 the row's own text) of row `index` (1-based), without making
    // the row a ListItem.
    std::string CellText(int index, int subItem) const;
    // The 1-based positions of the selected rows, in list order.
    std::vector<int> SelectedIndexes() const;

    // The focused row (nullptr when the list is empty or none has the focus).
    ListItem* SelectedItem() const;
    void SelectedItem(ListItem* item);
    // The row at a point in twips from the list's corner, or nullptr.
    ListItem* HitTest(float x, float y) const;
    // Starts editing the focused row's label (BeforeLabelEdit is asked first).
    void StartLabelEdit();

    // Rows may be dragged out (vbOLEDragAutomatic) and dropped in (vbOLEDropManual) with the
    // copy effect.
    void OLEDragMode(int mode);
    void OLEDropMode(int mode);

    std::function<void(ColumnHeader& ColumnHeader)> ColumnClick;
    std::function<void(ListItem& Item)> ItemCheck;
    std::function<void(ListItem& Item)> ItemClick;
    std::function<void(int& Cancel)> BeforeLabelEdit;
    std::function<void(int& Cancel, std::string& NewString)> AfterLabelEdit;
    std::function<void(DataObject& Data, int& Effect, int Button, int Shift, float X, float Y)> OLEDragDrop;

    QTableView* view() const;
    // The drag data of the selected rows (what a drag out of this list carries).
    DataObject dragData() const;

private:
    friend class ColumnHeader;
    friend class forms::ColumnHeaders;
    friend class ListItem;
    friend class ListSubItem;
    friend class forms::ListItems;
    class Model;
    class View;
    // Raises ItemClick for the row the user clicked or reached with the keys.
    void userChoseRow(int row);
    void chooseEntry(int entry) override;
    QAbstractItemView* entriesView() const override;

    // Rows appended while the view cannot see them are announced at once when it can.
    void announcePending() const;
    void rowChanged(const ListItem& item);
    // Takes the widths the columns show (the user may have dragged them) as their own.
    void keepShownColumnWidths();
    void columnsChanged();
    void renumber(size_t from);
    void sortNow();
    int insertionPoint(const ListItem& item) const;
    // The row at a 0-based position, made a ListItem from its source if it is not one yet.
    ListItem& itemAt(size_t position) const;
    std::string cellTextAt(size_t position, int subItem) const;
    bool userSetCheck(ListItem& item, bool checked);
    bool userEdited(ListItem& item, const std::string& text);
    bool askBeforeLabelEdit();
    void dropped(const DataObject& data, int button, int shift, double xPixels, double yPixels);
    std::string cellText(const ListItem& item, int subItem) const;

    Model* model_;
    std::vector<std::unique_ptr<ColumnHeader>> columns_;
    // A row of the source is nullptr here until code asks for it; sourceRows_ holds, position by
    // position, the source's row (-1 for a row added as an item).
    mutable std::vector<std::unique_ptr<ListItem>> items_;
    std::vector<int32_t> sourceRows_;
    const forms::RowSource* source_ = nullptr;
    std::unordered_map<std::string, ListItem*> keys_;
    ImageList* smallIcons_ = nullptr;
    bool checkboxes_ = false;
    bool multiSelect_ = false;
    bool sorted_ = false;
    int sortKey_ = 0;
    int sortOrder_ = lvwAscending;
    int labelEdit_ = lvwAutomatic;
    int nextSubItemIndex_ = 0;
    bool dragsRows_ = false;
    bool acceptsDrops_ = false;
};

} // namespace forms
