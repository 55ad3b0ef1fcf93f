#pragma once
// What each of the Map menu's tile-set entries brings up: the last column of the menu tree's
// TILE_SET lines (main_menu_tree.h), which name an online server by its caption in the servers'
// rows (platform/port/tile_servers.h). A name no row has, or a server key no row gives, does not
// compile.
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "platform/port/tile_servers.h"

#include "app/main/main_menus.h"

namespace mapwright {

enum class MapMenuBrings : uint8_t {
    MapKey,          // hands the map a key, as if the user pressed it on the map
    ServerKey,       // hands the map the server's key (its row's)
    ServerSet,       // names the server's set to the map, which shows it at the set's own scale
    ServerListed,    // picks the server's caption in the window's tile-set list, which offers the active sets only
    BlendOverServer, // blends the server's set over the map shown
    BuiltInSet,      // names a built-in set to the map, which keeps its zoom
};

// Whether the map forgets the keys it holds down (a Ctrl) before a key the entry hands it.
enum class HeldKeys : bool { Kept, Forgotten };

struct MapMenuTileSet {
    MapMenuBrings brings;
    // MapKey: the key as the key-sending object takes it ("n").
    const char* key = nullptr;
    // The server's row, for the entries that name one.
    int server = -1;
    // BuiltInSet: the set.
    int16_t tileSet = 0;
    HeldKeys heldKeys = HeldKeys::Kept;
};

// The deprecated topographic family, named to the map directly: its key would reach the main
// window too, which takes "d" for the drawing tool.
inline constexpr int16_t kOldTopoTileSet = 0;

consteval int ServerCaptioned(std::string_view caption)
{
    const int server = port::TileServerWithCaption(caption);
    if (server < 0)
        throw std::logic_error("no tile server has that caption");
    return server;
}

consteval MapMenuTileSet MapKey(const char* key, HeldKeys held = HeldKeys::Kept)
{
    return {.brings = MapMenuBrings::MapKey, .key = key, .heldKeys = held};
}

consteval MapMenuTileSet ServerKey(std::string_view caption, HeldKeys held = HeldKeys::Kept)
{
    const int server = ServerCaptioned(caption);
    if (port::kTileServerRows[server].mapKey == 0)
        throw std::logic_error("the tile server has no key on the map");
    return {.brings = MapMenuBrings::ServerKey, .server = server, .heldKeys = held};
}

consteval MapMenuTileSet ServerSet(std::string_view caption)
{
    return {.brings = MapMenuBrings::ServerSet, .server = ServerCaptioned(caption)};
}

consteval MapMenuTileSet ServerListed(std::string_view caption)
{
    return {.brings = MapMenuBrings::ServerListed, .server = ServerCaptioned(caption)};
}

consteval MapMenuTileSet BlendOverServer(std::string_view caption)
{
    return {.brings = MapMenuBrings::BlendOverServer, .server = ServerCaptioned(caption)};
}

consteval MapMenuTileSet BuiltInSet(int16_t tileSet)
{
    return {.brings = MapMenuBrings::BuiltInSet, .tileSet = tileSet};
}

struct MapMenuTileSetEntry {
    MenuId id;
    const char* caption;
    unsigned flags;
    MapMenuTileSet tileSet;
};

// The Map menu's tile-set entries in menu order.
inline constexpr MapMenuTileSetEntry kMapMenuTileSets[] = {
#define MW_NO_ENTRY(...)
#define MW_TILE_SET_ENTRY(id, caption, flags, brings) {MenuId::id, caption, flags, brings},
    MAPWRIGHT_MAIN_MENU_TREE(MW_NO_ENTRY, MW_NO_ENTRY, MW_NO_ENTRY, MW_TILE_SET_ENTRY)
#undef MW_NO_ENTRY
#undef MW_TILE_SET_ENTRY
};

} // namespace mapwright
