#pragma once
// The main window's menus and toolbars, built from the one declared tree (main_menu_tree.h): the
// menu bar, the pop-up menus, the mouse-tool toolbar and the view-toggle toolbar. Entries are reached by their typed id, never
// by caption or name text. Each room connects the commands it carries with wire(); a command entry
// nobody has wired stays disabled, so a window that is not part of the program yet shows as an
// entry the user cannot choose.
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/forms/common_controls.h"
#include "platform/forms/control_array.h"
#include "platform/forms/image_list.h"
#include "platform/forms/menus.h"

#include "app/main/main_menu_tree.h"

namespace mapwright {

class frmMainForm;

enum MenuFlags : unsigned {
    kMenuHidden = 1u << 0,
    kMenuChecked = 1u << 1,
    kMenuTitle = 1u << 2,
};

enum class MenuId : int {
#define MW_MENU_ID(depth, id, caption, shortcut, flags) id,
#define MW_MENU_ARRAY_ID(depth, id, count, flags) id,
#define MW_NO_MENU_ID(depth)
#define MW_TILE_SET_ID(id, caption, flags, brings) id,
    MAPWRIGHT_MAIN_MENU_TREE(MW_MENU_ID, MW_MENU_ARRAY_ID, MW_NO_MENU_ID, MW_TILE_SET_ID)
#undef MW_MENU_ID
#undef MW_MENU_ARRAY_ID
#undef MW_NO_MENU_ID
#undef MW_TILE_SET_ID
    // One past the last id.
    count
};

// One line of the tree. A separator has no id of its own (it carries the id of its menu).
struct MenuLine {
    int depth;
    MenuId id;
    const char* name;
    const char* caption;
    const char* shortcut;
    unsigned flags;
    int count; // entries of a control array; 0 for a single entry
    bool separator;
};
// The tree's lines (main_menu_lines.cpp).
std::span<const MenuLine> mainMenuLines();

struct MainMenus {
    explicit MainMenus(forms::Form* form);
    ~MainMenus();
    MainMenus(const MainMenus&) = delete;
    MainMenus& operator=(const MainMenus&) = delete;

    forms::Menu& operator[](MenuId id) const;
    // Entry `index` of a control array (mnuShade, mnuChoice).
    forms::Menu& operator()(MenuId id, int index) const;
    forms::ControlArray<forms::Menu>& array(MenuId id) const;

    // Connects an entry's command and enables it (a title entry stays disabled). An entry is
    // connected once: a second connection is a fault of the program and throws std::logic_error
    // naming the entry.
    void wire(MenuId id, std::function<void()> click);
    // Connects the command of every entry of a control array, which receives the entry's index.
    void wire(MenuId id, std::function<void(int index)> click);

    // The mouse tools' pictures (normal and under the pointer) and the view toggles' pictures,
    // by button key (the program's resources).
    forms::ImageList toolPictures;
    forms::ImageList toolHotPictures;
    forms::ImageList toolbarPictures;

    // The mouse tools, one pressed at a time: "pan", "zoom", "rect", "point", "graph", "markwp",
    // "draw", "cuttrack", "reload", "merge", "info".
    forms::Toolbar Toolbar1;

    // Buttons 1 to 10: "ToggleTrack", "ToggleWaypoints", "ToggleTrackNames", "ToggleMap",
    // "TogglePhotos", "ToggleShading", "ToggleRelief", "ToggleDownloading", "ToggleArrows",
    // "Toggle3d".
    forms::Toolbar ToolbarSelectShow;

private:
    struct Built;
    int lineOf(MenuId id) const;
    void markWired(MenuId id);
    void build(forms::Form* form);
    void addMouseToolButtons();
    void addViewToggleButtons();

    std::vector<Built> lines_;
    std::vector<int> lineOfId_;
    std::vector<bool> wired_;
};

// The toolbar's buttons by index.
enum ToggleButton : int {
    kToggleTrack = 1,
    kToggleWaypoints,
    kToggleTrackNames,
    kToggleMap,
    kTogglePhotos,
    kToggleShading,
    kToggleRelief,
    kToggleDownloading,
    kToggleArrows,
    kToggle3d,
};

// Ticks shading entry `index` (0 "Shading OFF", 1 to 7 the quantities) and unticks the others.
void setShadeCheck(MainMenus& menus, int index);

} // namespace mapwright
