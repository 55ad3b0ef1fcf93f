/*
 * Lets a closed combo box without the focus ignore the wheel, leaving it to the parent.
 */
#include "platform/forms/focused_wheel.h"

#include <QAbstractItemView>
#include <QWheelEvent>

namespace forms::detail {

void WheelOnlyWithFocus::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus() && !view()->isVisible()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace forms::detail
