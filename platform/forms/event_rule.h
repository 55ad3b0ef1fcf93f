#pragma once
// THE EVENT RULE of the runtime, which the windows depend on:
//  - a value set by code fires the control's Click or Change handler synchronously, before the
//    setter returns, and only when the value really changes;
//  - a value changed by the user fires the same handler once, after the value has changed: a
//    click on a two-state button (CheckBox, OptionButton) has already flipped its Value when
//    the handler runs.
// Every value-carrying control keeps one ValueEvent per fired event and reports the widget's
// value to it after every change, whether the change came from code (through codeSet, with the
// widget's own signals blocked) or from the user (from the widget's change signal).
//
// Exceptions the common controls need:
//  - CommandButton: Click has no value; `Value(true)` in code always fires it.
//  - OptionButton: Click fires only when the button becomes selected; being deselected by a
//    sibling, or by `Value(false)`, fires nothing.
//  - ComboBox and ListBox: Click follows ListIndex and fires only for a change to an item
//    (index >= 0); AddItem, RemoveItem and Clear move ListIndex silently. An editable combo's
//    Change follows typing and code-set Text, never a choice from the list.
//  - HScrollBar and Slider: Scroll fires while the thumb is dragged, Change for every other
//    change of Value and once when a dragged thumb is let go at another value.
#include <QObject>
#include <QSignalBlocker>
#include <functional>
#include <utility>

namespace forms {

template <class T>
class ValueEvent {
public:
    explicit ValueEvent(T initial = T{}) : reported_(std::move(initial)) { }

    // The widget now holds `now`: fires when it differs from the value last reported. Answers
    // whether it fired.
    template <class Fire>
    bool report(const T& now, Fire&& fire)
    {
        if (now == reported_)
            return false;
        reported_ = now;
        fire();
        return true;
    }
    // Takes `now` as reported without firing.
    void resync(const T& now) { reported_ = now; }
    const T& reported() const { return reported_; }

private:
    T reported_;
};

// Sets a widget's value from code: the widget's change signals are blocked while `apply` runs,
// then the value `read` answers is reported, which fires synchronously on a real change.
template <class T, class Apply, class Read, class Fire>
bool codeSet(QObject* widget, ValueEvent<T>& event, Apply&& apply, Read&& read, Fire&& fire)
{
    {
        QSignalBlocker blocker(widget);
        apply();
    }
    return event.report(read(), std::forward<Fire>(fire));
}

} // namespace forms
