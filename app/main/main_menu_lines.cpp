// The lines the menus are built from: the declared tree (main_menu_tree.h) with each tile
// server's Map-menu entry (platform/port/tile_servers.h) put in right above the entry its row
// names. Where every server entry goes is checked when the program is compiled.
#include <string_view>
#include <vector>

#include "platform/port/tile_servers.h"

#include "app/main/main_menus.h"

namespace mapwright {
namespace {

#define MW_MENU_LINE(depth, id, caption, shortcut, flags) {depth, MenuId::id, #id, caption, shortcut, flags, 0, false},
#define MW_MENU_ARRAY_LINE(depth, id, count, flags) {depth, MenuId::id, #id, "", "", flags, count, false},
#define MW_SEPARATOR_LINE(depth) {depth, MenuId{}, "", "-", "", 0, 0, true},
constexpr MenuLine kTreeLines[] = {MAPWRIGHT_MAIN_MENU_TREE(MW_MENU_LINE, MW_MENU_ARRAY_LINE, MW_SEPARATOR_LINE)};
#undef MW_MENU_LINE
#undef MW_MENU_ARRAY_LINE
#undef MW_SEPARATOR_LINE

constexpr bool isTreeEntry(std::string_view name)
{
    for (const MenuLine& line : kTreeLines)
        if (!line.separator && line.count == 0 && name == line.name)
            return true;
    return false;
}

constexpr bool hasMenuEntry(int server) { return port::kTileServerRows[server].menu.choice != port::kNoMenuEntry; }

// The server whose entry has that name; -1 when none has.
constexpr int serverWithEntry(std::string_view name)
{
    for (int n = 0; n < port::kTileServerRowCount; ++n)
        if (hasMenuEntry(n) && name == port::kTileServerRows[n].menu.name)
            return n;
    return -1;
}

// Each server entry has a name of its own and is listed above an entry the tree declares, or above
// another server's entry that in turn leads to one.
constexpr bool everyServerEntryHasItsPlace()
{
    for (int n = 0; n < port::kTileServerRowCount; ++n) {
        if (!hasMenuEntry(n))
            continue;
        const port::MapMenuEntry& entry = port::kTileServerRows[n].menu;
        if (!entry.name || !entry.caption || isTreeEntry(entry.name) || serverWithEntry(entry.name) != n)
            return false;
        const char* above = entry.above;
        for (int steps = 0; above && !isTreeEntry(above); ++steps) {
            const int next = serverWithEntry(above);
            if (next < 0 || steps == port::kTileServerRowCount)
                return false;
            above = port::kTileServerRows[next].menu.above;
        }
        if (!above)
            return false;
    }
    return true;
}
static_assert(everyServerEntryHasItsPlace(),
    "a tile server's Map-menu entry needs a name of its own and an entry to be listed above");

// The server entries listed right above the entry named `name`, each after those above it.
void addServerEntriesAbove(std::string_view name, int depth, std::vector<MenuLine>& lines)
{
    for (int n = 0; n < port::kTileServerRowCount; ++n) {
        const port::MapMenuEntry& entry = port::kTileServerRows[n].menu;
        if (!hasMenuEntry(n) || name != entry.above)
            continue;
        addServerEntriesAbove(entry.name, depth, lines);
        const unsigned flags = entry.hidden ? kMenuHidden : 0u;
        lines.push_back({depth, ServerEntryId(n), entry.name, entry.caption, "", flags, 0, false});
    }
}

std::vector<MenuLine> treeWithServerEntries()
{
    std::vector<MenuLine> lines;
    for (const MenuLine& line : kTreeLines) {
        if (!line.separator && line.count == 0)
            addServerEntriesAbove(line.name, line.depth, lines);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::span<const MenuLine> mainMenuLines()
{
    static const std::vector<MenuLine> lines = treeWithServerEntries();
    return lines;
}

} // namespace mapwright
