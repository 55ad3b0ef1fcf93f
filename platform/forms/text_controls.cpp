/*
 * Implements a label and a text box over Qt widgets, translating between the caller's text and
 * Qt's. Captions lose their ampersand marks before display, and a multi-line box holds LF line
 * ends while callers read CR LF. TextBox wraps either a QLineEdit or a QPlainTextEdit, fixed at
 * construction in lines_, and its methods branch on that. Edits signalled by the widget arrive in
 * onEdited(), while Text and SelText go through codeSet(); both paths share changed_ for the
 * Change event.
 */
#include "platform/forms/text_controls.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QTextBlock>

#include "platform/forms/errors.h"
#include "platform/forms/one_line.h"

namespace forms {
namespace {

Qt::Alignment qtAlignment(int alignment)
{
    switch (alignment) {
    case vbRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case vbCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// A label that reports a click (press and release inside it).
class ClickableLabel : public QLabel {
public:
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        // The rectangle test drops a release after the pointer was dragged off the label, since Qt
        // still sends it to the widget that was pressed.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
            clicked();
    }
};

// Expects LF line ends, as QPlainTextEdit hands them out; an existing CR LF would gain a second
// CR.
std::string toCrLf(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t.toStdString();
}

// Text for a box: CR LF line ends become the box's own.
QString fromCrLf(const std::string& text)
{
    QString t = QString::fromStdString(text);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

} // namespace

std::string DisplayedCaption(const std::string& caption)
{
    std::string shown;
    for (size_t i = 0; i < caption.size(); ++i) {
        // Save && &Exit is shown as Save & Exit. An ampersand that ends the caption has nothing to
        // mark and is kept.
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i; // "&&" keeps one ampersand, "&x" keeps the x
        }
        shown += caption[i];
    }
    return shown;
}

// ---- Label -----------------------------------------------------------------------------------

Label::Label(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new ClickableLabel)
{
    label()->setTextFormat(Qt::PlainText);
    label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    static_cast<ClickableLabel*>(label())->clicked = [this] { fire("Click", Click); };
}

QLabel* Label::label() const { return static_cast<QLabel*>(widget()); }

void Label::Caption(const std::string& caption)
{
    caption_ = caption;
    label()->setText(QString::fromStdString(DisplayedCaption(caption)));
    if (autoSize_)
        label()->adjustSize();
}

void Label::Alignment(int alignment)
{
    // Only the horizontal half of the alignment is used, so vbCenter gives AlignHCenter with
    // AlignTop and the text stays at the top edge.
    label()->setAlignment((qtAlignment(alignment) & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
}

void Label::WordWrap(bool wrap) { label()->setWordWrap(wrap); }

void Label::AutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    if (autoSize)
        label()->adjustSize();
}

void Label::BackStyleTransparent(bool transparent)
{
    transparent_ = transparent;
    applyColors();
}

void Label::applyColors()
{
    Control::applyColors();
    // Comes after the base class so that transparency has the last word on the background fill.
    label()->setAutoFillBackground(!transparent_);
}

// ---- TextBox ---------------------------------------------------------------------------------

TextBox::TextBox(ControlParent* parent, std::string name, int index, Lines lines)
    : Control(parent, std::move(name), index,
          lines == MultiLine ? static_cast<QWidget*>(new QPlainTextEdit) : new QLineEdit),
      lines_(lines)
{
    if (lines_ == MultiLine) {
        // Mouse events of a QPlainTextEdit arrive at its viewport, not at the outer widget, so the
        // viewport is watched as well.
        watch(box()->viewport());
        QObject::connect(box(), &QPlainTextEdit::textChanged, [this] { onEdited(); });
    } else {
        detail::KeepToOneLine(line());
        QObject::connect(line(), &QLineEdit::textChanged, [this] { onEdited(); });
    }
}

// Both casts are unchecked: line() is valid only for SingleLine and box() only for MultiLine, so
// test lines_ first.
QLineEdit* TextBox::line() const { return static_cast<QLineEdit*>(widget()); }
QPlainTextEdit* TextBox::box() const { return static_cast<QPlainTextEdit*>(widget()); }

QString TextBox::rawText() const { return lines_ == MultiLine ? box()->toPlainText() : line()->text(); }

std::string TextBox::Text() const { return lines_ == MultiLine ? toCrLf(rawText()) : rawText().toStdString(); }

void TextBox::onEdited()
{
    if (lines_ == MultiLine && maxLength_ > 0 && box()->toPlainText().size() > maxLength_) {
        // Typing past the limit is undone, as a single-line box refuses it.
        QSignalBlocker blocker(box());
        // setPlainText puts the cursor back at the start, so its position is saved and then
        // restored within the new length: with a limit of 5, a cursor at 6 ends at 5. The blocker
        // keeps that call from entering onEdited() again.
        QTextCursor cursor = box()->textCursor();
        int position = std::min<int>(cursor.position(), maxLength_);
        box()->setPlainText(box()->toPlainText().left(maxLength_));
        cursor = box()->textCursor();
        cursor.setPosition(position);
        box()->setTextCursor(cursor);
    }
    // Reported after the trimming, so a Change handler reads the shortened text.
    changed_.report(Text(), [this] { fire("Change", Change); });
}

void TextBox::Text(const std::string& text)
{
    QString t = fromCrLf(text);
    // Measured after the line ends are converted, so a CR LF pair uses up one character of the
    // limit.
    if (maxLength_ > 0 && t.size() > maxLength_)
        t.truncate(maxLength_);
    codeSet(
        widget(), changed_,
        [&] {
            if (lines_ == MultiLine)
                box()->setPlainText(t);
            else
                detail::SetByCode(line(), [&] { line()->setText(t); });
        },
        [this] { return Text(); }, [this] { fire("Change", Change); });
}

void TextBox::MaxLength(int length)
{
    // 0 means no limit, and a negative length becomes 0. QLineEdit needs a number, so it then gets
    // 32767, its own default. QPlainTextEdit has no limit of its own; Text and onEdited() apply
    // it, and text already in the box is not cut here.
    maxLength_ = length < 0 ? 0 : length;
    if (lines_ == SingleLine)
        line()->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

bool TextBox::Locked() const { return lines_ == MultiLine ? box()->isReadOnly() : line()->isReadOnly(); }

void TextBox::Locked(bool readOnly)
{
    if (lines_ == MultiLine)
        box()->setReadOnly(readOnly);
    else
        line()->setReadOnly(readOnly);
}

namespace {

// The style of a masked box: its own masking character instead of the platform's.
class MaskingStyle : public QProxyStyle {
public:
    void mask(QChar character) { mask_ = character; }
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return mask_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar mask_ = QChar('*');
};

} // namespace

void TextBox::PasswordChar(const std::string& mask)
{
    QString first = QString::fromStdString(mask).left(1);
    passwordChar_ = first.toStdString();
    if (lines_ == MultiLine)
        return;
    if (first.isEmpty()) {
        line()->setEchoMode(QLineEdit::Normal);
        return;
    }
    auto* style = dynamic_cast<MaskingStyle*>(line()->style());
    if (!style) {
        // setStyle does not take ownership, so the line edit is made the style's parent. Later
        // calls find this style again and only change its character.
        style = new MaskingStyle;
        style->setParent(line());
        line()->setStyle(style);
    }
    style->mask(first.at(0));
    line()->setEchoMode(QLineEdit::Password);
    // Changing the character inside the style tells the widget nothing, so a repaint is requested
    // here.
    line()->update();
}

void TextBox::Alignment(int alignment)
{
    if (lines_ == SingleLine)
        line()->setAlignment(qtAlignment(alignment));
}

int TextBox::SelStart() const
{
    if (lines_ == MultiLine)
        return box()->textCursor().selectionStart();
    // QLineEdit answers -1 as the selection start when nothing is selected, so the cursor position
    // is used instead.
    return line()->hasSelectedText() ? line()->selectionStart() : line()->cursorPosition();
}

int TextBox::SelLength() const
{
    if (lines_ == MultiLine) {
        QTextCursor c = box()->textCursor();
        return c.selectionEnd() - c.selectionStart();
    }
    return line()->hasSelectedText() ? line()->selectionLength() : 0;
}

std::string TextBox::SelText() const
{
    // selectedText() separates lines with U+2029, which toCrLf would not recognise.
    if (lines_ == MultiLine)
        return toCrLf(box()->textCursor().selectedText().replace(QChar(0x2029), QChar('\n')));
    return line()->selectedText().toStdString();
}

void TextBox::SelText(const std::string& text)
{
    QString t = fromCrLf(text);
    codeSet(
        widget(), changed_,
        [&] {
            if (lines_ == MultiLine)
                box()->textCursor().insertText(t);
            else
                detail::SetByCode(line(), [&] { line()->insert(t); });
        },
        [this] { return Text(); }, [this] { fire("Change", Change); });
}

void TextBox::select(int start, int length)
{
    // Positions count the box's own text, where a line break is one character. Values out of range
    // are cut, not refused: in a text of 5 characters, start 3 and length 10 select the last 2.
    int size = static_cast<int>(rawText().size());
    start = std::clamp(start, 0, size);
    length = std::clamp(length, 0, size - start);
    if (lines_ == MultiLine) {
        QTextCursor c = box()->textCursor();
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        box()->setTextCursor(c);
    } else {
        line()->setSelection(start, length);
    }
}

void TextBox::SelStart(int start)
{
    // Setting the start clears the selection, as the runtime does.
    select(start, 0);
}

// Keeps the present start, or the cursor position when nothing is selected, and replaces only the
// length.
void TextBox::SelLength(int length) { select(SelStart(), length); }

} // namespace forms
