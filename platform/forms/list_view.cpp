/*
 * Shows rows in a table view whose model reads the list's own vectors: items_, sourceRows_ and
 * columns_. A null slot in items_ is a row still in its source, shown from its texts alone and
 * made a ListItem once a caller needs the object. Rows appended while the view is hidden wait
 * unannounced, so code about to use model indexes or the selection calls announcePending first.
 * Changes made by code pass from an item or column through the list to the model's signals.
 * Clicks, keys, ticks, edits and drops come in through the view and the model, and end in the
 * handlers the window has set.
 */
#include "platform/forms/list_view.h"

#include <QAbstractTableModel>
#include <QDropEvent>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "platform/forms/app_screen.h"
#include "platform/forms/colors.h"
#include "platform/forms/errors.h"
#include "platform/forms/form_window.h"
#include "platform/forms/image_list.h"
#include "platform/forms/keys.h"
#include "platform/forms/one_line.h"
#include "platform/port/huge_pages.h"

namespace forms {
namespace {

// The drag format of rows: the source list's address and the keys, one a line. Only lists of
// this process read it; a drop from elsewhere carries text or files.
const char* const kListRowsMime = "application/x-mapwright-list-rows";

// The window-text system colour, a new row's and sub-item's colour.
constexpr uint32_t kDefaultRowColor = 0x80000008;

// Rounds to the nearest pixel: with 15 twips to a pixel, 1000 twips are 66.67 and give 67.
int listTwipsToPixels(float twips) { return static_cast<int>(std::lround(twips / Screen.TwipsPerPixelX())); }

// Case-insensitive, as the list's own text sort compares.
int compareListTexts(const std::string& a, const std::string& b)
{
    // insertionPoint searches with this comparison while sortNow makes the same one on texts
    // converted beforehand. The two must stay alike, or the binary search would run over rows
    // ordered by another rule.
    return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive);
}

Qt::Alignment qtAlignmentOf(int alignment)
{
    switch (alignment) {
    case lvwColumnRight: return Qt::AlignRight | Qt::AlignVCenter;
    case lvwColumnCenter: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

// ---- the model: rows and columns as Qt sees them ---------------------------------------------

class ListView::Model : public QAbstractTableModel {
public:
    explicit Model(ListView& list) : list_(list) { }

    // The announced count, not items_.size(): Qt must see the number of rows change only between a
    // begin and an end call, and items_ may already be longer. A valid parent has no rows because
    // cells have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : announced_; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(list_.columns_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= announced_)
            return {};
        const ColumnHeader& column = *list_.columns_[static_cast<size_t>(index.column())];
        // A column's position and the text it shows are separate things once columns are inserted
        // or removed. subItemIndex_ picks the text: 0 is the row's own, n is subItems_[n - 1].
        int sub = column.subItemIndex_;
        const auto row = static_cast<size_t>(index.row());
        // Painting must not build items, so a null slot is answered from the source's texts. A
        // long list can be scrolled through while its rows stay in the source.
        if (!list_.items_[row])
            return sourceRowData(row, index.column(), column, role);
        const ListItem& item = *list_.items_[row];
        // A row may hold fewer sub-items than there are columns. With two of them, sub 3 fails 3
        // <= 2 and cell is null: the text is then empty and the colour is the row's.
        const ListSubItem* cell = sub > 0 && static_cast<size_t>(sub) <= item.subItems_.size()
            ? item.subItems_[static_cast<size_t>(sub - 1)].get()
            : nullptr;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return QString::fromStdString(list_.cellText(item, sub));
        case Qt::ForegroundRole:
            return ToQColor(sub == 0 ? item.foreColor_ : cell ? cell->foreColor_ : item.foreColor_);
        case Qt::FontRole:
            // The row's bold covers just its own text; a sub-item's cell is bold by its own
            // setting.
            if ((sub == 0 && item.bold_) || (cell && cell->bold_)) {
                QFont font = list_.widget()->font();
                font.setBold(true);
                return font;
            }
            return {};
        case Qt::ToolTipRole:
            // A sub-item's tool tip goes before the row's, which serves the cells that have none.
            if (cell && !cell->toolTip_.empty())
                return QString::fromStdString(cell->toolTip_);
            return item.toolTip_.empty() ? QVariant() : QString::fromStdString(item.toolTip_);
        case Qt::DecorationRole:
            // The icon and the check box go by the column's position, not by its sub-item, so they
            // stay at the left edge even when another column is inserted first. An icon number of
            // 0 or less draws nothing.
            if (index.column() == 0 && list_.smallIcons_ && item.smallIcon_ > 0)
                return list_.smallIcons_->icon(item.smallIcon_);
            return {};
        case Qt::CheckStateRole:
            if (index.column() == 0 && list_.checkboxes_)
                return item.checked_ ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole: return static_cast<int>(qtAlignmentOf(column.alignment_));
        default: return {};
        }
    }

    // A row still in its source has only its texts; the rest is as a new item's.
    QVariant sourceRowData(size_t row, int columnAt, const ColumnHeader& column, int role) const
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return QString::fromStdString(list_.cellTextAt(row, column.subItemIndex_));
        case Qt::ForegroundRole: return ToQColor(kDefaultRowColor);
        case Qt::CheckStateRole:
            if (columnAt == 0 && list_.checkboxes_)
                return Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole: return static_cast<int>(qtAlignmentOf(column.alignment_));
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || static_cast<size_t>(section) >= list_.columns_.size())
            return {};
        const ColumnHeader& column = *list_.columns_[static_cast<size_t>(section)];
        if (role == Qt::DisplayRole)
            return QString::fromStdString(column.text_);
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(qtAlignmentOf(column.alignment_));
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The invalid index stands for the space beside the rows, so this decides whether Qt sees
        // a drop there as possible.
        if (!index.isValid())
            return list_.acceptsDrops_ ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0) {
            if (list_.checkboxes_)
                f |= Qt::ItemIsUserCheckable;
            // Manual label editing starts only from StartLabelEdit (the view's triggers are off).
            f |= Qt::ItemIsEditable;
        }
        if (list_.dragsRows_)
            f |= Qt::ItemIsDragEnabled;
        if (list_.acceptsDrops_)
            f |= Qt::ItemIsDropEnabled;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || index.row() >= announced_)
            return false;
        // A tick or a new label needs an item to be kept in, so a row still in its source becomes
        // one here.
        ListItem& item = list_.itemAt(static_cast<size_t>(index.row()));
        if (role == Qt::CheckStateRole)
            return list_.userSetCheck(item, value.toInt() == Qt::Checked);
        if (role == Qt::EditRole && index.column() == 0)
            return list_.userEdited(item, value.toString().toStdString());
        return false;
    }

    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override { return {kListRowsMime, QStringLiteral("text/plain")}; }

    QMimeData* mimeData(const QModelIndexList&) const override
    {
        // The indexes passed in are not used: Qt hands over one for each selected cell, which
        // would repeat a row once for every column. dragData walks the selected rows instead.
        DataObject data = list_.dragData();
        auto* mime = new QMimeData;
        // Rows with the keys a and b make three lines: the list's address in decimal, a, b.
        // dropEvent takes them apart in the same order.
        QByteArray rows = QByteArray::number(reinterpret_cast<quintptr>(&list_));
        for (const std::string& key : data.keys)
            rows += '\n' + QByteArray::fromStdString(key);
        mime->setData(kListRowsMime, rows);
        mime->setText(QString::fromStdString(data.text));
        return mime;
    }

    // The list handles a drop itself (OLEDragDrop); the model takes no rows in.
    bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override { return false; }

    // Fits rows added at the end and nothing else. With 3 rows announced and 5 in the list, Qt is
    // told that rows 3 to 4 came in; with nothing pending the call returns at once, so callers
    // need not test.
    void announce(int count)
    {
        if (count <= announced_)
            return;
        beginInsertRows({}, announced_, count - 1);
        announced_ = count;
        endInsertRows();
    }
    // Adds one to the announced count, so the rows that were there before must already be
    // announced when this runs.
    void insertOne(int row)
    {
        beginInsertRows({}, row, row);
        ++announced_;
        endInsertRows();
    }
    void removeOne(int row)
    {
        beginRemoveRows({}, row, row);
        --announced_;
        endRemoveRows();
    }
    void resetTo(int count)
    {
        beginResetModel();
        announced_ = count;
        endResetModel();
    }
    // A row that is not announced yet needs no signal: Qt does not know it and reads its data
    // after the announcement.
    void rowChanged(int row)
    {
        if (row < announced_)
            emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    }
    void reorder()
    {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
    // The reset makes Qt drop the selection and the current row too, and makes the view measure
    // its row height again through View::reset.
    void columnsReset()
    {
        beginResetModel();
        endResetModel();
    }
    int announced() const { return announced_; }

private:
    ListView& list_;
    int announced_ = 0;
};

