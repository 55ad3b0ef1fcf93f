// The lines the menus are built from: the declared tree (main_menu_tree.h), the Map menu's
// tile-set entries among them.
#include "app/main/main_menus.h"
#include "app/main/map_menu_tile_sets.h"

namespace mapwright {
namespace {

#define MW_MENU_LINE(depth, id, caption, shortcut, flags) {depth, MenuId::id, #id, caption, shortcut, flags, 0, false},
#define MW_MENU_ARRAY_LINE(depth, id, count, flags) {depth, MenuId::id, #id, "", "", flags, count, false},
#define MW_SEPARATOR_LINE(depth) {depth, MenuId{}, "", "-", "", 0, 0, true},
#define MW_TILE_SET_LINE(id, caption, flags, brings)                                                                   \
    {1, MenuId::id, #id, MW_TILE_SET_CAPTION(caption, brings), "", flags, 0, false},
constexpr MenuLine kTreeLines[] = {
    MAPWRIGHT_MAIN_MENU_TREE(MW_MENU_LINE, MW_MENU_ARRAY_LINE, MW_SEPARATOR_LINE, MW_TILE_SET_LINE)};
#undef MW_MENU_LINE
#undef MW_MENU_ARRAY_LINE
#undef MW_SEPARATOR_LINE
#undef MW_TILE_SET_LINE

} // namespace

std::span<const MenuLine> mainMenuLines() { return kTreeLines; }

} // namespace mapwright
