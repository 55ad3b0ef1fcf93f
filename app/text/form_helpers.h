#pragma once
// Small helpers every window uses: enabling a frame with all it holds, sizing a form by its
// inner area, a wrapped label by its text and a combo box's drop-down, the mouse cursor, asking
// for a swatch's colour, a list's pop-up menu and the row it or a double press acts on, and taking a typed number
// once the typing is finished. The error box itself is forms::ReportError (every trap ends in it).
#include <cstdint>
#include <functional>

#include "platform/forms/app_screen.h"

namespace forms {
class Control;
class ComboBox;
class CommonDialog;
class Form;
class Label;
class PictureBox;
class TextBox;
} // namespace forms

namespace mapwright {

// The frame and, by container name and to any depth, every control inside it.
void EnableFrame(forms::Control& frame, bool enabled);
// Resizes the form so that its inner area has that size (in the form's scale units).
void SetClientSize(forms::Form& form, double width, double height);
// The height (twips) a label needs to show its whole caption, wrapped at its width in its own
// font: the desktop's font decides it, so it is measured rather than assumed.
forms::Twips WrappedLabelHeight(const forms::Label& label);
// The drop-down shows `count` items (-1: all of them).
void SetComboDropHeight(forms::Form& form, forms::ComboBox& combo, int count);
// 0 arrow, 1 hourglass, 2 hide, 3 show; false for any other mode.
bool SetCursorMode(int mode);
// Asks for a colour in the dialog, opened at the swatch's colour; the swatch takes the chosen
// one. Cancel leaves the swatch as it was and answers false. The dialog's own settings are kept.
bool AskSwatchColor(forms::CommonDialog& dialog, forms::PictureBox& swatch);
// Runs `take` when the user has finished typing into the box: on leaving it or on Enter, which goes
// no further (no default button is pressed by it). Taken at
// every keystroke, the steps on the way ("1" and "15" of "150") would be stored, sent and refused.
void TakeWhenTypingIsFinished(forms::TextBox& box, const std::function<void()>& take);

} // namespace mapwright
