#pragma once
// The fixed tables the settings loader builds before it reads a key: tile-set names, the online
// template tile sets, the zoom-step labels of a custom WMS server, the captions of the loaded-file
// list's columns, the default colours and the built-in custom WMS servers. They never change
// after start-up; the colours and the servers serve only as defaults of keys of the settings file.
#include <array>
#include <cstdint>
#include <string>

#include "app/shell/app_records.h"

namespace mapwright {

inline constexpr int kTileSetNameCount = 39;
inline constexpr int kOnlineTileSetTotal = 18;
inline constexpr int kColorCount = 26;
inline constexpr int kBuiltInWmsCount = 6;

// Index = built-in tile-set id 0 to 38.
extern std::array<std::string, kTileSetNameCount> TileSetNames;
// Entry i stands for the online tile-set ids 2000 + 20 i to 2019 + 20 i.
extern std::array<std::string, kOnlineTileSetTotal> OnlineTileSetNames;
extern int16_t OnlineTileSetCount;
// The labels of a custom WMS server's six zoom steps.
extern std::array<std::string, 6> WmsStepNames;
// Windows colour values 0x00BBGGRR; entries 5 to 9 are the shading ramp, low to high.
extern std::array<int32_t, kColorCount> DefaultColorTable;

// The built-in custom WMS servers, the defaults of the first entries of [CustomWMS]. Entry 1 is
// read at index 8 when the file's entry 7 holds the topographic server.
const std::array<WmsServerRecord, kBuiltInWmsCount>& BuiltInWmsServers();

// Fills every table above and the captions of ListColumns 1 to 24.
void BuildSettingsTables();

} // namespace mapwright
