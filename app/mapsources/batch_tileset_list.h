#pragma once
// The batch download's check list of what to fetch: one row per built-in tile set it offers, six
// rows per custom WMS server (one per zoom step) and a last row for the elevation data. The ticks
// come from and go back to BatchTileSets, BatchTileSets2, BatchElevation and each server's
// Download mask; the rows' order is fixed, so a list is read back only as it was filled.
namespace forms {
class ListView;
}

namespace mapwright {

void FillBatchTilesetList(forms::ListView& list);
// BatchWMS is not one of the list's rows and reads back as 0.
void ReadBatchTilesetList(const forms::ListView& list);

} // namespace mapwright
