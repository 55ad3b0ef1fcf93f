#pragma once
// The names of the tile sets as the windows list them, and the id each name stands for. Built-in
// sets are 0 to 38, custom WMS servers 100 + 6 x server number + step, online sets 2010 + 20 x j
// (any id from 2000 + 20 j to 2019 + 20 j counts as online set j).
// The names themselves are the shell's built-in tables.
#include <string>

#include "app/shell/builtin_tables.h"

namespace mapwright {

inline constexpr int kNoMapTileSet = 36;

// Step suffixes of the custom WMS servers, steps 0 to 5.
extern const char* const WmsStepSuffixes[6];

// An online entry whose name holds "Hide" is never listed.
bool isHiddenTileSetName(const std::string& name);
// The family ("Topo", "Aerial", ...) of a built-in id, empty when none.
std::string tileSetFamilyOf(int id);

} // namespace mapwright
