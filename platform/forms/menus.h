#pragma once
// Menus: a tree of entries under the form's menu bar. Captions mark their accelerator with
// "&" ("&&" shows one ampersand) and "-" makes a separator. Checked, Visible and Enabled are
// the entry's own settings; Click never changes Checked by itself. A top-level menu that is
// hidden never shows in the bar but can be shown at the mouse with Form::PopupMenu, and made
// visible later. A menu with entries raises Click when the user opens it (a title in the bar, or
// a submenu), before its entries show. Menu control arrays are ControlArray<Menu>.
//     Menu mnuFile{this, "mnuFile", "&File"};
//     Menu mnuOpen{&mnuFile, "mnuOpen", "&Open..."};
//     mnuOpen.Shortcut("Ctrl+O");
//     mnuOpen.Click = [this] { mnuOpen_Click(); };
#include <QPoint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace forms {

class Form;

class Menu {
public:
    Menu(Form* form, std::string name, std::string caption);
    Menu(Menu* parent, std::string name, std::string caption);
    // Members of control arrays (caption set afterwards).
    Menu(Form* form, std::string name, int index);
    Menu(Menu* parent, std::string name, int index);
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& Name() const { return name_; }
    int Index() const { return index_; }
    std::string Caption() const { return caption_; }
    void Caption(const std::string& caption);
    bool Checked() const { return checked_; }
    void Checked(bool checked);
    // An entry of a group one of which is ticked shows its check box while it is not ticked too;
    // any other entry gains one when it is first ticked.
    void Checkable(bool checkable);
    bool Visible() const { return visible_; }
    void Visible(bool visible);
    bool Enabled() const { return enabled_; }
    void Enabled(bool enabled);
    // "Ctrl+R" and the like; empty removes it.
    void Shortcut(const std::string& keys);
    const std::vector<Menu*>& Children() const { return children_; }
    Form& Parent() const { return form_; }

    std::function<void()> Click;

    // Shows the entries under this menu at a screen position; returns when closed.
    void popupAt(const QPoint& position);
    QAction* action() const { return action_; }
    QMenu* submenu();

private:
    Menu(Form& form, Menu* parent, std::string name, std::string caption, int index);
    void onTriggered();

    Form& form_;
    Menu* parent_;
    std::string name_;
    int index_;
    std::string caption_;
    QAction* action_;
    QMenu* submenu_ = nullptr;
    std::vector<Menu*> children_;
    bool checked_ = false;
    bool visible_ = true;
    bool enabled_ = true;
    // Set while the program shows the menu with popupAt.
    bool poppedUpByCode_ = false;
};

} // namespace forms
