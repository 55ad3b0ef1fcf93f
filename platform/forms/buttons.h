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
class QShortcut;
class QCheckBox;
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
    // is in the form (while the button is visible and enabled).
    bool Default() const { return defaultKeys_ != nullptr; }
    void Default(bool on);
    bool Cancel() const { return cancelKey_ != nullptr; }
    void Cancel(bool on);

    std::function<void()> Click;

private:
    class Face;
    Face* button() const;
    void showPicture();
    QShortcut* keyFor(int key);
    std::vector<CommandButton*> otherButtons();
    void pressedByKey();
    int style_ = vbButtonStandard;
    QPixmap picture_;
    uint32_t maskColor_ = 0;
    bool masked_ = false;
    QShortcut* defaultKeys_ = nullptr;
    QShortcut* defaultEnter_ = nullptr;
    QShortcut* cancelKey_ = nullptr;
};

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