// ---- the view: label editing asks the handlers, drops go to OLEDragDrop ------------------------

// Cells drawn without a focus frame of their own: the view frames the whole current row. The label
// editor is a box of its own: the list's KeyDown never sees what is typed into it (Ctrl+A selects
// the editor's text, not every row).
class RowFocusCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell(option);
        cell.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, cell, index);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor)
            KeepKeysOwn(editor);
        // A row's text is one line, and a file's name (the loaded-file list renames) no less.
        detail::KeepToOneLine(qobject_cast<QLineEdit*>(editor));
        return editor;
    }
};

// A table of rows without a layout of its own: the rows' places follow from one row height, so
// rows reaching it cost nothing where they are not shown, however many it holds.
class ListView::View : public QTableView {
public:
    explicit View(ListView* list) : list_(list)
    {
        setShowGrid(false);
        setWordWrap(false);
        setCornerButtonEnabled(false);
        // Tab leaves the list, as it leaves every other control.
        setTabKeyNavigation(false);
        setHorizontalScrollMode(ScrollPerPixel);
        verticalHeader()->hide();
        // Fixed sections take their size from code alone, here from fitRowHeight.
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setMinimumSectionSize(1);
        QHeaderView* columns = horizontalHeader();
        columns->setHighlightSections(false);
        columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setItemDelegate(new RowFocusCells(this));
    }
    // Called as the list is destroyed. From then on list_ is null, which is why the view's event
    // methods test it before they use it.
    void detach() { list_ = nullptr; }
    // The list has asked BeforeLabelEdit for the next edit itself.
    void askedAlready() { asked_ = true; }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // A double press is no edit, but Qt must hear of it: it stops the label editor that the
        // first press on the selected row had set to open once the double-click time passed.
        if (trigger == DoubleClicked) {
            // Forgetting the clicked row also means that a delayed opening finds no row to match.
            clickedRow_ = QPersistentModelIndex();
            return QTableView::edit(index, trigger, event);
        }
        // A cell that is not an editable label goes straight to Qt, so BeforeLabelEdit is not
        // raised here for a cell that could not open an editor.
        if (!list_ || !index.isValid() || index.column() != 0 || !(model()->flags(index) & Qt::ItemIsEditable))
            return QTableView::edit(index, trigger, event);
        // Qt calls edit for presses and keys whatever the triggers allow, and a trigger the list
        // does not allow has to stop before BeforeLabelEdit is raised. Under manual label editing
        // that stops clicks and keys, while StartLabelEdit's call arrives as AllEditTriggers and
        // passes.
        if (trigger != NoEditTriggers && (editTriggers() & trigger) == 0 && trigger != AllEditTriggers)
            return false;
        // A click on the selected row: Qt opens the editor once the double-click time has passed,
        // on the row the keys are on by then. It opens on the row clicked only, and only while
        // that row is still the chosen one: a key or a click that moved the selection meanwhile
        // opens none.
        if (trigger == SelectedClicked)
            clickedRow_ = index;
        else if (trigger == AllEditTriggers && !event && !asked_ && !stillTheClickedRow(index))
            return false;
        // While an editor is open, a further call must not raise BeforeLabelEdit again.
        if (state() == EditingState)
            return false;
        if (!asked_ && !list_->askBeforeLabelEdit())
            return false;
        // The mark from StartLabelEdit serves one edit; the next one has to ask the handler again.
        asked_ = false;
        return QTableView::edit(index, trigger, event);
    }
    // The answer uses up the mark, so one click opens the editor at most once. The persistent
    // index follows its row when others are inserted above it, and turns invalid when the row is
    // removed or the model is reset while the double-click time runs.
    bool stillTheClickedRow(const QModelIndex& index)
    {
        const bool still = clickedRow_.isValid() && clickedRow_ == index && selectionModel()->isSelected(index);
        clickedRow_ = QPersistentModelIndex();
        return still;
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        // Any move of the current cell cancels the wait for the label editor; selectionChanged
        // does the same for a change that leaves the current cell where it is, such as deselecting
        // it.
        clickedRow_ = QPersistentModelIndex();
        QTableView::currentChanged(current, previous);
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        clickedRow_ = QPersistentModelIndex();
        QTableView::selectionChanged(selected, deselected);
    }

    // Keys move from row to row: Home and End go to the first and the last row; in a list of whole
    // rows Left and Right scroll the columns sideways.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (action != MoveHome && action != MoveEnd)
            return QTableView::moveCursor(action, modifiers);
        // Without Ctrl, QTableView moves Home and End within the row; with it, to the corner cell.
        // The corner gives the row wanted and sibling restores the column: in a list of 10 rows,
        // End pressed at row 4, column 2 goes to row 9, column 2.
        const QModelIndex row = QTableView::moveCursor(action, modifiers | Qt::ControlModifier);
        const QModelIndex current = currentIndex();
        return row.isValid() && current.isValid() ? row.sibling(row.row(), current.column()) : row;
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        // In a list without boxes, or with a modifier held, Space is left to Qt's own handling
        // below.
        if (key == Qt::Key_Space && event->modifiers() == Qt::NoModifier && tickOrUntickCurrentRow()) {
            event->accept();
            return;
        }
        if (selectionBehavior() == SelectRows && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            QScrollBar* sideways = horizontalScrollBar();
            // setValue keeps the value within the bar's range, so at either end the key changes
            // nothing.
            sideways->setValue(sideways->value() + (key == Qt::Key_Left ? -1 : 1) * sideways->singleStep());
            event->accept();
            return;
        }
        // The row is compared before and after the key, so a key that stays on it, such as Down on
        // the last row, raises no ItemClick.
        const int before = currentIndex().row();
        QTableView::keyPressEvent(event);
        // A row reached with the keys is the user's choice as much as one clicked.
        if (const int now = currentIndex().row(); list_ && now != before && now >= 0)
            list_->userChoseRow(now);
    }

    // Space in a list of tick boxes ticks or unticks the row the keys are on, as a click on its box
    // does, whichever of its cells is current: the keyboard's way to choose. False in a list
    // without boxes.
    bool tickOrUntickCurrentRow()
    {
        const QModelIndex current = currentIndex();
        if (!list_ || !list_->checkboxes_ || !current.isValid())
            return false;
        const QModelIndex box = current.sibling(current.row(), 0);
        const bool ticked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // Going through the model leads to userSetCheck, so ItemCheck is raised just as it is for
        // a click on the box.
        model()->setData(box, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }

    // Every row is as tall as the first row's tallest cell (its text, icon or check box), as the
    // delegate sizes it: measured again when the first row, its look or the font changes.
    void rowsInserted(const QModelIndex& parent, int start, int end) override
    {
        QTableView::rowsInserted(parent, start, end);
        // Row 0 alone is measured, so rows added further down cost no measuring.
        if (start == 0)
            fitRowHeight();
    }
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override
    {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        if (topLeft.row() == 0)
            fitRowHeight();
    }
    void reset() override
    {
        QTableView::reset();
        fitRowHeight();
    }
    void changeEvent(QEvent* event) override
    {
        QTableView::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fitRowHeight();
    }

    // The row the keys move from is framed whole, across every column.
    void paintEvent(QPaintEvent* event) override
    {
        // The cells are painted first, so that the frame lies over them.
        QTableView::paintEvent(event);
        const QModelIndex current = currentIndex();
        if (!current.isValid() || !(hasFocus() || viewport()->hasFocus()))
            return;
        QStyleOptionFocusRect frame;
        frame.initFrom(this);
        // Some styles leave the focus frame out unless this flag says the keyboard was used; with
        // it set, the frame also shows after a click.
        frame.state |= QStyle::State_KeyboardFocusChange;
        frame.backgroundColor = palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
            selectionModel()->isSelected(current) ? QPalette::Highlight : QPalette::Window);
        const QHeaderView* columns = horizontalHeader();
        // The frame starts at minus the scroll offset and is as wide as all the columns together.
        // Scrolled 40 pixels to the right over 300 pixels of columns, it runs from -40 to 260, and
        // what lies outside the viewport is clipped.
        frame.rect =
            QRect(-columns->offset(), rowViewportPosition(current.row()), columns->length(), rowHeight(current.row()));
        QPainter painter(viewport());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
    }

    void showEvent(QShowEvent* event) override
    {
        // Rows added while the list was hidden are announced before the table handles being shown,
        // so that it opens with all of them.
        if (list_)
            list_->announcePending();
        QTableView::showEvent(event);
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!offerCopy(event))
            QTableView::dragEnterEvent(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (!offerCopy(event))
            QTableView::dragMoveEvent(event);
    }
    void dropEvent(QDropEvent* event) override
    {
        if (!list_ || !list_->acceptsDrops_) {
            QTableView::dropEvent(event);
            return;
        }
        DataObject data;
        const QMimeData* mime = event->mimeData();
        if (mime->hasFormat(kListRowsMime)) {
            QList<QByteArray> lines = mime->data(kListRowsMime).split('\n');
            // The address is compared as a number with the lists that exist and is not followed as
            // a pointer. Text that is no number gives 0, which matches no list.
            quintptr sourceAddress = lines.isEmpty() ? 0 : lines.front().toULongLong();
            // Only a list that still exists is named as the source.
            for (ListView* candidate : liveLists())
                if (reinterpret_cast<quintptr>(candidate) == sourceAddress)
                    data.source = candidate;
            for (qsizetype i = 1; i < lines.size(); ++i)
                data.keys.push_back(lines[i].toStdString());
        }
        data.text = mime->text().toStdString();
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                data.files.push_back(url.toLocalFile().toStdString());
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // A drop's position counts from the viewport, below the column headers, but the handler
        // gets points from the control's corner, as HitTest takes them.
        QPointF at = viewport()->mapTo(this, event->position());
        list_->dropped(data, ButtonMaskOf(event->buttons()), ShiftMaskOf(event->modifiers()), at.x(), at.y());
    }

    void fitRowHeight()
    {
        const QAbstractItemModel* rows = model();
        // With no row to measure, the last height stays until rowsInserted or reset finds one.
        if (!rows || rows->rowCount() == 0)
            return;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        int height = 0;
        for (int column = 0; column < rows->columnCount(); ++column) {
            const QModelIndex cell = rows->index(0, column);
            // The tallest cell decides: an icon cell asking for 20 pixels beside text cells asking
            // for 17 makes every row 20 high.
            height = std::max(height, itemDelegateForIndex(cell)->sizeHint(option, cell).height());
        }
        // A header of a million rows sets each row's height anew: only when it changes.
        if (height > 0 && height != verticalHeader()->defaultSectionSize())
            verticalHeader()->setDefaultSectionSize(height);
    }

    // A list that takes drops takes every drag as a copy.
    bool offerCopy(QDragMoveEvent* event)
    {
        if (!list_ || !list_->acceptsDrops_)
            return false;
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return true;
    }

