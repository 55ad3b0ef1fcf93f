#pragma once
// The letter and digit keys that the map and the main window answer for themselves, one row each
// (the main window sees every key before the map, which gets it too), and those the main window's
// menus take with Ctrl as their shortcuts. A tile server's key (tile_servers.h) takes none of them,
// or it does not compile: only where a row names the server does its key do both, and a menu's
// key is free for a server that answers it only while Ctrl is not held. The map's and the main
// window's key handling name each letter and digit they answer through TakenKey, so a key answered
// there without a row here does not compile either; the menus' shortcuts are each one row's
// (app/main/main_menu_lines.cpp).
#include <stdexcept>
#include <string_view>

namespace port {

// MainMenu: a shortcut of the main window's menus, the key pressed with Ctrl (written "Ctrl+" and
// the key in the menus' tree, app/main/main_menu_tree.h).
enum class KeyTaker : unsigned char { Map, MainWindow, MainMenu };

struct TakenKeyRow {
    // The capital letter or the digit: the key's virtual-key code.
    char key;
    KeyTaker takenBy;
    // What the key does there; for a menu's shortcut, the entry's place in the menus.
    const char* use;
    // The caption of the tile server whose key this is as well, both acting on one press.
    const char* sharedWithServer = nullptr;
};

// clang-format off
inline constexpr TakenKeyRow kTakenKeys[] = {
    {.key = 'A', .takenBy = KeyTaker::MainWindow, .use = "the land ownership blend"},
    {.key = 'B', .takenBy = KeyTaker::Map, .use = "the black and white aerial photos"},
    {.key = 'C', .takenBy = KeyTaker::Map, .use = "the colour aerial photos"},
    {.key = 'D', .takenBy = KeyTaker::MainWindow, .use = "the drawing tool"},
    {.key = 'E', .takenBy = KeyTaker::Map, .use = "the elevation set"},
    {.key = 'E', .takenBy = KeyTaker::MainWindow, .use = "the drawn track's last piece removed"},
    {.key = 'E', .takenBy = KeyTaker::MainMenu, .use = "File > Export View..."},
    {.key = 'F', .takenBy = KeyTaker::MainWindow, .use = "the graph tool"},
    {.key = 'F', .takenBy = KeyTaker::MainMenu, .use = "Goto > Find Address/City.."},
    {.key = 'G', .takenBy = KeyTaker::MainMenu, .use = "GPS > GPS Transfer"},
    {.key = 'H', .takenBy = KeyTaker::MainWindow, .use = "the pan tool"},
    {.key = 'I', .takenBy = KeyTaker::MainMenu, .use = "Window > GIS Layers"},
    {.key = 'L', .takenBy = KeyTaker::Map, .use = "the LandSat photos"},
    {.key = 'N', .takenBy = KeyTaker::Map, .use = "the Canadian topographic maps"},
    {.key = 'N', .takenBy = KeyTaker::MainMenu, .use = "File > New"},
    {.key = 'O', .takenBy = KeyTaker::Map, .use = "the combo and blend"},
    {.key = 'O', .takenBy = KeyTaker::MainMenu, .use = "File > Open"},
    {.key = 'P', .takenBy = KeyTaker::MainWindow, .use = "the point tool"},
    {.key = 'P', .takenBy = KeyTaker::MainMenu, .use = "File > Print"},
    {.key = 'R', .takenBy = KeyTaker::Map, .use = "the 3-D scene built again"},
    {.key = 'R', .takenBy = KeyTaker::MainMenu, .use = "Options > Preferences"},
    {.key = 'U', .takenBy = KeyTaker::MainMenu, .use = "Window > User Map Library"},
    {.key = 'V', .takenBy = KeyTaker::MainWindow, .use = "the drawn track's last piece reversed"},
    {.key = 'W', .takenBy = KeyTaker::MainWindow, .use = "the waypoint tool"},
    {.key = 'Z', .takenBy = KeyTaker::MainMenu, .use = "Edit > Undo"},
    {.key = '0', .takenBy = KeyTaker::Map, .use = "the image's contrast raised"},
    {.key = '1', .takenBy = KeyTaker::Map, .use = "the first custom WMS server bound to a key"},
    {.key = '2', .takenBy = KeyTaker::Map, .use = "the second custom WMS server bound to a key"},
    {.key = '3', .takenBy = KeyTaker::Map, .use = "the 2-D and 3-D views switched"},
    {.key = '9', .takenBy = KeyTaker::Map, .use = "the image's contrast lowered", .sharedWithServer = "GE Terrain"},
};
// clang-format on

// A key of the table, as the map or the main window that answers it names it: its virtual-key code.
consteval unsigned TakenKey(char key, KeyTaker takenBy)
{
    for (const TakenKeyRow& row : kTakenKeys)
        if (row.key == key && row.takenBy == takenBy)
            return static_cast<unsigned char>(key);
    throw std::logic_error("a key answered by the map or the main window has no row of the taken keys");
}

// Whether a tile server of that caption may have the key, answering it also while Ctrl is held or
// not: none of the table takes it but for that server, a menu's shortcut counting only for a
// server that answers under Ctrl.
constexpr bool KeyFreeForServer(char key, std::string_view serverCaption, bool answeredUnderCtrl)
{
    for (const TakenKeyRow& row : kTakenKeys) {
        if (row.key != key || (row.sharedWithServer && serverCaption == row.sharedWithServer))
            continue;
        if (row.takenBy != KeyTaker::MainMenu || answeredUnderCtrl)
            return false;
    }
    return true;
}

// How many rows give the key to that taker.
constexpr int RowsTaking(char key, KeyTaker takenBy)
{
    int rows = 0;
    for (const TakenKeyRow& row : kTakenKeys)
        rows += row.key == key && row.takenBy == takenBy ? 1 : 0;
    return rows;
}

constexpr bool EachKeyTakenOncePerTaker()
{
    for (const TakenKeyRow& row : kTakenKeys)
        if (RowsTaking(row.key, row.takenBy) != 1)
            return false;
    return true;
}
static_assert(EachKeyTakenOncePerTaker(), "two rows of the taken keys give one key to the same taker");

} // namespace port
