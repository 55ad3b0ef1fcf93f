#pragma once
// Controls with a value between Min and Max over Qt's sliders, the HScrollBar here and the Slider
// (common_controls.h): Scroll at each step while the user drags the thumb, Change after every
// other change of Value (code, arrows, paging, keys, the wheel) and once when the thumb is let go
// at another value (event_rule.h).
#include "platform/forms/control.h"
#include "platform/forms/event_rule.h"

class QAbstractSlider;
class QScrollBar;

namespace forms {

class RangeControl : public Control {
public:
    int Min() const;
    void Min(int value);
    int Max() const;
    void Max(int value);
    int Value() const;
    // Min to Max, else error 380.
    void Value(int value);
    void SmallChange(int step);
    void LargeChange(int step);

    std::function<void()> Change;
    std::function<void()> Scroll;

protected:
    RangeControl(ControlParent* parent, std::string name, int index, QAbstractSlider* widget);
    QAbstractSlider* range() const;
    // The value now shown: Change runs when it differs from the one last reported.
    void reportValue();
    ValueEvent<int> changed_{0};

private:
    template <class Apply>
    void setByCode(Apply&& apply);
};

class HScrollBar : public RangeControl {
public:
    HScrollBar(ControlParent* parent, std::string name, int index = -1);

private:
    QScrollBar* bar() const;
};

} // namespace forms