public:
    // Each list enters itself in its constructor and leaves in its destructor. dropEvent depends
    // on this to tell whether the list a drag came from still exists.
    static std::vector<ListView*>& liveLists()
    {
        static std::vector<ListView*> lists;
        return lists;
    }

private:
    ListView* list_;
    bool asked_ = false;
    // The selected row last clicked, on which the label editor may open.
    QPersistentModelIndex clickedRow_;
};

// ---- columns ---------------------------------------------------------------------------------

ColumnHeader::ColumnHeader(ListView& list, std::string key, std::string text, int subItemIndex)
    : list_(list), key_(std::move(key)), text_(std::move(text)), subItemIndex_(subItemIndex)
{
}

void ColumnHeader::Text(const std::string& text)
{
    // The order matters in each of these setters: columnsChanged sizes the header from
    // widthPixels_, so widths the user has dragged must be copied there beforehand or they would
    // be lost.
    list_.keepShownColumnWidths();
    text_ = text;
    list_.columnsChanged();
}

float ColumnHeader::Width() const
{
    int pixels = widthPixels_;
    // Where the header has this section its size is the answer, as the user may have dragged it;
    // widthPixels_ stands in until the header has one.
    int at = Index() - 1;
    if (QHeaderView* header = list_.view()->horizontalHeader(); at < header->count())
        pixels = header->sectionSize(at);
    return static_cast<float>(pixels * Screen.TwipsPerPixelX());
}

