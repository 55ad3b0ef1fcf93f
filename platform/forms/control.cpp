#include "platform/forms/control.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "platform/forms/colors.h"
#include "platform/forms/form.h"
#include "platform/forms/form_window.h"
#include "platform/forms/list_entries.h"
#include "platform/forms/runtime.h"

namespace forms {

namespace {
const char* const kControlProperty = "mwControl";
}

class Control::EventWatcher : public QObject {
public:
    explicit EventWatcher(Control* owner) : owner_(owner) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: owner_->onFocusIn(); break;
        case QEvent::FocusOut: {
            // The focus moving into a part of the control itself (a list's label editor) stays
            // with the control, as the user sees it; so does the focus of a window the user
            // switched away from, or of one a drop-down list or menu covers for a moment.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
                QApplication::activePopupWidget())
                break;
            if (QWidget* self = owner_->widget(); !self || !self->isAncestorOf(QApplication::focusWidget()))
                owner_->onFocusOut();
            break;
        }
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            if (auto* list = dynamic_cast<ListEntries*>(owner_))
                return listMouse(*list, watched, static_cast<QMouseEvent*>(event));
            if (event->type() != QEvent::MouseButtonDblClick) {
                deliverMouse(watched, static_cast<QMouseEvent*>(event), event->type());
                break;
            }
            // The window system's second press of a double press reaches the widget as the
            // double click alone; the control hears it as a press first, as it hears every press.
            deliverMouse(watched, static_cast<QMouseEvent*>(event), QEvent::MouseButtonPress);
            owner_->onDoubleClick();
            break;
        case QEvent::MouseMove: deliverMouse(watched, static_cast<QMouseEvent*>(event), event->type()); break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The rules of every list (list_entries.h): the right button's presses and releases, and every
    // press beside the entries, are the layer's alone; a double press raises DblClick only on the
    // entry its first press chose. True when the list itself must not see the event.
    bool listMouse(ListEntries& list, QObject* watched, QMouseEvent* mouse)
    {
        const bool press = mouse->type() != QEvent::MouseButtonRelease;
        if (mouse->button() == Qt::RightButton) {
            if (press)
                RightPressed(list, inControl(watched, mouse));
            deliverMouse(watched, mouse, press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease);
            return true;
        }
        deliverMouse(watched, mouse, press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease);
        if (!press)
            return false;
        const QPointF at = inControl(watched, mouse);
        if (list.entryAt(at) < 0)
            return true;
        if (mouse->type() == QEvent::MouseButtonDblClick && DoublePressOnAnEntry(list, at))
            owner_->onDoubleClick();
        return false;
    }
    // A part inside the control (a list's viewport) reports from the control's corner.
    QPointF inControl(QObject* watched, QMouseEvent* mouse) const
    {
        QPointF at = mouse->position();
        if (auto* part = qobject_cast<QWidget*>(watched); part && part != owner_->widget())
            at = part->mapTo(owner_->widget(), at);
        return at;
    }
    void deliverMouse(QObject* watched, QMouseEvent* mouse, QEvent::Type type)
    {
        int button = type == QEvent::MouseMove ? ButtonMaskOf(mouse->buttons()) : ButtonMaskOf(mouse->button());
        const QPointF at = inControl(watched, mouse);
        owner_->onMouse(type, button, ShiftMaskOf(mouse->modifiers()), at.x(), at.y());
    }

    Control* owner_;
};

Control* ControlOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QVariant v = w->property(kControlProperty);
        if (v.isValid())
            return reinterpret_cast<Control*>(v.value<quintptr>());
    }
    return nullptr;
}

Control::Control(ControlParent* parent, std::string name, int index, QWidget* widget)
    : parent_(parent), name_(std::move(name)), index_(index), widget_(widget),
      watcher_(std::make_unique<EventWatcher>(this))
{
    widget->setParent(parent->containerWidget());
    widget->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    widget->installEventFilter(watcher_.get());
    // MouseMove comes with no button held too: windows light what the pointer is over.
    widget->setMouseTracking(true);
    widget->show();
    parent->parentForm().controls_.push_back(this);
}

Control::~Control()
{
    auto& list = parent_->parentForm().controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete widget_.data();
}

void Control::watch(QWidget* part)
{
    part->installEventFilter(watcher_.get());
    part->setMouseTracking(true);
}

void Control::fire(const char* event, const std::function<void()>& call)
{
    if (!call)
        return;
    std::string procedure = name_ + "_" + event;
    RunHandler(Parent().Name(), procedure, call);
}

// GotFocus and LostFocus follow the focus from control to control: a window coming back to the
// front, or a closed drop-down list, gives the focus back to the control that kept it, which hears
// nothing; a control that takes the focus from one that kept it that way takes it from that one.
void Control::onFocusIn()
{
    if (hasFocus_)
        return;
    for (Control* other : std::vector<Control*>(Parent().Controls()))
        if (other != this && other->hasFocus_)
            other->onFocusOut();
    hasFocus_ = true;
    fire("GotFocus", GotFocus);
}

void Control::onFocusOut()
{
    if (!hasFocus_)
        return;
    hasFocus_ = false;
    fire("LostFocus", LostFocus);
}
void Control::onDoubleClick() { fire("DblClick", DblClick); }

