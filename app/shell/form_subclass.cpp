#include "app/shell/form_subclass.h"

#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/forms/form.h"

namespace mapwright {
namespace {

// The widths the window allowed before it was restricted, put back when it is removed.
struct SubclassRecord {
    forms::Form* Form = nullptr;
    QPointer<QWidget> window;
    int oldMinimumWidth = 0;
    int oldMaximumWidth = QWIDGETSIZE_MAX;
};

std::vector<SubclassRecord>& subclassTable()
{
    static std::vector<SubclassRecord> table;
    return table;
}

} // namespace

void SubclassForm(forms::Form& form)
{
    QWidget* window = form.window();
    SubclassRecord record{&form, window, 0, QWIDGETSIZE_MAX};
    if (window) {
        record.oldMinimumWidth = window->minimumWidth();
        record.oldMaximumWidth = window->maximumWidth();
        // A window manager offers no horizontal drag on a window whose width is fixed, and its
        // corners then move only the top or bottom edge.
        const int width = window->width();
        window->setMinimumWidth(width);
        window->setMaximumWidth(width);
    }
    subclassTable().push_back(record);
}

void UnsubclassForm(forms::Form& form)
{
    std::vector<SubclassRecord>& table = subclassTable();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        if (it->window != form.window() || it->Form != &form)
            continue;
        if (QWidget* window = it->window) {
            window->setMinimumWidth(it->oldMinimumWidth);
            window->setMaximumWidth(it->oldMaximumWidth);
        }
        table.erase(std::next(it).base());
        return;
    }
}

int SubclassRecordCount() { return static_cast<int>(subclassTable().size()); }

} // namespace mapwright
