#pragma once
// The tile-set ids the control knows, in their ranges: the built-in sets named by TileSetNames,
// six zoom steps of each custom WMS server, and the online sets, each owning a block of ids (the
// control's levels of it) of which one stands for the set.
#include <stdexcept>
#include <string_view>

#include "platform/port/tile_servers.h"

namespace mapwright {

inline constexpr int kLastBuiltInTileSet = 38;
inline constexpr int kNoMapTileSet = 36;
// Ids above the built-in sets up to this one are read as the last built-in set.
inline constexpr int kLastBuiltInTileSetRange = 48;

inline constexpr int kFirstWmsTileSet = 100;
inline constexpr int kWmsSteps = 6;
inline constexpr int kLastWmsTileSet = 2000;

inline constexpr int kFirstOnlineTileSet = 2000;
inline constexpr int kOnlineTileSetBlock = 20;
// Where in its block an online set's own id lies.
inline constexpr int kOnlineTileSetOwnLevel = 10;

constexpr int WmsTileSetId(int serverNumber, int step) { return kFirstWmsTileSet + kWmsSteps * serverNumber + step; }
constexpr int WmsServerNumberOf(int id) { return (id - kFirstWmsTileSet) / kWmsSteps; }
constexpr int WmsStepOf(int id) { return (id - kFirstWmsTileSet) % kWmsSteps; }

constexpr int OnlineTileSetId(int index)
{
    return kFirstOnlineTileSet + kOnlineTileSetBlock * index + kOnlineTileSetOwnLevel;
}
// The online set of the tile server with that caption (platform/port/tile_servers.h); a caption no
// server has does not compile.
consteval int OnlineTileSetIdOf(std::string_view caption)
{
    const int server = port::TileServerWithCaption(caption);
    if (server < 0)
        throw std::logic_error("no tile server has that caption");
    return OnlineTileSetId(server);
}
// The online set whose block holds the id (any id of its block).
constexpr int OnlineTileSetIndexOf(int id) { return (id - kFirstOnlineTileSet) / kOnlineTileSetBlock; }

} // namespace mapwright
