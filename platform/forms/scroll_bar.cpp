#include "platform/forms/scroll_bar.h"

#include <QScrollBar>

#include "platform/forms/errors.h"

namespace forms {

RangeControl::RangeControl(ControlParent* parent, std::string name, int index, QAbstractSlider* widget)
    : Control(parent, std::move(name), index, widget)
{
    // While the thumb is held each move is a Scroll and the value is reported once, when it is
    // let go; arrows, paging, keys and the wheel report it at once.
    QObject::connect(range(), &QAbstractSlider::valueChanged, [this] {
        if (range()->isSliderDown())
            fire("Scroll", Scroll);
        else
            reportValue();
    });
    QObject::connect(range(), &QAbstractSlider::sliderReleased, [this] { reportValue(); });
}

QAbstractSlider* RangeControl::range() const { return static_cast<QAbstractSlider*>(widget()); }
int RangeControl::Min() const { return range()->minimum(); }
int RangeControl::Max() const { return range()->maximum(); }
int RangeControl::Value() const { return range()->value(); }

void RangeControl::reportValue()
{
    changed_.report(range()->value(), [this] { fire("Change", Change); });
}

template <class Apply>
void RangeControl::setByCode(Apply&& apply)
{
    codeSet(
        range(), changed_, std::forward<Apply>(apply), [this] { return range()->value(); },
        [this] { fire("Change", Change); });
}

// A range change that moves the value counts as a change of Value.
void RangeControl::Min(int value)
{
    setByCode([&] { range()->setMinimum(value); });
}

void RangeControl::Max(int value)
{
    setByCode([&] { range()->setMaximum(value); });
}

void RangeControl::Value(int value)
{
    if (value < Min() || value > Max())
        Raise(vbErrInvalidProperty, Name());
    setByCode([&] { range()->setValue(value); });
}

void RangeControl::SmallChange(int step) { range()->setSingleStep(step); }
void RangeControl::LargeChange(int step) { range()->setPageStep(step); }

HScrollBar::HScrollBar(ControlParent* parent, std::string name, int index)
    : RangeControl(parent, std::move(name), index, new QScrollBar(Qt::Horizontal))
{
    bar()->setRange(0, 32767);
}

QScrollBar* HScrollBar::bar() const { return static_cast<QScrollBar*>(widget()); }

} // namespace forms
