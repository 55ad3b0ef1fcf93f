#pragma once
// Keys as the windows see them: Windows virtual-key codes in KeyDown/KeyUp with the Shift mask
// (Shift 1, Ctrl 2, Alt 4), and the character code in KeyPress. With KeyPreview on, a form's
// Form_KeyDown, Form_KeyPress and Form_KeyUp run before the focused control's handlers; a
// KeyPress handler may rewrite KeyAscii (the control receives the new character) or set it to
// 0 (the character is dropped). A KeyDown handler that sets KeyCode to 0 consumes the key: the
// control's own KeyDown handler does not run, no KeyPress follows and the control never sees it.
#include <QKeyEvent>

namespace forms {

enum KeyCodeConstants : int {
    vbKeyBack = 8,
    vbKeyTab = 9,
    vbKeyReturn = 13,
    vbKeyShift = 16,
    vbKeyControl = 17,
    vbKeyMenu = 18,
    vbKeyEscape = 27,
    vbKeySpace = 32,
    vbKeyPageUp = 33,
    vbKeyPageDown = 34,
    vbKeyEnd = 35,
    vbKeyHome = 36,
    vbKeyLeft = 37,
    vbKeyUp = 38,
    vbKeyRight = 39,
    vbKeyDown = 40,
    vbKeyInsert = 45,
    vbKeyDelete = 46,
    vbKeyA = 65,
    vbKeyF1 = 112,
};

// Return and the keypad's Enter are one key to the windows: the key that types a carriage return
// (KeyAscii 13) and has the key code vbKeyReturn, whatever is held with it.
bool TypesCarriageReturn(int qtKey);
// Enter as the windows act on it (the default or the focused button clicked, a folder opened):
// that key pressed alone. The keypad's Enter comes with the keypad's own modifier, which does not
// count; with Shift, Ctrl or Alt held it is another key, which none of them acts on.
bool IsEnterPressedAlone(const QKeyEvent& key);
// The same Enter as a KeyDown handler sees it: its key code and Shift mask (Shift, Ctrl, Alt).
bool IsEnterPressedAlone(int KeyCode, int Shift);

// The virtual-key code of a Qt key (US layout for the punctuation keys: ";" 186, "'" 222);
// 0 for keys without one.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
// The character code KeyPress sees: Ctrl with a letter gives 1 to 26; 0 when the key types
// nothing.
int KeyAsciiOf(const QKeyEvent& event);

// Marks a part of a control that takes its keys itself (a list's label editor): what is typed
// into it raises none of the control's or the form's key events.
void KeepKeysOwn(QWidget* part);

// The one application event filter that routes key events to forms and controls.
class Form;
class Control;
class KeyRouting {
public:
    static void install();
    // Runs the handlers for one key event; true when the event is consumed.
    static bool keyUp(Form& form, Control* control, const QKeyEvent& key);
    static bool keyPress(Form& form, Control* control, QWidget* target, const QKeyEvent& key);
};

} // namespace forms
