/*
 * Backs each entry with a QAction and, once entries are needed under it, a QMenu hung on that
 * action. Construction links an entry into its parent's submenu or the form's menu bar, and
 * destruction unlinks it. Caption, Checked, Visible and Enabled are stored here as well as pushed
 * to the action, so reading them never asks Qt. A triggered action and an opening submenu both end
 * in onTriggered, which raises Click through the form.
 */
#include "platform/forms/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "platform/forms/form.h"

namespace forms {

Menu::Menu(Form* form, std::string name, std::string caption)
    : Menu(*form, nullptr, std::move(name), std::move(caption), -1)
{
}
Menu::Menu(Menu* parent, std::string name, std::string caption)
    : Menu(parent->form_, parent, std::move(name), std::move(caption), -1)
{
}
Menu::Menu(Form* form, std::string name, int index) : Menu(*form, nullptr, std::move(name), {}, index) { }
Menu::Menu(Menu* parent, std::string name, int index) : Menu(parent->form_, parent, std::move(name), {}, index) { }

Menu::Menu(Form& form, Menu* parent, std::string name, std::string caption, int index)
    : form_(form), parent_(parent), name_(std::move(name)), index_(index), action_(new QAction(form.window()))
{
    QObject::connect(action_, &QAction::triggered, [this] { onTriggered(); });
    Caption(caption);
    if (parent_) {
        parent_->submenu()->addAction(action_);
        parent_->children_.push_back(this);
    } else {
        form_.menuBar()->addAction(action_);
        form_.topMenus_.push_back(this);
        form_.updateMenuBarVisibility();
    }
}

Menu::~Menu()
{
    // Unlinking reaches into the parent or the form, so an entry must be destroyed before either.
    // Members declared after their parent are, since C++ destroys them in reverse order.
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    } else {
        auto& tops = form_.topMenus_;
        tops.erase(std::remove(tops.begin(), tops.end(), this), tops.end());
    }
    delete action_;
    delete submenu_;
}

QMenu* Menu::submenu()
{
    if (!submenu_) {
        submenu_ = new QMenu(form_.window());
        action_->setMenu(submenu_);
        // A title opened by the user is clicked, so that its handler can set its entries before
        // they show; a menu the program pops up itself is not.
        QObject::connect(submenu_, &QMenu::aboutToShow, [this] {
            if (!poppedUpByCode_)
                onTriggered();
        });
    }
    return submenu_;
}

void Menu::onTriggered()
{
    // Qt toggles a checkable action itself; only code changes Checked.
    action_->setChecked(checked_);
    if (Click)
        form_.raise((name_ + "_Click").c_str(), Click);
}

void Menu::Caption(const std::string& caption)
{
    caption_ = caption;
    bool separator = caption == "-";
    action_->setSeparator(separator);
    // Some styles draw a separator's text beside its line; a separator shows the line alone.
    action_->setText(separator ? QString() : QString::fromStdString(caption));
    if (submenu_)
        submenu_->setTitle(action_->text());
}

void Menu::Checked(bool checked)
{
    checked_ = checked;
    // Comes before the tick, which an action that isn't checkable can't show. Unticking keeps the
    // box: after Checked(true), Checked(false) leaves the action checkable.
    action_->setCheckable(checked || action_->isCheckable());
    action_->setChecked(checked);
}

void Menu::Checkable(bool checkable) { action_->setCheckable(checkable || checked_); }

void Menu::Visible(bool visible)
{
    visible_ = visible;
    action_->setVisible(visible);
    if (!parent_)
        form_.updateMenuBarVisibility();
}

void Menu::Enabled(bool enabled)
{
    enabled_ = enabled;
    action_->setEnabled(enabled);
}

void Menu::Shortcut(const std::string& keys)
{
    action_->setShortcut(QKeySequence(QString::fromStdString(keys)));
    action_->setShortcutContext(Qt::WindowShortcut);
    // Held by the window too, the action answers its keys without depending on the menu that lists
    // it.
    form_.window()->addAction(action_);
}

void Menu::popupAt(const QPoint& position)
{
    // Stays set until exec returns. It belongs to this menu alone, so submenus opened meanwhile
    // still raise their Click.
    poppedUpByCode_ = true;
    submenu()->exec(position);
    poppedUpByCode_ = false;
}

} // namespace forms
