#pragma once
// Input as the window system gives it: a press, a double press and the wheel arrive at the
// window, which finds the widget under the pointer and makes the double click itself from the
// presses' times, as it does for a user's hand.
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace testinput {

// Where a point of a widget lies in its window.
inline QPoint inWindow(QWidget* widget, QPoint at)
{
    QWidget* top = widget->window();
    return widget->mapTo(top, at);
}

inline QPoint centreOf(QWidget* widget) { return widget->rect().center(); }

// One press and release of the left button at a point of the widget.
inline void click(QWidget* widget, QPoint at, Qt::KeyboardModifiers keys = {})
{
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, keys, inWindow(widget, at));
}
inline void click(QWidget* widget) { click(widget, centreOf(widget)); }

// Two quick presses of the left button at one point: the second arrives as the window system
// reports it, a press that the application turns into a double click.
inline void doublePress(QWidget* widget, QPoint at)
{
    QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, {}, inWindow(widget, at));
}
inline void doublePress(QWidget* widget) { doublePress(widget, centreOf(widget)); }

// One notch of the wheel (positive away from the user) with the pointer over a point of the
// widget; the window hands it to the widget under the pointer.
inline void wheel(QWidget* widget, int notches, QPoint at)
{
    constexpr int kDegreesPerNotch = 120;
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = inWindow(widget, at);
    QWheelEvent event(local, window->mapToGlobal(local), QPoint(), QPoint(0, notches * kDegreesPerNotch), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &event);
}
inline void wheel(QWidget* widget, int notches) { wheel(widget, notches, centreOf(widget)); }

} // namespace testinput
