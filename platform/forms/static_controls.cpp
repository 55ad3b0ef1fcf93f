/*
 * Implements a captioned frame, a picture control and a drawn line, each over a Qt widget that it
 * creates and hands to Control. Image keeps the picture and the stretch flag itself, and both
 * setters go through show() to bring the label into line. Line turns its end points into widget
 * geometry in place(), which has to run again whenever the points or the pen width change.
 */
#include "platform/forms/static_controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/forms/colors.h"
#include "platform/forms/errors.h"
#include "platform/forms/form.h"

namespace forms {

// ---- Frame -----------------------------------------------------------------------------------

class Frame::Box : public QGroupBox {
public:
    bool borderless = false;

protected:
    // A borderless frame paints only its background (when it has a colour of its own).
    void paintEvent(QPaintEvent* event) override
    {
        if (!borderless)
            QGroupBox::paintEvent(event);
    }
};

Frame::Frame(ControlParent* parent, std::string name, int index) : Control(parent, std::move(name), index, new Box) { }

Frame::Box* Frame::box() const { return static_cast<Box*>(widget()); }

int Frame::BorderStyle() const { return box()->borderless ? vbBSNone : vbFixedSingle; }

void Frame::BorderStyle(int style)
{
    // Any other style is refused before the box is touched.
    if (style != vbBSNone && style != vbFixedSingle)
        Raise(vbErrInvalidProperty, Name());
    box()->borderless = style == vbBSNone;
    box()->update();
}
std::string Frame::Caption() const { return box()->title().toStdString(); }
void Frame::Caption(const std::string& caption) { box()->setTitle(QString::fromStdString(caption)); }

// ---- Image -----------------------------------------------------------------------------------

namespace {

class PictureLabel : public QLabel {
public:
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
    }
};

} // namespace

Image::Image(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new PictureLabel)
{
    static_cast<PictureLabel*>(widget())->clicked = [this] { fire("Click", Click); };
}

void Image::Picture(const QPixmap& picture)
{
    picture_ = picture;
    show();
}

void Image::Stretch(bool stretch)
{
    stretch_ = stretch;
    show();
}

void Image::show()
{
    auto* label = static_cast<QLabel*>(widget());
    label->setScaledContents(stretch_);
    label->setPixmap(picture_);
    // An unstretched control takes the picture's size in pixels. A null picture leaves the size as
    // it was, so clearing the picture does not collapse the control.
    if (!stretch_ && !picture_.isNull())
        label->resize(picture_.size());
}

QPixmap LoadPicture(const std::string& path)
{
    QPixmap picture;
    // A file that exists but cannot be decoded ends in the same error as a missing one.
    if (!picture.load(QString::fromStdString(path)))
        Raise(53, "LoadPicture", "File not found: " + path);
    return picture;
}

// ---- Line ------------------------------------------------------------------------------------

class Line::Canvas : public QWidget {
public:
    // The widget covers the whole bounding box of a slanted line, so mouse events pass through to
    // what lies beneath.
    Canvas() { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QPointF from, to;
    QColor color = Qt::black;
    int width = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(color, width));
        painter.drawLine(from, to);
    }
};

Line::Line(ControlParent* parent, std::string name, int index) : Control(parent, std::move(name), index, new Canvas) { }

Line::Canvas* Line::canvas() const { return static_cast<Canvas*>(widget()); }

void Line::Points(float x1, float y1, float x2, float y2)
{
    x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
    place();
}

void Line::BorderColor(uint32_t color)
{
    canvas()->color = ToQColor(color);
    canvas()->update();
}

void Line::BorderWidth(int pixels)
{
    // A width below 1 becomes 1. The padding depends on the width, so the widget is placed again,
    // not just repainted.
    canvas()->width = std::max(1, pixels);
    place();
}

void Line::place()
{
    // The widget covers the line's bounding box with room for the pen.
    double ppu = pixelsPerUnit();
    int pad = canvas()->width;
    QPointF a(x1_ * ppu, y1_ * ppu), b(x2_ * ppu, y2_ * ppu);
    // With ends at pixels (10, 20) and (50, 20) and a width of 2, the box is 44 by 4 at (8, 18)
    // and the line runs from (2, 2) to (42, 2) inside it. Without the padding a level line would
    // have no height to paint in; normalized() allows the ends in either order.
    QRect box = QRectF(a, b).normalized().toAlignedRect().adjusted(-pad, -pad, pad, pad);
    canvas()->setGeometry(box);
    canvas()->from = a - box.topLeft();
    canvas()->to = b - box.topLeft();
    canvas()->update();
}

} // namespace forms
