#pragma once
// The names of the tile sets as the windows list them, and the id each name stands for. Built-in
// sets are 0 to 38, custom WMS servers 100 + 6 x server number + step, online sets 2010 + 20 x j
// (any id from 2000 + 20 j to 2019 + 20 j counts as online set j).
#include <string>

namespace mapwright {

inline constexpr int kTileSetNameCount = 39;
inline constexpr int kOnlineTileSetCount = 18;
inline constexpr int kNoMapTileSet = 36;

extern const char* const TileSetNames[kTileSetNameCount];
extern const char* const OnlineTileSetNames[kOnlineTileSetCount];
extern const int OnlineTileSetCount;
// Step suffixes of the custom WMS servers, steps 0 to 5.
extern const char* const WmsStepSuffixes[6];

// An online entry whose name holds "Hide" is never listed.
bool isHiddenTileSetName(const std::string& name);
// The family ("Topo", "Aerial", ...) of a built-in id, empty when none.
std::string tileSetFamilyOf(int id);

} // namespace mapwright
