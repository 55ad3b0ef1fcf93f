#pragma once
// What each of the Map menu's tile-set entries brings up: the last column of the menu tree's
// TILE_SET lines (main_menu_tree.h), which name an online server by its caption in the servers'
// rows (platform/port/tile_servers.h), and the key its caption shows, which is the row's. A name no
// row has, a server key no row gives, or a caption that shows no key for a server with one, does
// not compile.
#include <cstddef>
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

// A caption as a value, so that a caption made from it at compile time has storage of its own.
template <size_t N>
struct CaptionText {
    char text[N]{};
    consteval CaptionText(const char (&caption)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = caption[i];
    }
};

// Where an entry's caption shows the key of the server it names ("[*]"); the key itself is the
// server's row's, never written in the caption.
inline constexpr char kServerKeyMark = '*';

// The key an entry's caption shows: its server's, when it names a server with a key; 0 otherwise.
consteval char ShownServerKey(const MapMenuTileSet& tileSet)
{
    return tileSet.server >= 0 ? port::kTileServerRows[tileSet.server].mapKey : 0;
}

// The caption with its server's key in place of the mark. An entry whose server has a key shows it
// once; any other shows no mark.
template <CaptionText caption, char key>
consteval CaptionText<sizeof(caption.text)> WithServerKey()
{
    CaptionText<sizeof(caption.text)> keyed = caption;
    int marks = 0;
    for (size_t i = 0; i + 2 < sizeof(caption.text); ++i)
        if (caption.text[i] == '[' && caption.text[i + 1] == kServerKeyMark && caption.text[i + 2] == ']') {
            keyed.text[i + 1] = key;
            ++marks;
        }
    if (marks != (key != 0 ? 1 : 0))
        throw std::logic_error("a tile-set caption shows its server's key by one mark, and only when it has one");
    return keyed;
}
template <CaptionText caption, char key>
inline constexpr CaptionText<sizeof(caption.text)> kKeyedCaption = WithServerKey<caption, key>();

// A tile-set line's caption as the menu shows it.
#define MW_TILE_SET_CAPTION(caption, brings)                                                                           \
    ::mapwright::kKeyedCaption<caption, ::mapwright::ShownServerKey(brings)>.text

struct MapMenuTileSetEntry {
    MenuId id;
    const char* caption;
    unsigned flags;
    MapMenuTileSet tileSet;
};

// The Map menu's tile-set entries in menu order.
inline constexpr MapMenuTileSetEntry kMapMenuTileSets[] = {
#define MW_NO_ENTRY(...)
#define MW_TILE_SET_ENTRY(id, caption, flags, brings) {MenuId::id, MW_TILE_SET_CAPTION(caption, brings), flags, brings},
    MAPWRIGHT_MAIN_MENU_TREE(MW_NO_ENTRY, MW_NO_ENTRY, MW_NO_ENTRY, MW_TILE_SET_ENTRY)
#undef MW_NO_ENTRY
#undef MW_TILE_SET_ENTRY
};

} // namespace mapwright