void ColumnHeader::Width(float twips)
{
    // Must come before widthPixels_ is set: afterwards, the width still shown would overwrite the
    // new one.
    list_.keepShownColumnWidths();
    widthPixels_ = std::max(0, listTwipsToPixels(twips));
    list_.columnsChanged();
}

void ColumnHeader::Alignment(int alignment)
{
    list_.keepShownColumnWidths();
    alignment_ = alignment;
    list_.columnsChanged();
}

// Positions count from 1, which leaves 0 to mean that the column is no longer in the list.
int ColumnHeader::Index() const
{
    const auto& columns = list_.columns_;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].get() == this)
            return static_cast<int>(i) + 1;
    return 0;
}

ColumnHeader& ColumnHeaders::Add(int index, const std::string& key, const std::string& text, float width, int alignment)
{
    auto& columns = list_.columns_;
    // 0 adds at the end, 1 to Count + 1 inserts before that position.
    if (index < 0 || index > static_cast<int>(columns.size()) + 1)
        Raise(vbErrIndexOutOfBounds, list_.Name());
    if (!key.empty() && Exists(key))
        Raise(vbErrKeyNotUnique, list_.Name());
    // Each column shows the next sub-item, whatever was removed before it; the first shows the
    // rows' own text.
    int subItem = list_.nextSubItemIndex_++;
    std::unique_ptr<ColumnHeader> column(new ColumnHeader(list_, key, text, subItem));
    // A negative width means that none was given, and widthPixels_ keeps its initial value.
    if (width >= 0)
        column->widthPixels_ = std::max(0, listTwipsToPixels(width));
    column->alignment_ = alignment;
    ColumnHeader& added = *column;
    size_t at = index == 0 ? columns.size() : static_cast<size_t>(index - 1);
    // The shown widths are read while header sections and columns_ still match one to one; after
    // the insertion, those behind it would take their neighbour's width.
    list_.keepShownColumnWidths();
    columns.insert(columns.begin() + static_cast<ptrdiff_t>(at), std::move(column));
    list_.columnsChanged();
    return added;
}

int ColumnHeaders::positionOf(const std::string& key) const
{
    const auto& columns = list_.columns_;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->key_ == key)
            return static_cast<int>(i) + 1;
    return 0;
}

bool ColumnHeaders::Exists(const std::string& key) const { return positionOf(key) != 0; }

void ColumnHeaders::Remove(int index)
{
    auto& columns = list_.columns_;
    if (index < 1 || index > static_cast<int>(columns.size()))
        Raise(vbErrIndexOutOfBounds, list_.Name());
    list_.keepShownColumnWidths();
    // The other columns keep their sub-item numbers. Taking the middle one from columns 0, 1 and 2
    // leaves 0 and 2, and the next Add gets 3, so each remaining column still shows the texts
    // written for it.
    columns.erase(columns.begin() + (index - 1));
    list_.columnsChanged();
}

void ColumnHeaders::Remove(const std::string& key)
{
    int at = positionOf(key);
    if (at == 0)
        Raise(vbErrElementNotFound, list_.Name());
    Remove(at);
}

void ColumnHeaders::Clear()
{
    list_.columns_.clear();
    // With no column left the numbering starts again, so the next column added shows the rows' own
    // text. The rows and their sub-items are not touched.
    list_.nextSubItemIndex_ = 0;
    list_.columnsChanged();
}

int ColumnHeaders::Count() const { return static_cast<int>(list_.columns_.size()); }

ColumnHeader& ColumnHeaders::Item(int index) const
{
    if (index < 1 || index > Count())
        Raise(vbErrIndexOutOfBounds, list_.Name());
    return *list_.columns_[static_cast<size_t>(index - 1)];
}

ColumnHeader& ColumnHeaders::Item(const std::string& key) const
{
    int at = positionOf(key);
    if (at == 0)
        Raise(vbErrElementNotFound, list_.Name());
    return *list_.columns_[static_cast<size_t>(at - 1)];
}

// ---- rows ------------------------------------------------------------------------------------

ListItem::ListItem(ListView& list, std::string key, std::string text)
    : list_(list), key_(std::move(key)), text_(std::move(text))
{
}

void ListItem::changed() { list_.rowChanged(*this); }

