#pragma once
// The check list of tile sets that the Options dialog and the batch-download window share: one
// row per built-in set from the first one offered to 31 (all of them when the deprecated sets are
// offered, from 17 otherwise), then, with WMS rows, six per custom WMS server (one per zoom step,
// ticked from the server's Download bits) and "Elevation (ALL)". A list filled by
// FillTilesetList is read by ReadTilesetList with the same UseMSRMaps and the same includeWms.
#include <cstdint>

#include "platform/forms/forms.h"

#include "app/files/tile_set_ids.h"

namespace mapwright {

// Sets 0 to 25 are bits of the first mask; sets 26 to 31 bits 0 to 5 of the second.
inline constexpr int kFirstMaskSetCount = 26;
inline constexpr int kLastListedTileSet = 31;

// The first built-in set the list shows.
int FirstListedTileSet();

// Adds the rows to the (empty) list and ticks them.
void FillTilesetList(forms::ListView& list, int32_t mask1, int32_t mask2, bool elevation, bool includeWms);

// Takes the ticks back into the masks, each server's Download and the elevation flag (these two
// only with WMS rows). Only the bits that have a row change: bits of sets the list does not show
// keep their value, and so does the Download of a server added since the list was filled (a
// server's rows are found by its internal number). wmsMask is cleared.
void ReadTilesetList(
    forms::ListView& list, int32_t& mask1, int32_t& mask2, int32_t& wmsMask, bool& elevation, bool includeWms);

} // namespace mapwright
