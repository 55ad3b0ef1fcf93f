#include "platform/forms/scroll_bar.h"

#include <QScrollBar>

#include "platform/forms/errors.h"

namespace forms {

HScrollBar::HScrollBar(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new QScrollBar(Qt::Horizontal))
{
    bar()->setRange(0, 32767);
    QObject::connect(bar(), &QScrollBar::valueChanged,
        [this](int value) { changed_.report(value, [this] { fire("Change", Change); }); });
    // Qt announces the drag before it moves the value; the handlers see the thumb's value.
    QObject::connect(bar(), &QScrollBar::sliderMoved, [this](int position) {
        bar()->setValue(position);
        fire("Scroll", Scroll);
    });
}

QScrollBar* HScrollBar::bar() const { return static_cast<QScrollBar*>(widget()); }
int HScrollBar::Min() const { return bar()->minimum(); }
int HScrollBar::Max() const { return bar()->maximum(); }
int HScrollBar::Value() const { return bar()->value(); }

// A range change that moves the value counts as a change of Value.
void HScrollBar::Min(int value)
{
    codeSet(
        bar(), changed_, [&] { bar()->setMinimum(value); }, [this] { return bar()->value(); },
        [this] { fire("Change", Change); });
}

void HScrollBar::Max(int value)
{
    codeSet(
        bar(), changed_, [&] { bar()->setMaximum(value); }, [this] { return bar()->value(); },
        [this] { fire("Change", Change); });
}

void HScrollBar::Value(int value)
{
    if (value < Min() || value > Max())
        Raise(vbErrInvalidProperty, Name());
    codeSet(
        bar(), changed_, [&] { bar()->setValue(value); }, [this] { return bar()->value(); },
        [this] { fire("Change", Change); });
}

void HScrollBar::SmallChange(int step) { bar()->setSingleStep(step); }
void HScrollBar::LargeChange(int step) { bar()->setPageStep(step); }

} // namespace forms
