/*
 * Adjusts forms and controls through the forms layer, going to Qt where a label must be measured
 * or the cursor hidden. Nothing is remembered between calls except the number of outstanding
 * requests to hide the cursor. TakeWhenTypingIsFinished merely installs handlers, so its callback
 * runs later from the box's events; the other helpers finish their work before they return.
 */
#include "app/text/form_helpers.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <cmath>

#include "platform/forms/app_screen.h"
#include "platform/forms/canvas.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/errors.h"
#include "platform/forms/form.h"
#include "platform/forms/keys.h"
#include "platform/forms/list_controls.h"
#include "platform/forms/static_controls.h"
#include "platform/forms/text_controls.h"

namespace mapwright {
namespace {

int hiddenCursorCount = 0;

bool isFrame(forms::Control& control) { return dynamic_cast<forms::Frame*>(&control) != nullptr; }

} // namespace

// Membership goes by the container's name, so one pass also reaches what sits in another frame of
// the same name; only a frame named differently needs a pass of its own. An error from one control
// is ignored so that the rest are still switched.
void EnableFrame(forms::Control& frame, bool enabled)
{
    forms::IgnoreErrors([&] { frame.Enabled(enabled); });
    for (forms::Control* control : frame.Parent().Controls()) {
        forms::Control* container = control->Container();
        if (!container || container->Name() != frame.Name() || control == &frame)
            continue;
        if (isFrame(*control) && control->Name() != frame.Name())
            EnableFrame(*control, enabled);
        else
            forms::IgnoreErrors([&] { control->Enabled(enabled); });
    }
}

void SetClientSize(forms::Form& form, double width, double height)
{
    // The border is what the outer size has beyond the inner one, in twips. With 15 twips a unit,
    // a width of 6000 and an inner width of 390, it is 150, so asking for 400 sets 6150.
    const double unit = form.twipsPerUnit();
    const double borderWidth = form.Width() - form.ScaleWidth() * unit;
    const double borderHeight = form.Height() - form.ScaleHeight() * unit;
    form.Width(static_cast<forms::Twips>(width * unit + borderWidth));
    form.Height(static_cast<forms::Twips>(height * unit + borderHeight));
}

void SetComboDropHeight(forms::Form& /*form*/, forms::ComboBox& combo, int count)
{
    combo.VisibleItems(count < 0 ? combo.ListCount() : count);
}

forms::Twips WrappedLabelHeight(const forms::Label& label)
{
    const auto* shown = static_cast<const QLabel*>(label.widget());
    const int widthPixels = forms::TwipsToPixels(label.Width(), forms::Screen.TwipsPerPixelX());
    const int heightPixels = shown->wordWrap() ? shown->heightForWidth(widthPixels) : shown->sizeHint().height();
    return forms::PixelsToTwips(heightPixels, forms::Screen.TwipsPerPixelY());
}

bool SetCursorMode(int mode)
{
    switch (mode) {
    case 0: forms::Screen.MousePointer(forms::vbDefault); return true;
    case 1: forms::Screen.MousePointer(forms::vbHourglass); return true;
    // Hide requests nest: Qt stacks override cursors, so just the first hide pushes one and the
    // last show pops it. After two hides, one show leaves the cursor hidden; a show without a hide
    // does nothing.
    case 2:
        if (hiddenCursorCount++ == 0)
            QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        return true;
    case 3:
        if (hiddenCursorCount > 0 && --hiddenCursorCount == 0)
            QApplication::restoreOverrideCursor();
        return true;
    default: return false;
    }
}

bool AskSwatchColor(forms::CommonDialog& dialog, forms::PictureBox& swatch)
{
    const long flags = dialog.Flags();
    const bool cancelError = dialog.CancelError();
    dialog.Color(swatch.BackColor());
    dialog.Flags(forms::cdlCCRGBInit);
    // Makes Cancel arrive as an error, which tells it apart from a choice of the colour already
    // shown; any other error goes on to the caller.
    dialog.CancelError(true);
    bool chosen = true;
    try {
        dialog.ShowColor();
    } catch (const forms::RuntimeError& error) {
        if (error.Number() != forms::cdlCancel)
            throw;
        chosen = false;
    }
    dialog.Flags(flags);
    dialog.CancelError(cancelError);
    if (chosen)
        swatch.BackColor(dialog.Color());
    return chosen;
}

void TakeWhenTypingIsFinished(forms::TextBox& box, const std::function<void()>& take)
{
    box.LostFocus = take;
    box.KeyDown = [take](int& KeyCode, int Shift) {
        if (!forms::IsEnterPressedAlone(KeyCode, Shift))
            return;
        // Enter finishes the typing and goes no further: it is no press of the window's OK.
        KeyCode = 0;
        take();
    };
}

} // namespace mapwright
