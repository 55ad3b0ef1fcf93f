#include "app/text/form_helpers.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <cmath>
#include <memory>

#include "platform/forms/app_screen.h"
#include "platform/forms/canvas.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/errors.h"
#include "platform/forms/form.h"
#include "platform/forms/keys.h"
#include "platform/forms/list_controls.h"
#include "platform/forms/list_view.h"
#include "platform/forms/static_controls.h"
#include "platform/forms/text_controls.h"

namespace mapwright {
namespace {

int hiddenCursorCount = 0;

bool isFrame(forms::Control& control) { return dynamic_cast<forms::Frame*>(&control) != nullptr; }

} // namespace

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

void PopupListMenu(forms::Form& form, forms::ListView& list, forms::Menu& menu)
{
    form.PopupMenu(menu);
    // Queued behind the press the list is about to take; a list closed with its window meanwhile
    // takes nothing back.
    QTimer::singleShot(0, list.view(), [&list, left = list.SelectedIndexes()] {
        list.SelectedItem(nullptr);
        for (int row : left)
            if (row <= list.ListItems.Count())
                list.ListItems(row).Selected(true);
    });
}

void SelectRowForItsMenu(forms::ListView& list, forms::ListItem* underPointer)
{
    if (!underPointer || underPointer->Selected())
        return;
    list.SelectedItem(nullptr);
    underPointer->Selected(true);
}

void ActOnDoublePressedRow(forms::ListView& list, std::function<void(forms::ListItem& pressed)> act)
{
    struct Point {
        float x = 0, y = 0;
    };
    auto pressedAt = std::make_shared<Point>();
    list.MouseDown = [pressedAt, ownMouseDown = list.MouseDown](int button, int shift, float x, float y) {
        *pressedAt = {x, y};
        if (ownMouseDown)
            ownMouseDown(button, shift, x, y);
    };
    // The double press's second press has just been noted: the row under it is the row pressed.
    list.DblClick = [&list, pressedAt, act = std::move(act)] {
        if (forms::ListItem* row = list.HitTest(pressedAt->x, pressedAt->y))
            act(*row);
    };
}

void TakeWhenTypingIsFinished(forms::TextBox& box, const std::function<void()>& take)
{
    box.LostFocus = take;
    box.KeyDown = [take](int& KeyCode, int Shift) {
        if (forms::IsEnterPressedAlone(KeyCode, Shift))
            take();
    };
}

} // namespace mapwright
