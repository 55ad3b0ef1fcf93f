#include "platform/forms/keys.h"

#include <QApplication>
#include <QPointer>

#include "platform/forms/control.h"
#include "platform/forms/form.h"
#include "platform/forms/form_window.h"

namespace forms {
namespace {

// Set while a rewritten character is sent on to the control, which must not be routed again.
bool forwarding = false;

const char* const kOwnKeysProperty = "mwOwnKeys";

int punctuationKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    // Shifted digits on the US layout.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
    }
}

int keypadKey(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 96 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 110;
    case Qt::Key_Slash: return 111;
    default: return 0;
    }
}

int controlKey(int qtKey)
{
    if (TypesCarriageReturn(qtKey))
        return vbKeyReturn;
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    default: return 0;
    }
}

// Routes each key event once, at its first delivery (to the focus widget, or to the window when
// nothing inside has the focus); the deliveries Qt makes to parents afterwards pass untouched.
class KeyFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            noteOpenListAtShortcutCheck(*static_cast<QKeyEvent*>(event));
            return false;
        }
        if (event->type() == QEvent::KeyPress && closedAnOpenList(*static_cast<QKeyEvent*>(event)))
            return true;
        if (forwarding || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->property(kOwnKeysProperty).toBool())
            return false;
        QWidget* focus = QApplication::focusWidget();
        bool first = focus && focus->window() == widget->window() ? widget == focus : widget->isWindow();
        if (!first)
            return false;
        auto* window = dynamic_cast<FormWindow*>(widget->window());
        if (!window)
            return false;
        Form* form = formOf(window);
        if (!form || !form->IsLoaded())
            return false;
        Control* control = ControlOf(widget);
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyRelease)
            return KeyRouting::keyUp(*form, control, *key);
        return KeyRouting::keyPress(*form, control, widget, *key);
    }

private:
    // An open drop-down list takes Enter at the shortcut check that comes before the key, and
    // closes there: the key that follows is the list's, and goes no further (under the list it
    // would reach the form, as its default button's). A menu takes its keys when they come.
    void noteOpenListAtShortcutCheck(const QKeyEvent& key)
    {
        openAtCheck_ = QApplication::activePopupWidget();
        checkedKey_ = key.key();
        checkedAt_ = key.timestamp();
    }
    bool closedAnOpenList(const QKeyEvent& key)
    {
        if (!openAtCheck_)
            return false;
        const bool sameKey = key.key() == checkedKey_ && key.timestamp() == checkedAt_;
        const bool closed = QApplication::activePopupWidget() != openAtCheck_.data();
        openAtCheck_.clear();
        return sameKey && closed && TypesCarriageReturn(key.key());
    }
    static Form* formOf(FormWindow* window)
    {
        QVariant v = window->property("mwForm");
        return v.isValid() ? reinterpret_cast<Form*>(v.value<quintptr>()) : nullptr;
    }

    // The drop-down list or menu open at the last shortcut check, and the key checked.
    QPointer<QWidget> openAtCheck_;
    int checkedKey_ = 0;
    quint64 checkedAt_ = 0;
};

// The Shift argument as Windows reports it: a modifier key counts itself as held on its own
// KeyDown and as released on its KeyUp, where X11 reports the state before the event.
int shiftOf(const QKeyEvent& key, bool pressed)
{
    int mask = ShiftMaskOf(key.modifiers());
    int own = key.key() == Qt::Key_Shift ? vbShiftMask
        : key.key() == Qt::Key_Control   ? vbCtrlMask
        : key.key() == Qt::Key_Alt       ? vbAltMask
                                         : 0;
    return pressed ? mask | own : mask & ~own;
}

} // namespace

void KeepKeysOwn(QWidget* part) { part->setProperty(kOwnKeysProperty, true); }

bool TypesCarriageReturn(int qtKey) { return qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter; }

bool IsEnterPressedAlone(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers heldBesideTheKeypad = key.modifiers() & ~Qt::KeypadModifier;
    return TypesCarriageReturn(key.key()) && heldBesideTheKeypad == Qt::NoModifier;
}

bool IsEnterPressedAlone(int KeyCode, int Shift) { return KeyCode == vbKeyReturn && Shift == 0; }

int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::KeypadModifier) {
        if (int k = keypadKey(qtKey))
            return k;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    if (int k = controlKey(qtKey))
        return k;
    return punctuationKey(qtKey);
}

int KeyAsciiOf(const QKeyEvent& event)
{
    int key = event.key();
    if ((event.modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return 1 + (key - Qt::Key_A);
    if (TypesCarriageReturn(key))
        return vbKeyReturn;
    if (key == Qt::Key_Escape)
        return 27;
    if (key == Qt::Key_Backspace)
        return 8;
    QString text = event.text();
    if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127)
        return 0;
    return text.at(0).unicode();
}

bool KeyRouting::keyUp(Form& form, Control* control, const QKeyEvent& key)
{
    int code = VirtualKeyOf(key.key(), key.modifiers());
    int shift = shiftOf(key, false);
    if (form.KeyPreview() || !control)
        form.raise("Form_KeyUp", [&] { form.Form_KeyUp(code, shift); });
    if (control && code != 0 && control->KeyUp)
        control->fire("KeyUp", [&] { control->KeyUp(code, shift); });
    return false;
}

bool KeyRouting::keyPress(Form& form, Control* control, QWidget* target, const QKeyEvent& key)
{
    QPointer<QWidget> guard(target);
    int code = VirtualKeyOf(key.key(), key.modifiers());
    int shift = shiftOf(key, true);
    bool preview = form.KeyPreview() || !control;
    const int pressed = code;
    if (preview)
        form.raise("Form_KeyDown", [&] { form.Form_KeyDown(code, shift); });
    if (control && code != 0 && control->KeyDown)
        control->fire("KeyDown", [&] { control->KeyDown(code, shift); });
    // A key a KeyDown handler consumed (KeyCode set to 0) goes no further: no KeyPress, and the
    // control never sees it, whether it types a character or moves the control's value.
    if (pressed != 0 && code == 0)
        return true;

    int ascii = KeyAsciiOf(key);
    if (ascii == 0)
        return false;
    int original = ascii;
    if (preview && form.IsLoaded())
        form.raise("Form_KeyPress", [&] { form.Form_KeyPress(ascii); });
    if (control && ascii != 0 && control->KeyPress)
        control->fire("KeyPress", [&] { control->KeyPress(ascii); });
    if (ascii == original)
        return false;
    if (ascii != 0 && guard) {
        // The control receives the rewritten character instead.
        QString text(QChar(static_cast<char16_t>(ascii)));
        int qtKey = ascii >= 'a' && ascii <= 'z' ? Qt::Key_A + (ascii - 'a') : QChar(ascii).toUpper().unicode();
        QKeyEvent replacement(QEvent::KeyPress, qtKey, key.modifiers() & ~Qt::ControlModifier, text);
        forwarding = true;
        QCoreApplication::sendEvent(guard.data(), &replacement);
        forwarding = false;
    }
    return true;
}

void KeyRouting::install()
{
    static KeyFilter* filter = nullptr;
    if (filter)
        return;
    filter = new KeyFilter();
    qApp->installEventFilter(filter);
}

} // namespace forms
