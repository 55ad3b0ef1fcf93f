// The lines the menus are built from: the declared tree (main_menu_tree.h), the Map menu's
// tile-set entries among them. Each shortcut is Ctrl with a key that one row of the taken keys
// (platform/port/taken_keys.h) gives the menus, where no tile server may answer it under Ctrl: a
// shortcut of another form or without its row, a row that no entry's shortcut uses, or a shortcut
// that two entries give, does not compile.
#include <span>
#include <string_view>

#include "platform/port/taken_keys.h"

#include "app/main/main_menus.h"
#include "app/main/map_menu_tile_sets.h"

namespace mapwright {
namespace {

constexpr std::string_view kShortcutModifier = "Ctrl+";

// The key of a shortcut ("Ctrl+G": 'G'); 0 for one of another form.
constexpr char ShortcutKey(std::string_view shortcut)
{
    const bool ctrlAndAKey = shortcut.size() == kShortcutModifier.size() + 1 && shortcut.starts_with(kShortcutModifier);
    return ctrlAndAKey ? shortcut.back() : 0;
}

constexpr int EntriesWithShortcutKey(std::span<const MenuLine> lines, char key)
{
    int entries = 0;
    for (const MenuLine& line : lines)
        entries += *line.shortcut && ShortcutKey(line.shortcut) == key ? 1 : 0;
    return entries;
}

constexpr bool ShortcutsAreTheMenusRows(std::span<const MenuLine> lines)
{
    for (const MenuLine& line : lines)
        if (*line.shortcut && port::RowsTaking(ShortcutKey(line.shortcut), port::KeyTaker::MainMenu) != 1)
            return false;
    for (const port::TakenKeyRow& row : port::kTakenKeys)
        if (row.takenBy == port::KeyTaker::MainMenu && EntriesWithShortcutKey(lines, row.key) != 1)
            return false;
    return true;
}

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
static_assert(ShortcutsAreTheMenusRows(kTreeLines),
    "a menu's shortcut is not Ctrl with a key that one row of the taken keys gives the menus, or two entries give it");

} // namespace

std::span<const MenuLine> mainMenuLines() { return kTreeLines; }

} // namespace mapwright