double Control::mouseUnitsPerPixel() const { return Screen.TwipsPerPixelX(); }

void Control::onMouse(QEvent::Type type, int button, int shift, double xPixels, double yPixels)
{
    auto x = static_cast<float>(xPixels * mouseUnitsPerPixel());
    auto y = static_cast<float>(yPixels * mouseUnitsPerPixel());
    const char* name = type == QEvent::MouseButtonPress ? "MouseDown"
        : type == QEvent::MouseButtonRelease            ? "MouseUp"
                                                        : "MouseMove";
    auto& handler = type == QEvent::MouseButtonPress ? MouseDown
        : type == QEvent::MouseButtonRelease         ? MouseUp
                                                     : MouseMove;
    if (handler)
        fire(name, [&] { handler(button, shift, x, y); });
}

void Control::MousePointer(int pointer)
{
    mousePointer_ = pointer;
    applyPointer();
}

void Control::MouseIcon(const QPixmap& icon)
{
    mouseIcon_ = icon;
    applyPointer();
}

void Control::applyPointer()
{
    if (mousePointer_ == vbDefault)
        widget_->unsetCursor();
    else if (mousePointer_ == vbCustom && !mouseIcon_.isNull())
        widget_->setCursor(QCursor(mouseIcon_));
    else
        widget_->setCursor(CursorOf(mousePointer_));
}

// ---- geometry: container units -> pixels -----------------------------------------------------

double Control::pixelsPerUnit() const { return parent_->twipsPerUnit() / Screen.TwipsPerPixelX(); }

float Control::Left() const { return static_cast<float>(widget_->x() / pixelsPerUnit()); }
float Control::Top() const { return static_cast<float>(widget_->y() / pixelsPerUnit()); }
float Control::Width() const { return static_cast<float>(widget_->width() / pixelsPerUnit()); }
float Control::Height() const { return static_cast<float>(widget_->height() / pixelsPerUnit()); }
void Control::Left(float value) { Move(value, Top()); }
void Control::Top(float value) { Move(Left(), value); }
void Control::Width(float value) { Move(Left(), Top(), value, Height()); }
void Control::Height(float value) { Move(Left(), Top(), Width(), value); }

void Control::Move(float left, float top, float width, float height)
{
    double ppu = pixelsPerUnit();
    auto px = [ppu](float v) { return static_cast<int>(std::lround(v * ppu)); };
    int w = width >= 0 ? px(width) : widget_->width();
    int h = height >= 0 ? px(height) : widget_->height();
    const QSize before = widget_->size();
    widget_->setGeometry(px(left), px(top), w, h);
    if (widget_->size() != before && !widget_->isVisible())
        resizedWhileHidden();
}

// ---- state ---------------------------------------------------------------------------------

void Control::Visible(bool visible)
{
    visible_ = visible;
    widget_->setVisible(visible);
}

void Control::Enabled(bool enabled)
{
    enabled_ = enabled;
    widget_->setEnabled(enabled);
}

std::string Control::ToolTipText() const { return widget_->toolTip().toStdString(); }
void Control::ToolTipText(const std::string& text) { widget_->setToolTip(QString::fromStdString(text)); }

void Control::BackColor(uint32_t color)
{
    backColor_ = color;
    applyColors();
}

void Control::ForeColor(uint32_t color)
{
    foreColor_ = color;
    applyColors();
}

void Control::applyColors()
{
    QPalette p = widget_->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, ToQColor(backColor_));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, ToQColor(foreColor_));
    widget_->setPalette(p);
    widget_->setAutoFillBackground(true);
}

void Control::applyFont(const std::function<void(QFont&)>& change)
{
    QFont f = widget_->font();
    change(f);
    widget_->setFont(f);
}

std::string Control::FontName() const { return widget_->font().family().toStdString(); }
void Control::FontName(const std::string& name)
{
    applyFont([&](QFont& f) { f.setFamily(QString::fromStdString(name)); });
}
float Control::FontSize() const { return static_cast<float>(widget_->font().pointSizeF()); }
void Control::FontSize(float points)
{
    applyFont([&](QFont& f) { f.setPointSizeF(points); });
}
bool Control::FontBold() const { return widget_->font().bold(); }
void Control::FontBold(bool bold)
{
    applyFont([&](QFont& f) { f.setBold(bold); });
}

bool Control::FontItalic() const { return widget_->font().italic(); }
void Control::FontItalic(bool italic)
{
    applyFont([&](QFont& f) { f.setItalic(italic); });
}
bool Control::FontUnderline() const { return widget_->font().underline(); }
void Control::FontUnderline(bool underline)
{
    applyFont([&](QFont& f) { f.setUnderline(underline); });
}
bool Control::FontStrikethru() const { return widget_->font().strikeOut(); }
void Control::FontStrikethru(bool strikethru)
{
    applyFont([&](QFont& f) { f.setStrikeOut(strikethru); });
}

void Control::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

void Control::Refresh() { widget_->repaint(); }

void Control::ZOrder(int position)
{
    if (position == 0)
        widget_->raise();
    else
        widget_->lower();
}

} // namespace forms
