#pragma once
// The fixed tables the settings loader builds before it reads a key: tile-set names, the online
// template tile sets, the zoom-step labels of a custom WMS server, the captions of the loaded-file
// list's columns, the default colours and the built-in custom WMS servers. They never change
// after start-up; the colours and the servers serve only as defaults of keys of the settings file.
#include <array>
#include <cstdint>
#include <string>

#include "platform/port/tile_servers.h"

#include "app/shell/app_records.h"

namespace mapwright {

inline constexpr int kTileSetNameCount = 39;
// The online sets are the tile servers' (platform/port/tile_servers.h), up to the last the program names.
inline constexpr int kOnlineTileSetTotal = port::CaptionedTileServerCount();
inline constexpr int kColorCount = 26;
inline constexpr int kBuiltInWmsCount = 6;

// Index = built-in tile-set id 0 to 38.
extern std::array<std::string, kTileSetNameCount> TileSetNames;
// Entry i stands for the online tile-set ids 2000 + 20 i to 2019 + 20 i; empty for a server the
// program names in no list.
extern std::array<std::string, kOnlineTileSetTotal> OnlineTileSetNames;
extern int16_t OnlineTileSetCount;
// The online set of the entry of a list of every named online set, in order (the Options dialog's
// list of sets to download again); -1 past the last.
int NamedOnlineTileSet(int entry);
// The labels of a custom WMS server's six zoom steps.
extern std::array<std::string, 6> WmsStepNames;
// Windows colour values 0x00BBGGRR; entries 5 to 9 are the shading ramp, low to high.
extern std::array<int32_t, kColorCount> DefaultColorTable;

// The built-in custom WMS servers, the defaults of the first entries of [CustomWMS]. Entry 1 is
// read at index 8 when the file's entry 7 holds the topographic server.
const std::array<WmsServerRecord, kBuiltInWmsCount>& BuiltInWmsServers();

// The tile-set code the control shifts for an entry of the map offset list. The entries name the
// sets whose ids they are, except "Combo 1M" to "Combo 64M" (entries 22 to 25), which name the
// combination sets 32 to 35: a user who picks "Combo 4M" means the map of that name, not the
// Canadian set that happens to have the entry's number as its id. The stored setting stays the
// entry's number.
int32_t NudgeTileSetCode(int32_t entry);

// Fills every table above and the captions of ListColumns 1 to 24.
void BuildSettingsTables();

} // namespace mapwright
