#pragma once
// Text: Label and TextBox. A Label's caption shows "&&" as one ampersand and drops the "&"
// before an accelerator letter. A TextBox is single-line or, when made with MultiLine, a
// multi-line box whose Text uses CR LF line ends; a single-line box may mask its text. Change follows the event rule (event_rule.h).
#include "platform/forms/control.h"
#include "platform/forms/event_rule.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace forms {

enum AlignmentConstants : int { vbLeftJustify = 0, vbRightJustify = 1, vbCenter = 2 };

class Label : public Control {
public:
    Label(ControlParent* parent, std::string name, int index = -1);
    std::string Caption() const { return caption_; }
    void Caption(const std::string& caption);
    void Alignment(int alignment);
    void WordWrap(bool wrap);
    // Transparent labels show the container's background.
    void BackStyleTransparent(bool transparent);
    void AutoSize(bool autoSize);

    std::function<void()> Click;

private:
    QLabel* label() const;
    void applyColors() override;
    std::string caption_;
    bool transparent_ = false;
    bool autoSize_ = false;
};

// What the Label shows for a caption.
std::string DisplayedCaption(const std::string& caption);

class TextBox : public Control {
public:
    enum Lines { SingleLine, MultiLine };
    TextBox(ControlParent* parent, std::string name, int index = -1, Lines lines = SingleLine);

    std::string Text() const;
    void Text(const std::string& text);
    // 0 is no limit. Text longer than the limit cannot be typed, and text set by code is cut
    // to it.
    int MaxLength() const { return maxLength_; }
    void MaxLength(int length);
    bool Locked() const;
    void Locked(bool readOnly);
    // A single-line box shows this character for each character of its text; empty shows the
    // text. Code reads and sets the real text either way.
    std::string PasswordChar() const { return passwordChar_; }
    void PasswordChar(const std::string& mask);
    void Alignment(int alignment);
    // Selection in characters from 0 (a line break of a multi-line box counts as one).
    int SelStart() const;
    void SelStart(int start);
    int SelLength() const;
    void SelLength(int length);
    std::string SelText() const;
    // Replaces the selection (or inserts at the caret) and fires Change.
    void SelText(const std::string& text);
    bool MultiLineBox() const { return lines_ == MultiLine; }

    std::function<void()> Change;

private:
    QLineEdit* line() const;
    QPlainTextEdit* box() const;
    QString rawText() const;
    void onEdited();
    void select(int start, int length);

    Lines lines_;
    int maxLength_ = 0;
    std::string passwordChar_;
    ValueEvent<std::string> changed_;
};

} // namespace forms
