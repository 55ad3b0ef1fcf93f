#pragma once
// Buttons: CommandButton, CheckBox (Value 0, 1, 2 for greyed) and OptionButton (Value true
// when selected; the options placed directly in one container exclude each other, and a click on
// the chosen one keeps it chosen). Captions mark their accelerator with "&"; "&&" shows one
// ampersand. Click follows the event rule (event_rule.h).
#include <QPixmap>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/event_rule.h"

class QPushButton;
class QCheckBox;
class QKeyEvent;
class QRadioButton;

namespace forms {

enum ButtonStyleConstants : int { vbButtonStandard = 0, vbButtonGraphical = 1 };
enum CheckBoxConstants : int { vbUnchecked = 0, vbChecked = 1, vbGrayed = 2 };

class CommandButton : public Control {
public:
    CommandButton(ControlParent* parent, std::string name, int index = -1);
    std::string Caption() const;
    // A caption may hold line breaks ("\n"); they show as separate lines.
    void Caption(const std::string& caption);
    // vbButtonGraphical shows Picture centred above the caption.
    int Style() const { return style_; }
    void Style(int style);
    void Picture(const QPixmap& picture);
    const QPixmap& Picture() const { return picture_; }
    // The colour of the picture that shows as transparent: the button's face shows through it.
    // No colour is transparent until one is set.
    uint32_t MaskColor() const { return maskColor_; }
    void MaskColor(uint32_t color);
    // Value(true) clicks the button from code: Click runs at once.
    void Value(bool press);
    // The default button is clicked by Enter and the cancel button by Escape, wherever the focus
    // is in the form, unless the control with the focus takes the key itself (a multi-line box, a
    // folder list, an open drop-down list); only while the button is visible and enabled. One
    // button may be both.
    bool Default() const { return default_; }
    void Default(bool on);
    bool Cancel() const { return cancel_; }
    void Cancel(bool on);

    std::function<void()> Click;

private:
    class Face;
    Face* button() const;
    void showPicture();
    friend bool PressDefaultOrCancel(Form& form, const QKeyEvent& key);
    std::vector<CommandButton*> otherButtons();
    void pressedByKey();
    int style_ = vbButtonStandard;
    QPixmap picture_;
    uint32_t maskColor_ = 0;
    bool masked_ = false;
    bool default_ = false;
    bool cancel_ = false;
};

// Enter or Escape that no control of the form took (it reached the form's window): the form's
// default or cancel button is clicked. True when the key was one of the two.
bool PressDefaultOrCancel(Form& form, const QKeyEvent& key);

class CheckBox : public Control {
public:
    CheckBox(ControlParent* parent, std::string name, int index = -1);
    std::string Caption() const;
    void Caption(const std::string& caption);
    int Value() const;
    // 0, 1 or 2; anything else raises error 380.
    void Value(int value);

    std::function<void()> Click;

private:
    QCheckBox* box() const;
    int read() const;
    ValueEvent<int> clicked_{vbUnchecked};
};

class OptionButton : public Control {
public:
    OptionButton(ControlParent* parent, std::string name, int index = -1);
    std::string Caption() const;
    void Caption(const std::string& caption);
    bool Value() const;
    void Value(bool selected);

    std::function<void()> Click;

private:
    QRadioButton* radio() const;
    ValueEvent<bool> selected_{false};
};

} // namespace forms