// keys_ maps each key that is not empty to its item. An unchanged key returns early because the
// row would otherwise find itself in the map and be refused as a duplicate. The check comes before
// the old key is erased, so a refused key leaves the row findable under its old one.
void ListItem::Key(const std::string& key)
{
    if (key == key_)
        return;
    if (!key.empty() && list_.keys_.count(key))
        Raise(vbErrKeyNotUnique, list_.Name());
    if (!key_.empty())
        list_.keys_.erase(key_);
    key_ = key;
    if (!key_.empty())
        list_.keys_[key_] = this;
}

void ListItem::Text(const std::string& text)
{
    text_ = text;
    changed();
}

std::string ListItem::SubItems(int n) const
{
    if (n < 1)
        Raise(vbErrIndexOutOfBounds, list_.Name());
    // Reading past the row's sub-items gives an empty text and adds none, unlike ListSubItems.
    return static_cast<size_t>(n) <= subItems_.size() ? subItems_[static_cast<size_t>(n - 1)]->text_ : std::string();
}

void ListItem::SubItems(int n, const std::string& text) { ListSubItems(n).Text(text); }

ListSubItem& ListItem::ListSubItems(int n)
{
    if (n < 1)
        Raise(vbErrIndexOutOfBounds, list_.Name());
    // The gap up to n is filled: with one sub-item, asking for the third adds two. Each is held by
    // pointer, so references handed out earlier stay valid when the vector grows.
    while (subItems_.size() < static_cast<size_t>(n)) {
        subItems_.push_back(std::make_unique<ListSubItem>());
        subItems_.back()->item_ = this;
    }
    return *subItems_[static_cast<size_t>(n - 1)];
}

void ListItem::ForeColor(uint32_t color)
{
    foreColor_ = color;
    changed();
}

void ListItem::Bold(bool bold)
{
    bold_ = bold;
    changed();
}

void ListItem::SmallIcon(int index)
{
    smallIcon_ = index;
    changed();
}

void ListItem::ToolTipText(const std::string& text)
{
    toolTip_ = text;
    changed();
}

void ListItem::Checked(bool checked)
{
    checked_ = checked;
    changed();
}

bool ListItem::Selected() const
{
    // The selection model knows announced rows alone; a row appended while the list was hidden
    // must be announced before it can be asked about or selected.
    list_.announcePending();
    return list_.view()->selectionModel()->isRowSelected(index_, {});
}

