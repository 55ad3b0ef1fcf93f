#pragma once
// What of a window's texts a user cannot read whole: a caption (each of its lines), label (each
// line it wraps to), frame title, list entry, column header or list cell wider than its control,
// the lines of a caption below a picture running out of their button, or a control lying outside
// the window.
// One line per fault, "what: why"; `looked` counts the texts measured.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

namespace apptest {

struct CaptionFaults {
    std::vector<std::string> faults;
    int looked = 0;
    std::string listed() const
    {
        std::string text;
        for (const std::string& line : faults)
            text += line + "\n";
        return text;
    }
};

namespace caption_fit_detail {

// A push button's own frame, beside its text; a drop-down list's arrow beside its entry; a list
// cell's padding on both sides of its text.
inline constexpr int kButtonFrame = 6;
inline constexpr int kArrowWidth = 28;
inline constexpr int kCellPadding = 6;
inline constexpr int kHeaderPadding = 12;
// Rows between a titled frame's line and the inside the style gives it.
inline constexpr int kLineAboveInside = 2;
// The rows of a list looked at: those a window shows at its default size, and then some; of a
// longer list (a track of a million points) as many more spread evenly to its last row, so that
// the figures of its whole length are measured.
inline constexpr int kRowsLooked = 60;
inline constexpr int kRowsSpread = 2000;

// The rows looked at of a list of `count` rows.
inline std::vector<int> rowsToLookAt(int count)
{
    std::vector<int> rows;
    for (int row = 0; row < std::min(count, kRowsLooked); ++row)
        rows.push_back(row);
    const int rest = count - kRowsLooked;
    if (rest <= 0)
        return rows;
    const int spread = std::min(rest, kRowsSpread);
    for (int k = 1; k <= spread; ++k)
        rows.push_back(kRowsLooked - 1 + static_cast<int>(static_cast<long long>(rest) * k / spread));
    return rows;
}

inline std::string quoted(const QString& text) { return "\"" + text.toStdString() + "\""; }

// The lines of a caption that breaks them (a day of the log book's calendar: name, distance, time).
inline QStringList captionLines(const QString& text)
{
    QString lines = text;
    lines.remove(QLatin1Char('\r'));
    return lines.split(QLatin1Char('\n'));
}

inline int widestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : captionLines(text))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// A button that shows its picture above a caption of several lines: the picture, the gap of one
// pixel below it and every line within the button's inside, else the last lines are cut.
inline void lookAtPictureAndLines(QPushButton* push, const std::string& name, CaptionFaults& found)
{
    const QStringList lines = captionLines(push->text());
    if (push->icon().isNull() || lines.size() < 2)
        return;
    QStyleOptionButton option;
    option.initFrom(push);
    const QRect inside = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    const QFontMetrics metrics(push->font());
    const int needed = push->iconSize().height() + 1 +
        metrics.boundingRect(inside, Qt::AlignHCenter | Qt::AlignTop, push->text()).height();
    if (needed > inside.height())
        found.faults.push_back(
            name + ": lines cut below (" + std::to_string(needed) + " > " + std::to_string(inside.height()) + " px)");
}

inline void lookAtList(QTableView* list, CaptionFaults& found)
{
    QHeaderView* header = list->horizontalHeader();
    QAbstractItemModel* model = list->model();
    if (!model)
        return;
    const QFontMetrics cells(list->font());
    for (int column = 0; column < model->columnCount(); ++column) {
        if (header->isSectionHidden(column) || header->sectionSize(column) == 0)
            continue;
        const int room = header->sectionSize(column);
        const QString caption = model->headerData(column, Qt::Horizontal).toString();
        ++found.looked;
        if (header->isVisible() && header->fontMetrics().horizontalAdvance(caption) + kHeaderPadding > room)
            found.faults.push_back("column " + quoted(caption) + ": header cut");
        for (const int row : rowsToLookAt(model->rowCount())) {
            const QModelIndex index = model->index(row, column);
            const QString text = model->data(index, Qt::DisplayRole).toString();
            // A cell of block characters is a colour bar that fills its cell, not a text.
            if (text.isEmpty() || text.count(QChar(0x2588)) == text.size())
                continue;
            const bool iconed = column == 0 && !model->data(index, Qt::DecorationRole).isNull();
            const int iconRoom = iconed ? list->iconSize().width() + kCellPadding : 0;
            ++found.looked;
            if (cells.horizontalAdvance(text) + kCellPadding + iconRoom > room) {
                found.faults.push_back("column " + quoted(caption) + " row " + std::to_string(row + 1) + " " +
                    quoted(text) + ": cell cut");
                break;
            }
        }
    }
}

inline QRect groupPart(QGroupBox* box, QStyle::SubControl part)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, part, box);
}

// The widest line of a label that wraps its text: a word longer than the label's width stands on a
// line of its own and runs out of the label.
inline int widestWrappedLine(QLabel* label)
{
    const QRect room(0, 0, label->contentsRect().width(), QWIDGETSIZE_MAX);
    return QFontMetrics(label->font()).boundingRect(room, Qt::TextWordWrap, label->text()).width();
}

