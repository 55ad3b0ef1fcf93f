#include "platform/forms/buttons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>

#include "platform/forms/colors.h"
#include "platform/forms/errors.h"
#include "platform/forms/form.h"
#include "platform/forms/keys.h"

namespace forms {

// ---- CommandButton ---------------------------------------------------------------------------

// The push button that draws a graphical button's face itself: Qt puts an icon beside the text,
// the graphical style puts the picture above the caption.
class CommandButton::Face : public QPushButton {
public:
    // Null for a standard button.
    QPixmap picture;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (picture.isNull()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic;
        QRect caption = text().isEmpty() ? QRect() : fontMetrics().boundingRect(area, flags, text());
        int gap = text().isEmpty() ? 0 : kPictureCaptionGap;
        int block = picture.height() + gap + caption.height();
        int top = area.top() + std::max(0, (area.height() - block) / 2);
        painter.drawPixmap(area.left() + (area.width() - picture.width()) / 2, top, picture);
        QRect below(area.left(), top + picture.height() + gap, area.width(), caption.height());
        painter.drawItemText(below, flags, palette(), isEnabled(), text(), QPalette::ButtonText);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = area;
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

    // Enter clicks the button that has the focus, and the form's default button does not hear it.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (IsEnterPressedAlone(*event)) {
            if (!event->isAutoRepeat())
                click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

private:
    static constexpr int kPictureCaptionGap = 1;
};

CommandButton::CommandButton(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new Face)
{
    button()->setAutoDefault(false);
    QObject::connect(button(), &QPushButton::clicked, [this] { fire("Click", Click); });
}

CommandButton::Face* CommandButton::button() const { return static_cast<Face*>(widget()); }
std::string CommandButton::Caption() const { return button()->text().toStdString(); }
void CommandButton::Caption(const std::string& caption) { button()->setText(QString::fromStdString(caption)); }

void CommandButton::Style(int style)
{
    style_ = style;
    showPicture();
}

void CommandButton::Picture(const QPixmap& picture)
{
    picture_ = picture;
    showPicture();
}

void CommandButton::MaskColor(uint32_t color)
{
    maskColor_ = color;
    masked_ = true;
    showPicture();
}

void CommandButton::showPicture()
{
    QPixmap shown;
    if (style_ == vbButtonGraphical && !picture_.isNull()) {
        shown = picture_;
        if (masked_)
            shown.setMask(picture_.createMaskFromColor(ToQColor(maskColor_), Qt::MaskInColor));
    }
    button()->picture = shown;
    // The icon is what accessibility tools and the size hint see; the face draws the picture.
    button()->setIcon(shown.isNull() ? QIcon() : QIcon(shown));
    if (!shown.isNull())
        button()->setIconSize(shown.size());
    button()->update();
}

void CommandButton::Value(bool press)
{
    if (press)
        fire("Click", Click);
}

void CommandButton::pressedByKey()
{
    if (button()->isVisible() && button()->isEnabled())
        fire("Click", Click);
}

// One default and one cancel button per form: the others give their keys up.
std::vector<CommandButton*> CommandButton::otherButtons()
{
    std::vector<CommandButton*> others;
    for (Control* c : Parent().Controls())
        if (auto* other = dynamic_cast<CommandButton*>(c); other && other != this)
            others.push_back(other);
    return others;
}

void CommandButton::Default(bool on)
{
    if (on)
        for (CommandButton* other : otherButtons())
            other->Default(false);
    default_ = on;
    button()->setDefault(on);
}

void CommandButton::Cancel(bool on)
{
    if (on)
        for (CommandButton* other : otherButtons())
            other->Cancel(false);
    cancel_ = on;
}

bool PressDefaultOrCancel(Form& form, const QKeyEvent& key)
{
    const bool enter = IsEnterPressedAlone(key);
    const bool escape = key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier;
    if (!enter && !escape)
        return false;
    // A key held down presses the button once.
    if (key.isAutoRepeat())
        return true;
    for (Control* control : form.Controls())
        if (auto* button = dynamic_cast<CommandButton*>(control);
            button && (enter ? button->Default() : button->Cancel())) {
            button->pressedByKey();
            break;
        }
    return true;
}

// ---- CheckBox --------------------------------------------------------------------------------

CheckBox::CheckBox(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new QCheckBox)
{
    // The user's click has already changed the state when stateChanged arrives.
    QObject::connect(
        box(), &QCheckBox::stateChanged, [this] { clicked_.report(read(), [this] { fire("Click", Click); }); });
}

QCheckBox* CheckBox::box() const { return static_cast<QCheckBox*>(widget()); }
std::string CheckBox::Caption() const { return box()->text().toStdString(); }
void CheckBox::Caption(const std::string& caption) { box()->setText(QString::fromStdString(caption)); }
int CheckBox::Value() const { return read(); }

int CheckBox::read() const
{
    switch (box()->checkState()) {
    case Qt::Checked: return vbChecked;
    case Qt::PartiallyChecked: return vbGrayed;
    default: return vbUnchecked;
    }
}

void CheckBox::Value(int value)
{
    if (value < vbUnchecked || value > vbGrayed)
        Raise(vbErrInvalidProperty, Name());
    codeSet(
        box(), clicked_,
        [&] {
            if (value == vbGrayed)
                box()->setTristate(true);
            box()->setCheckState(value == vbChecked ? Qt::Checked
                    : value == vbGrayed             ? Qt::PartiallyChecked
                                                    : Qt::Unchecked);
        },
        [this] { return read(); }, [this] { fire("Click", Click); });
}

// ---- OptionButton ----------------------------------------------------------------------------

namespace {

const char* const kOptionGroupName = "mwOptionGroup";

// The options placed directly in one container form one group, whatever the containers inside
// it hold: Qt's own automatic exclusion reaches into nested frames, so that a frame's chosen
// option and one of the form's own count as one group's two.
QButtonGroup* optionGroupOf(QWidget* container)
{
    auto* group = container->findChild<QButtonGroup*>(kOptionGroupName, Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QButtonGroup(container);
        group->setObjectName(kOptionGroupName);
        group->setExclusive(true);
    }
    return group;
}

} // namespace

OptionButton::OptionButton(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new QRadioButton)
{
    radio()->setAutoExclusive(false);
    optionGroupOf(parent->containerWidget())->addButton(radio());
    QObject::connect(radio(), &QRadioButton::toggled, [this](bool on) {
        selected_.report(on, [this, on] {
            if (on)
                fire("Click", Click);
        });
    });
}

QRadioButton* OptionButton::radio() const { return static_cast<QRadioButton*>(widget()); }
std::string OptionButton::Caption() const { return radio()->text().toStdString(); }
void OptionButton::Caption(const std::string& caption) { radio()->setText(QString::fromStdString(caption)); }
bool OptionButton::Value() const { return radio()->isChecked(); }

void OptionButton::Value(bool selected)
{
    codeSet(
        radio(), selected_,
        [&] {
            // The group clears the option chosen before; it refuses to clear its chosen one,
            // which the runtime allows (no option chosen).
            QButtonGroup* group = radio()->group();
            group->setExclusive(selected);
            radio()->setChecked(selected);
            group->setExclusive(true);
        },
        [this] { return Value(); },
        [this] {
            if (Value())
                fire("Click", Click);
        });
}

} // namespace forms
