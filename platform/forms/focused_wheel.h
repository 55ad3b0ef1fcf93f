#pragma once
// The wheel chooses in a drop-down list the user is working, never in one the pointer passes
// over: a closed list without the focus hands the wheel on, so that the window around it scrolls.
#include <QComboBox>

namespace forms::detail {

class WheelOnlyWithFocus : public QComboBox {
protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace forms::detail
