#pragma once
// HScrollBar: Value between Min and Max; Change on every change of Value (by code, arrows,
// paging or dragging), Scroll while the thumb is dragged (event_rule.h).
#include "platform/forms/control.h"
#include "platform/forms/event_rule.h"

class QScrollBar;

namespace forms {

class HScrollBar : public Control {
public:
    HScrollBar(ControlParent* parent, std::string name, int index = -1);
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

private:
    QScrollBar* bar() const;
    ValueEvent<int> changed_{0};
};

} // namespace forms
