#pragma once
// The mouse as a user's hand gives it, in pixels: moves with or without a button held, a click
// (with Ctrl or Shift held if need be), a press held and let go later, a drag, a double press and
// the wheel. Everything goes to the control's window through Qt's window-system entry, as the
// platform's own input does, so that the widget that holds the mouse, the one under the pointer
// and a double press (from the presses' times) are found by Qt itself; a point is given in pixels
// of the control it starts over and kept on the screen, whatever moves under it. The window must
// be shown.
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

namespace testinput {

// A point of `widget` in pixels of its window.
inline QPoint inWindow(const QWidget* widget, QPoint at) { return widget->mapTo(widget->window(), at); }

inline QWindow* windowOf(const QWidget* widget) { return widget->window()->windowHandle(); }

inline QPoint centreOf(const QWidget* widget) { return widget->rect().center(); }

// The pointer moved to `at` (pixels of `widget`) with no button held.
inline void pointerTo(QWidget* widget, QPoint at) { QTest::mouseMove(windowOf(widget), inWindow(widget, at)); }
inline void pointerTo(forms::Control& control, QPoint at) { pointerTo(control.widget(), at); }

// One press and release of a button (the left unless told) at `at` (pixels of `widget`), with
// the keys `keys` held.
inline void click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers keys = {})
{
    QTest::mouseClick(windowOf(widget), button, keys, inWindow(widget, at));
}
inline void click(QWidget* widget) { click(widget, centreOf(widget)); }
inline void click(forms::Control& control, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    click(control.widget(), at, button);
}

// The left button pressed at `at` (pixels of `widget`) and held; let go with `release`.
inline void press(QWidget* widget, QPoint at)
{
    QWindow* window = windowOf(widget);
    QTest::mouseMove(window, inWindow(widget, at));
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(widget, at));
}
inline void release(QWidget* widget, QPoint at)
{
    QTest::mouseRelease(windowOf(widget), Qt::LeftButton, {}, inWindow(widget, at));
}

// The left button pressed at `from` (pixels of `widget`), the pointer taken by `by` pixels in
// `steps` even steps with the button held, and let go there.
inline void dragBy(QWidget* widget, QPoint from, QPoint by, int steps = 5)
{
    QWindow* window = windowOf(widget);
    const QPoint start = inWindow(widget, from);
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

// Two quick presses of the left button at one point, with the keys `keys` held: the second arrives
// as the window system reports it, a press that the application turns into a double click.
inline void doublePress(QWidget* widget, QPoint at, Qt::KeyboardModifiers keys = {})
{
    QTest::mouseDClick(windowOf(widget), Qt::LeftButton, keys, inWindow(widget, at));
}
inline void doublePress(QWidget* widget) { doublePress(widget, centreOf(widget)); }
inline void doublePress(forms::Control& control, QPoint at) { doublePress(control.widget(), at); }

// The wheel turned `notches` notches away from the user (towards: negative) with the pointer over
// `at` (pixels of `widget`); the window hands it to the widget under the pointer.
inline void wheel(QWidget* widget, int notches, QPoint at)
{
    constexpr int kDegreesPerNotch = 120;
    QWindow* window = windowOf(widget);
    const QPointF local = inWindow(widget, at);
    QWheelEvent event(local, window->mapToGlobal(local), QPoint(), QPoint(0, notches * kDegreesPerNotch), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &event);
}
inline void wheel(QWidget* widget, int notches) { wheel(widget, notches, centreOf(widget)); }
inline void wheel(forms::Control& control, int notches, QPoint at) { wheel(control.widget(), notches, at); }

// How the style lays out a slider or scroll bar as it stands now.
inline QStyleOptionSlider layoutOf(QAbstractSlider* range)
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
    if (auto* slider = qobject_cast<QSlider*>(range)) {
        option.tickPosition = slider->tickPosition();
        option.tickInterval = slider->tickInterval();
    }
    return option;
}

// The middle of the thumb of a slider or scroll bar, in its pixels, where the user takes it.
inline QPoint thumbOf(QAbstractSlider* range)
{
    const QStyleOptionSlider option = layoutOf(range);
    const QRect thumb = qobject_cast<QSlider*>(range)
        ? range->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, range)
        : range->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, range);
    return thumb.center();
}

// The groove a slider's thumb runs in, in the slider's pixels.
inline QRect grooveOf(QSlider* slider)
{
    const QStyleOptionSlider option = layoutOf(slider);
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
}

} // namespace testinput
