#pragma once
// Small helpers every window uses: enabling a frame with all it holds, sizing a form by its
// inner area and a combo box's drop-down, and the mouse cursor. The
// error box itself is forms::ReportError (every trap ends in it).
#include <cstdint>

namespace forms {
class Control;
class ComboBox;
class Form;
} // namespace forms

namespace mapwright {

// The frame and, by container name and to any depth, every control inside it.
void EnableFrame(forms::Control& frame, bool enabled);
// Resizes the form so that its inner area has that size (in the form's scale units).
void SetClientSize(forms::Form& form, double width, double height);
// The drop-down shows `count` items (-1: all of them).
void SetComboDropHeight(forms::Form& form, forms::ComboBox& combo, int count);
// 0 arrow, 1 hourglass, 2 hide, 3 show; false for any other mode.
bool SetCursorMode(int mode);

} // namespace mapwright
