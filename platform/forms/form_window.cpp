/*
 * Turns the Qt events of a form's window and its inner area into calls on the form, with modifiers
 * and mouse buttons recoded as bit masks. Handlers that call the form test the pointer first,
 * because detach() clears it while the widget may still get events. Closing is left to the form,
 * and a key goes on to QWidget only when no default or cancel button took it.
 */
#include "platform/forms/form_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "platform/forms/buttons.h"
#include "platform/forms/form.h"

namespace forms {

int ShiftMaskOf(Qt::KeyboardModifiers modifiers)
{
    int mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= vbShiftMask;
    if (modifiers & Qt::ControlModifier)
        mask |= vbCtrlMask;
    if (modifiers & Qt::AltModifier)
        mask |= vbAltMask;
    return mask;
}

int ButtonMaskOf(Qt::MouseButtons buttons)
{
    int mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= vbLeftButton;
    if (buttons & Qt::RightButton)
        mask |= vbRightButton;
    if (buttons & Qt::MiddleButton)
        mask |= vbMiddleButton;
    return mask;
}

FormWindow::FormWindow(Form* form) : form_(form) { }

bool FormWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && form_)
        form_->onActivated();
    return QWidget::event(event);
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    // The form decides (QueryUnload); when it unloads it hides the window itself.
    event->ignore();
    if (form_)
        form_->onClosedByUser();
}

// A key reaches the window when the control with the focus left it (or nothing has the focus):
// Enter and Escape are then the default and cancel buttons'.
void FormWindow::keyPressEvent(QKeyEvent* event)
{
    if (form_ && form_->IsLoaded() && PressDefaultOrCancel(*form_, *event))
        return;
    QWidget::keyPressEvent(event);
}

void FormWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (form_)
        form_->onResized();
}

void FormWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the user minimizes the window, and
    // must not end a modal form; only a hide made by the program does.
    if (form_ && !event->spontaneous())
        form_->endModalLoop();
}

void FormWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers a drop only to a widget that accepted the drag on entry.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FormWindow::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files;
    // Links that are not local files are skipped; if nothing is left, the form is not called.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    if (form_ && !files.empty())
        form_->onFilesDropped(files);
}

// Without tracking, Qt reports moves only while a button is held, and the form would miss those
// with button mask 0.
ClientArea::ClientArea(Form* form, QWidget* parent) : QWidget(parent), form_(form) { setMouseTracking(true); }

void ClientArea::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (form_)
        form_->onPainted();
}

void ClientArea::mouseMoveEvent(QMouseEvent* event)
{
    if (form_)
        form_->onMouseMove(ButtonMaskOf(event->buttons()), ShiftMaskOf(event->modifiers()), event->position().x(),
            event->position().y());
}

} // namespace forms