inline int groupTitleRoom(QGroupBox* box) { return groupPart(box, QStyle::SC_GroupBoxContents).width(); }

// A control inside a titled frame that reaches up to the frame's line, which runs under the
// caption in the rows just above the inside the style gives the frame.
inline void lookAtPlaceInFrame(QWidget* child, const std::string& name, CaptionFaults& found)
{
    auto* box = qobject_cast<QGroupBox*>(child->parentWidget());
    if (!box || box->title().isEmpty())
        return;
    const int below = groupPart(box, QStyle::SC_GroupBoxContents).top() - kLineAboveInside + 1;
    if (child->y() < below)
        found.faults.push_back(name + ": top at " + std::to_string(child->y()) + " px, under the line of frame \"" +
            box->title().toStdString() + "\" (from " + std::to_string(below) + " px)");
}

// Qt keeps this many pixels between a text box's frame and its text on each side.
inline constexpr int kTextBoxMargin = 2;

} // namespace caption_fit_detail

// Every text the visible controls of `window` show, measured against the room its control gives it.
inline CaptionFaults cutTexts(QWidget* window)
{
    using namespace caption_fit_detail;
    CaptionFaults found;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window) || child->width() <= 1 || child->height() <= 1)
            continue;
        // A page parked wholly beside the window, as tabbed windows keep the pages not shown, is no
        // control the user sees; one partly in the window is cut.
        const QRect inWindow(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!window->rect().intersects(inWindow))
            continue;
        // A list's own parts (its header, scroll bars, viewport) are looked at with the list.
        if (qobject_cast<QAbstractItemView*>(child->parentWidget()) || qobject_cast<QHeaderView*>(child))
            continue;
        std::string name = child->metaObject()->className();
        QString text;
        int needed = 0;
        if (auto* push = qobject_cast<QPushButton*>(child)) {
            text = push->text();
            needed = widestLine(QFontMetrics(push->font()), text) + kButtonFrame;
            lookAtPictureAndLines(push, name + " " + quoted(text), found);
        } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            text = button->text();
            needed = button->sizeHint().width();
        } else if (auto* label = qobject_cast<QLabel*>(child)) {
            text = label->text();
            const QMargins margins = label->contentsMargins();
            needed =
                (label->wordWrap() ? widestWrappedLine(label) : QFontMetrics(label->font()).horizontalAdvance(text)) +
                margins.left() + margins.right();
            if (label->wordWrap() && label->heightForWidth(label->contentsRect().width()) > label->height() + 2)
                found.faults.push_back(name + " " + quoted(text) + ": wrapped lines cut");
        } else if (auto* box = qobject_cast<QGroupBox*>(child)) {
            text = box->title();
            needed = text.isEmpty() ? 0 : QFontMetrics(box->font()).horizontalAdvance(text) + 2 * kButtonFrame;
            if (!text.isEmpty() && needed > groupTitleRoom(box))
                found.faults.push_back(name + " " + quoted(text) + ": title cut");
            needed = 0;
        } else if (auto* combo = qobject_cast<QComboBox*>(child)) {
            text = combo->currentText();
            needed = QFontMetrics(combo->font()).horizontalAdvance(text) + kArrowWidth;
        } else if (auto* list = qobject_cast<QTableView*>(child)) {
            lookAtList(list, found);
        }
        if (!text.isEmpty())
            name += " " + quoted(text);
        lookAtPlaceInFrame(child, name, found);
        if (!window->rect().contains(inWindow))
            found.faults.push_back(name + " " + child->objectName().toStdString() + " at (" +
                std::to_string(inWindow.x()) + ", " + std::to_string(inWindow.y()) + ") " +
                std::to_string(inWindow.width()) + " x " + std::to_string(inWindow.height()) + ": outside the window");
        if (text.isEmpty() || child->parentWidget() == nullptr)
            continue;
        ++found.looked;
        if (needed > child->width())
            found.faults.push_back(
                name + ": text cut (" + std::to_string(needed) + " > " + std::to_string(child->width()) + " px)");
    }
    return found;
}

// Every visible text box of `window` whose text is wider than the room inside its frame: for
// boxes the program writes a value into, which a user reads whole or not at all.
inline CaptionFaults cutTextBoxes(QWidget* window)
{
    using namespace caption_fit_detail;
    CaptionFaults found;
    for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
        if (!box->isVisibleTo(window) || box->text().isEmpty())
            continue;
        const int frame = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) : 0;
        const QMargins margins = box->textMargins();
        const int room = box->width() - 2 * frame - margins.left() - margins.right() - 2 * kTextBoxMargin;
        const int needed = QFontMetrics(box->font()).horizontalAdvance(box->text());
        ++found.looked;
        if (needed > room)
            found.faults.push_back(box->objectName().toStdString() + " " + quoted(box->text()) + ": text cut (" +
                std::to_string(needed) + " > " + std::to_string(room) + " px)");
    }
    return found;
}

} // namespace apptest
