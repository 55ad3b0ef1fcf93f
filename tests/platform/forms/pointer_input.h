#pragma once
// The mouse as a user's hand gives it, in pixels: moves with or without a button held, a drag, a
// double press and the wheel. Presses, moves and releases go to the control's window through Qt's
// window-system entry, as the platform's own input does, so that the widget that holds the mouse,
// the one under the pointer and a double press are found by Qt itself; a point is given in pixels
// of the control it starts over and kept on the screen, whatever moves under it. The window must be
// shown.
#include <QAbstractSlider>
#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/forms/forms.h"

namespace forms_test {

// A point of `widget` in pixels of its window.
inline QPoint inWindowOf(const QWidget* widget, QPoint at) { return widget->mapTo(widget->window(), at); }

inline QWindow* windowOf(const QWidget* widget) { return widget->window()->windowHandle(); }

// The pointer moved to `at` (pixels of `widget`) with no button held.
inline void pointerTo(QWidget* widget, QPoint at) { QTest::mouseMove(windowOf(widget), inWindowOf(widget, at)); }
inline void pointerTo(forms::Control& control, QPoint at) { pointerTo(control.widget(), at); }

// The left button pressed at `from` (pixels of `widget`), the pointer taken by `by` pixels in
// `steps` even steps with the button held, and let go there.
inline void dragBy(QWidget* widget, QPoint from, QPoint by, int steps = 5)
{
    QWindow* window = windowOf(widget);
    const QPoint start = inWindowOf(widget, from);
    QTest::mouseMove(window, start);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= steps; ++step)
        QTest::mouseMove(window, start + by * step / steps);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + by);
}
inline void dragBy(forms::Control& control, QPoint from, QPoint by, int steps = 5)
{
    dragBy(control.widget(), from, by, steps);
}

// One click of a button (the left unless told) at `at` (pixels of `widget`).
inline void clickAt(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(windowOf(widget), button, {}, inWindowOf(widget, at));
}
inline void clickAt(forms::Control& control, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    clickAt(control.widget(), at, button);
}

// Two quick presses of the left button at `at`: Qt makes the second a double-click.
inline void doublePress(QWidget* widget, QPoint at)
{
    QTest::mouseDClick(windowOf(widget), Qt::LeftButton, {}, inWindowOf(widget, at));
}
inline void doublePress(forms::Control& control, QPoint at) { doublePress(control.widget(), at); }

// The wheel turned `notches` notches away from the user (towards: negative) over `at` (pixels of
// `widget`), given to the widget under that point as the platform gives it.
inline void wheelAt(QWidget* widget, QPoint at, int notches)
{
    constexpr int kAnglePerNotch = 120;
    QWidget* target = widget->childAt(at) ? widget->childAt(at) : widget;
    const QPoint local = target->mapFrom(widget, at);
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, notches * kAnglePerNotch), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}
inline void wheelAt(forms::Control& control, QPoint at, int notches) { wheelAt(control.widget(), at, notches); }

// The middle of the thumb of a slider or scroll bar, in its pixels, where the user takes it.
inline QPoint thumbOf(QAbstractSlider* range)
{
    QStyleOptionSlider option;
    option.initFrom(range);
    option.subControls = QStyle::SC_All;
    option.orientation = range->orientation();
    option.minimum = range->minimum();
    option.maximum = range->maximum();
    option.sliderPosition = range->sliderPosition();
    option.sliderValue = range->value();
    option.singleStep = range->singleStep();
    option.pageStep = range->pageStep();
    option.upsideDown = range->orientation() == Qt::Horizontal
        ? range->invertedAppearance() != (option.direction == Qt::RightToLeft)
        : !range->invertedAppearance();
    auto* slider = qobject_cast<QSlider*>(range);
    if (slider) {
        option.tickPosition = slider->tickPosition();
        option.tickInterval = slider->tickInterval();
    }
    const QRect thumb = slider
        ? range->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, range)
        : range->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, range);
    return thumb.center();
}

} // namespace forms_test