void ListItem::Selected(bool selected)
{
    list_.announcePending();
    QModelIndex at = list_.model_->index(index_, 0);
    auto flags = (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    // The selection model does not know the view's single-selection mode, so the other rows have
    // to be cleared by this flag.
    if (selected && !list_.multiSelect_)
        flags |= QItemSelectionModel::Clear;
    list_.view()->selectionModel()->select(at, flags);
    // SelectedItem and the arrow keys go by the current row, so it moves along; NoUpdate leaves
    // the selection just made as it is.
    if (selected)
        list_.view()->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
}

void ListItem::EnsureVisible()
{
    list_.announcePending();
    list_.view()->scrollTo(list_.model_->index(index_, 0));
}

void ListSubItem::Text(const std::string& text)
{
    text_ = text;
    item_->changed();
}

void ListSubItem::ForeColor(uint32_t color)
{
    foreColor_ = color;
    item_->changed();
}

void ListSubItem::Bold(bool bold)
{
    bold_ = bold;
    item_->changed();
}

void ListSubItem::ToolTipText(const std::string& text)
{
    toolTip_ = text;
    item_->changed();
}

// Index 0 adds at the end and 1 to Count + 1 inserts before that row. In a sorted list the index
// is still checked, but insertionPoint decides the place. The unnamed argument has no effect.
ListItem& ListItems::Add(int index, const std::string& key, const std::string& text, int, int smallIcon)
{
    auto& items = list_.items_;
    if (index < 0 || index > static_cast<int>(items.size()) + 1)
        Raise(vbErrIndexOutOfBounds, list_.Name());
    if (!key.empty() && list_.keys_.count(key))
        Raise(vbErrKeyNotUnique, list_.Name());
    std::unique_ptr<ListItem> item(new ListItem(list_, key, text));
    item->smallIcon_ = smallIcon;
    // The reference and the pointer in keys_ outlive the move below: the vector holds items by
    // pointer, so inserting and sorting move the pointers and leave the items where they are.
    ListItem& added = *item;
    if (!key.empty())
        list_.keys_[key] = &added;
    if (index == 0 && !list_.sorted_) {
        // Appending: the view hears of it now only when it shows.
        added.index_ = static_cast<int>(items.size());
        items.push_back(std::move(item));
        list_.sourceRows_.push_back(-1);
        if (list_.view()->isVisible())
            list_.announcePending();
        return added;
    }
    // insertOne raises the announced count by one, so rows still pending have to be counted first.
    // With 5 rows and 3 announced, the count would otherwise reach 4 where 6 rows exist.
    list_.announcePending();
    size_t at = list_.sorted_ ? static_cast<size_t>(list_.insertionPoint(added)) : static_cast<size_t>(index - 1);
    items.insert(items.begin() + static_cast<ptrdiff_t>(at), std::move(item));
    // -1 marks a row without a source. sourceRows_ has to match items_ slot for slot, so each
    // insertion, removal and reordering is made in both.
    list_.sourceRows_.insert(list_.sourceRows_.begin() + static_cast<ptrdiff_t>(at), -1);
    list_.renumber(at);
    list_.model_->insertOne(static_cast<int>(at));
    return added;
}

void ListItems::Remove(int index)
{
    auto& items = list_.items_;
    if (index < 1 || index > static_cast<int>(items.size()))
        Raise(vbErrIndexOutOfBounds, list_.Name());
    list_.announcePending();
    size_t at = static_cast<size_t>(index - 1);
    if (items[at] && !items[at]->key_.empty())
        list_.keys_.erase(items[at]->key_);
    // Qt would choose the row after the one the keys were on: the rows chosen are the user's.
    // The other rows chosen are kept by their numbers: a run of rows ending at the row removed
    // would be lost with its end.
    QItemSelectionModel* selection = list_.view()->selectionModel();
    const bool tookTheCurrentRow = selection->currentIndex().row() == static_cast<int>(at);
    // Rows behind the removed one move up by one: with rows 2, 3 and 5 selected, removing row 3
    // keeps 2 and 4.
    std::vector<int> keptRows;
    if (tookTheCurrentRow)
        for (const QModelIndex& row : selection->selectedRows())
            if (row.row() != static_cast<int>(at))
                keptRows.push_back(row.row() > static_cast<int>(at) ? row.row() - 1 : row.row());
    list_.model_->removeOne(static_cast<int>(at));
    if (tookTheCurrentRow) {
        // This also clears the current row, which Qt has moved to a neighbour. The kept rows are
        // selected again, but no row is current afterwards, so SelectedItem gives null.
        selection->clear();
        QItemSelection kept;
        const int lastColumn = std::max(0, list_.model_->columnCount() - 1);
        for (const int row : keptRows)
            kept.select(list_.model_->index(row, 0), list_.model_->index(row, lastColumn));
        selection->select(kept, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    items.erase(items.begin() + static_cast<ptrdiff_t>(at));
    list_.sourceRows_.erase(list_.sourceRows_.begin() + static_cast<ptrdiff_t>(at));
    list_.renumber(at);
}

void ListItems::Remove(const std::string& key) { Remove(Item(key).Index()); }

void ListItems::Clear()
{
    list_.items_.clear();
    list_.sourceRows_.clear();
    // The map holds plain pointers to the items just destroyed, so it must be emptied with them.
    list_.keys_.clear();
    list_.model_->resetTo(0);
}

int ListItems::Count() const { return static_cast<int>(list_.items_.size()); }

ListItem& ListItems::Item(int index) const
{
    if (index < 1 || index > Count())
        Raise(vbErrIndexOutOfBounds, list_.Name());
    // Asking for a row makes it an item if it is still in its source. CellText reads a row's text
    // without that cost.
    return list_.itemAt(static_cast<size_t>(index - 1));
}

ListItem& ListItems::Item(const std::string& key) const
{
    ListItem* item = Find(key);
    if (!item)
        Raise(vbErrElementNotFound, list_.Name());
    return *item;
}

// Finds items by key alone: a row still in its source has no key and is not found here.
ListItem* ListItems::Find(const std::string& key) const
{
    auto it = list_.keys_.find(key);
    return it == list_.keys_.end() ? nullptr : it->second;
}

// ---- the list ----------------------------------------------------------------------------------

ListView::ListView(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new View(this)), model_(new Model(*this))
{
    QTableView* table = view();
    // The table owns the model from here on and deletes it, so the list's destructor does not.
    model_->setParent(table);
    table->setModel(model_);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setSectionsMovable(false);
    table->horizontalHeader()->setSectionsClickable(true);
    table->setDefaultDropAction(Qt::CopyAction);
    watch(table->viewport());
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, [this](int section) {
        if (section >= 0 && static_cast<size_t>(section) < columns_.size()) {
            ColumnHeader& column = *columns_[static_cast<size_t>(section)];
            fire("ColumnClick", [&] {
                if (ColumnClick)
                    ColumnClick(column);
            });
        }
    });
    // Connected to the click and not to a change of selection: a click on the row already chosen
    // raises ItemClick again, and a selection made by code does not raise it.
    QObject::connect(table, &QTableView::clicked, [this](const QModelIndex& at) {
        if (at.isValid())
            userChoseRow(at.row());
    });
    View::liveLists().push_back(this);
}

ListView::~ListView()
{
    // Leaving the register keeps a later drop from naming this list as its source.
    auto& lists = View::liveLists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    static_cast<View*>(view())->detach();
}

QTableView* ListView::view() const { return static_cast<QTableView*>(widget()); }

// Clicks, key moves and right presses meet here. The handler takes a ListItem, so a row still in
// its source becomes one.
void ListView::userChoseRow(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= items_.size())
        return;
    ListItem& item = itemAt(static_cast<size_t>(row));
    fire("ItemClick", [&] {
        if (ItemClick)
            ItemClick(item);
    });
}

void ListView::chooseEntry(int entry)
{
    announcePending();
    const QModelIndex at = model_->index(entry, 0);
    // Sets the row current and the sole selection in one step. This sends no clicked signal, so
    // ItemClick has to be raised by the call that follows.
    view()->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    userChoseRow(entry);
}

QAbstractItemView* ListView::entriesView() const { return view(); }

// Needed before a row number becomes a model index: for a row past the announced count the model
// gives an invalid index, and selecting or scrolling to that does nothing.
void ListView::announcePending() const { model_->announce(static_cast<int>(items_.size())); }

void ListView::rowChanged(const ListItem& item) { model_->rowChanged(item.index_); }

// Items carry their own position, which rowChanged and Selected depend on, so it must be set again
// from the first row that moved. Null slots have none; itemAt gives them one when it makes the
// item.
void ListView::renumber(size_t from)
{
    for (size_t i = from; i < items_.size(); ++i)
        if (items_[i])
            items_[i]->index_ = static_cast<int>(i);
}

// A width dragged by the user lives in the header alone. This copies the widths back by position,
// so it must run before columns_ gains or loses a column.
void ListView::keepShownColumnWidths()
{
    QHeaderView* header = view()->horizontalHeader();
    for (size_t i = 0; i < columns_.size() && static_cast<int>(i) < header->count(); ++i)
        columns_[i]->widthPixels_ = header->sectionSize(static_cast<int>(i));
}

void ListView::columnsChanged()
{
    model_->columnsReset();
    QHeaderView* header = view()->horizontalHeader();
    // The header knows its sections by position and not by column, so after an insertion or
    // removal each gets its size from the column now standing there.
    for (size_t i = 0; i < columns_.size(); ++i)
        header->resizeSection(static_cast<int>(i), columns_[i]->widthPixels_);
}

std::string ListView::cellText(const ListItem& item, int subItem) const
{
    if (subItem == 0)
        return item.text_;
    return static_cast<size_t>(subItem) <= item.subItems_.size()
        ? item.subItems_[static_cast<size_t>(subItem - 1)]->text_
        : std::string();
}

void ListView::Checkboxes(bool on)
{
    checkboxes_ = on;
    // The reset has the rows measured again, as a check box can make them taller.
    model_->columnsReset();
}

void ListView::MultiSelect(bool on)
{
    // Kept here besides the view's mode because ListItem::Selected works on the selection model,
    // which does not know that mode.
    multiSelect_ = on;
    view()->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void ListView::FullRowSelect(bool on)
{
    // With single cells selectable, keyPressEvent leaves Left and Right to Qt, which moves from
    // cell to cell.
    view()->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void ListView::GridLines(bool on) { view()->setShowGrid(on); }

void ListView::HideSelection(bool hide)
{
    // A list that keeps its selection shown without the focus paints it in the inactive colours.
    QPalette p = view()->palette();
    if (!hide) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    }
    view()->setPalette(p);
}

void ListView::HideColumnHeaders(bool hide) { view()->horizontalHeader()->setHidden(hide); }

void ListView::LabelEdit(int mode)
{
    labelEdit_ = mode;
    view()->setEditTriggers(mode == lvwAutomatic
            ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
            : QAbstractItemView::NoEditTriggers);
}

void ListView::SmallIcons(ImageList* images)
{
    smallIcons_ = images;
    model_->columnsReset();
}

void ListView::Sorted(bool sorted)
{
    // Turning it on sorts at once, and Add then puts each new row in its place. Turning it off
    // leaves the order as it is. A text changed later does not move its row by itself.
    sorted_ = sorted;
    if (sorted)
        sortNow();
}

void ListView::sortNow()
{
    // Each cell's text once, not twice a comparison.
    std::vector<QString> texts(items_.size());
    for (size_t i = 0; i < items_.size(); ++i)
        texts[i] = QString::fromStdString(cellTextAt(i, sortKey_));
    const bool descending = sortOrder_ == lvwDescending;
    std::vector<int32_t> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    // Rows with equal texts keep their order in both directions, because the comparison is strict
    // either way. The texts b, A, a sorted upwards give the order 1, 2, 0: A and a compare equal,
    // so A stays in front.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        int c = QString::compare(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)], Qt::CaseInsensitive);
        return descending ? c > 0 : c < 0;
    });
    Reorder(order);
}

