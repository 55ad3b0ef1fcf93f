#pragma once
// The Qt side of a form: the top-level window (menu bar above, inner area below) that turns
// window-system events into the form's events. Internal to the forms layer.
#include <QWidget>

namespace forms {

class Form;

class FormWindow : public QWidget {
public:
    explicit FormWindow(Form* form);
    void detach() { form_ = nullptr; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Form* form_;
};

class ClientArea : public QWidget {
public:
    ClientArea(Form* form, QWidget* parent);
    void detach() { form_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Form* form_;
};

// The Shift argument of every key and mouse event: Shift 1, Ctrl 2, Alt 4.
int ShiftMaskOf(Qt::KeyboardModifiers modifiers);
// The Button argument of mouse events: left 1, right 2, middle 4.
int ButtonMaskOf(Qt::MouseButtons buttons);

} // namespace forms