// The comparison gets items, so rows still in their source become items as they are compared. It
// must be a strict order, false for equal rows, as std::stable_sort requires.
void ListView::SortRows(const std::function<bool(const ListItem& a, const ListItem& b)>& before)
{
    std::vector<int32_t> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    std::stable_sort(order.begin(), order.end(),
        [&](int32_t a, int32_t b) { return before(itemAt(static_cast<size_t>(a)), itemAt(static_cast<size_t>(b))); });
    Reorder(order);
}

// order[i] is the present position of the row that moves to i: {2, 0, 1} brings the third row to
// the top and moves the other two down.
void ListView::Reorder(const std::vector<int32_t>& order)
{
    std::vector<char> placed(items_.size());
    // A number out of range or used twice is refused here, a wrong length just after. Together the
    // checks make sure that each row is placed exactly once, and they run before anything has
    // moved.
    for (int32_t from : order) {
        if (from < 0 || static_cast<size_t>(from) >= items_.size() || placed[static_cast<size_t>(from)])
            Raise(vbErrInvalidCall, Name());
        placed[static_cast<size_t>(from)] = 1;
    }
    if (order.size() != items_.size())
        Raise(vbErrInvalidCall, Name());
    announcePending();
    QItemSelectionModel* selection = view()->selectionModel();
    const QModelIndex current = selection->currentIndex();
    std::vector<std::unique_ptr<ListItem>> items(items_.size());
    std::vector<int32_t> sourceRows(items_.size());
    std::vector<char> selected(items_.size());
    int newCurrent = -1;
    // The selection and the current row are read under the old numbers, since the reset below
    // wipes both. A null slot moves together with its source row number, so it still finds its
    // texts.
    for (size_t i = 0; i < order.size(); ++i) {
        const auto from = static_cast<size_t>(order[i]);
        items[i] = std::move(items_[from]);
        sourceRows[i] = sourceRows_[from];
        selected[i] = selection->isRowSelected(static_cast<int>(from), {}) ? 1 : 0;
        if (current.isValid() && current.row() == static_cast<int>(from))
            newCurrent = static_cast<int>(i);
    }
    items_ = std::move(items);
    sourceRows_ = std::move(sourceRows);
    renumber(0);
    model_->resetTo(static_cast<int>(items_.size()));
    // The selection follows its rows, given back as whole runs in one step.
    QItemSelection runs;
    const int lastColumn = std::max(0, model_->columnCount() - 1);
    // With rows 0, 1 and 3 selected, the runs are 0 to 1 and 3 to 3. A large selection thus costs
    // one range for each run and one change of the selection.
    for (size_t i = 0; i < selected.size();) {
        if (!selected[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end + 1 < selected.size() && selected[end + 1])
            ++end;
        runs.select(model_->index(static_cast<int>(i), 0), model_->index(static_cast<int>(end), lastColumn));
        i = end + 1;
    }
    if (!runs.isEmpty())
        selection->select(runs, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate matters because the current row need not be selected, and must not become so here.
    if (newCurrent >= 0)
        selection->setCurrentIndex(model_->index(newCurrent, 0), QItemSelectionModel::NoUpdate);
}

// Finds the first row that sorts after the item, which needs rows already in the order of sortKey_
// and sortOrder_. Equal rows are passed over, so a new row lands behind them: c added to a, c, c,
// e gets position 3.
int ListView::insertionPoint(const ListItem& item) const
{
    const int key = sortKey_;
    const bool descending = sortOrder_ == lvwDescending;
    const std::string text = cellText(item, key);
    size_t low = 0, high = items_.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int c = compareListTexts(text, cellTextAt(middle, key));
        if (descending ? c > 0 : c < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return static_cast<int>(low);
}

ListItem& ListView::itemAt(size_t position) const
{
    // Filling the slot in a const method changes how the row is stored, not what it shows. From
    // then on the item's own texts count, and the source is no longer asked about this row.
    std::unique_ptr<ListItem>& slot = items_[position];
    if (!slot) {
        // A row of the source becomes an item with the texts its columns show.
        const int32_t row = sourceRows_[position];
        auto& self = const_cast<ListView&>(*this);
        slot.reset(new ListItem(self, {}, source_ ? source_->cellText(row, 0) : std::string()));
        slot->index_ = static_cast<int>(position);
        // The texts are written straight to text_ and not through Text(), so no change is
        // signalled for a row that looks the same as before.
        for (const auto& column : columns_)
            if (column->subItemIndex_ > 0 && source_)
                slot->ListSubItems(column->subItemIndex_).text_ = source_->cellText(row, column->subItemIndex_);
    }
    return *slot;
}

std::string ListView::cellTextAt(size_t position, int subItem) const
{
    if (const ListItem* item = items_[position].get())
        return cellText(*item, subItem);
    return source_ ? source_->cellText(sourceRows_[position], subItem) : std::string();
}

std::string ListView::CellText(int index, int subItem) const
{
    // Rows count from 1 here, and sub-item 0 is the row's own text.
    if (index < 1 || index > static_cast<int>(items_.size()) || subItem < 0)
        Raise(vbErrIndexOutOfBounds, Name());
    return cellTextAt(static_cast<size_t>(index - 1), subItem);
}

void ListView::AddSourceRows(int32_t first, int32_t count)
{
    if (count <= 0)
        return;
    // Source rows go to the end without a look at their texts, which would break the order of a
    // sorted list.
    if (first < 0 || sorted_)
        Raise(vbErrInvalidCall, Name());
    // Grown by resize, which keeps the vectors' geometric growth for rows added one at a time.
    const size_t at = items_.size();
    // The new slots are null, and the loop below numbers them: first 100 and count 3 give the
    // source rows 100, 101 and 102.
    items_.resize(at + static_cast<size_t>(count));
    sourceRows_.resize(at + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        sourceRows_[at + static_cast<size_t>(i)] = first + i;
    // The view hears of them now only when it shows.
    if (view()->isVisible())
        announcePending();
}

void ListView::ReserveRows(int32_t count)
{
    if (count <= 0)
        return;
    port::reserveInHugePages(items_, static_cast<size_t>(count));
    port::reserveInHugePages(sourceRows_, static_cast<size_t>(count));
}

std::vector<int> ListView::SelectedIndexes() const
{
    announcePending();
    std::vector<int> rows;
    for (const QModelIndex& at : view()->selectionModel()->selectedRows())
        rows.push_back(at.row() + 1);
    // Qt lists the rows in the order they were selected; callers get them from top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

ListItem* ListView::SelectedItem() const
{
    announcePending();
    // Goes by the current row, not by the selected ones, so with several rows selected it gives
    // the one the keys are on.
    QModelIndex current = view()->selectionModel()->currentIndex();
    if (!current.isValid() || static_cast<size_t>(current.row()) >= items_.size())
        return nullptr;
    return &itemAt(static_cast<size_t>(current.row()));
}

void ListView::SelectedItem(ListItem* item)
{
    if (item)
        item->Selected(true);
    else
        view()->selectionModel()->clear();
}

ListItem* ListView::HitTest(float x, float y) const
{
    announcePending();
    QPoint inList(listTwipsToPixels(x), listTwipsToPixels(y));
    // The point counts from the control's corner, the headers included, while indexAt wants it
    // from the viewport.
    QModelIndex at = view()->indexAt(view()->viewport()->mapFrom(view(), inList));
    if (!at.isValid() || static_cast<size_t>(at.row()) >= items_.size())
        return nullptr;
    return &itemAt(static_cast<size_t>(at.row()));
}

void ListView::StartLabelEdit()
{
    ListItem* item = SelectedItem();
    if (!item || !askBeforeLabelEdit())
        return;
    // The handler has already agreed, so edit must not ask a second time. The mark also lets this
    // call past the test for a clicked row, as it arrives just like Qt's delayed opening, without
    // an event.
    static_cast<View*>(view())->askedAlready();
    view()->edit(model_->index(item->index_, 0));
}

bool ListView::askBeforeLabelEdit()
{
    int cancel = 0;
    fire("BeforeLabelEdit", [&] {
        if (BeforeLabelEdit)
            BeforeLabelEdit(cancel);
    });
    // Without a handler cancel stays 0 and the edit goes ahead; any other value refuses it.
    return cancel == 0;
}

bool ListView::userSetCheck(ListItem& item, bool checked)
{
    // A tick that changes nothing raises no event. Otherwise the new state is stored first, so the
    // handler reads it from the item. ListItem::Checked, set by code, raises no ItemCheck.
    if (item.checked_ == checked)
        return false;
    item.checked_ = checked;
    rowChanged(item);
    fire("ItemCheck", [&] {
        if (ItemCheck)
            ItemCheck(item);
    });
    return true;
}

bool ListView::userEdited(ListItem& item, const std::string& text)
{
    int cancel = 0;
    std::string newString = text;
    fire("AfterLabelEdit", [&] {
        if (AfterLabelEdit)
            AfterLabelEdit(cancel, newString);
    });
    // A refused edit leaves text_ untouched, so the row shows its old text again. An accepted one
    // stores newString, which the handler may have altered.
    if (cancel != 0)
        return false;
    item.text_ = newString;
    rowChanged(item);
    return true;
}

void ListView::OLEDragMode(int mode)
{
    dragsRows_ = mode == vbOLEDragAutomatic;
    view()->setDragEnabled(dragsRows_);
    // DragDrop mode also switches dragging on for a list that merely takes drops. Its rows stay
    // put all the same, because the model's flags allow a drag just when dragsRows_ is set.
    view()->setDragDropMode(acceptsDrops_ ? QAbstractItemView::DragDrop
            : dragsRows_                  ? QAbstractItemView::DragOnly
                                          : QAbstractItemView::NoDragDrop);
}

void ListView::OLEDropMode(int mode)
{
    acceptsDrops_ = mode == vbOLEDropManual;
    view()->setAcceptDrops(acceptsDrops_);
    view()->viewport()->setAcceptDrops(acceptsDrops_);
    // The view has one mode for both directions, so it is worked out again from the drag setting
    // already in force.
    OLEDragMode(dragsRows_ ? vbOLEDragAutomatic : vbOLEDragManual);
}

DataObject ListView::dragData() const
{
    announcePending();
    DataObject data;
    data.source = const_cast<ListView*>(this);
    // Going through the rows from the top gives keys and texts in the list's order, whatever order
    // they were selected in. Rows named A and B give the text A, a line break, B.
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!view()->selectionModel()->isRowSelected(static_cast<int>(i), {}))
            continue;
        const ListItem& item = itemAt(i);
        data.keys.push_back(item.key_);
        if (!data.text.empty())
            data.text += '\n';
        data.text += item.text_;
    }
    return data;
}

void ListView::dropped(const DataObject& data, int button, int shift, double xPixels, double yPixels)
{
    int effect = vbDropEffectCopy;
    // The handler may change what it is given, so it gets a copy. The view has already accepted
    // the drop as a copy, and a value the handler writes to effect is not passed back.
    DataObject copy = data;
    auto x = static_cast<float>(xPixels * mouseUnitsPerPixel());
    auto y = static_cast<float>(yPixels * mouseUnitsPerPixel());
    fire("OLEDragDrop", [&] {
        if (OLEDragDrop)
            OLEDragDrop(copy, effect, button, shift, x, y);
    });
}

} // namespace forms
