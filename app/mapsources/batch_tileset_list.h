#pragma once
// The batch download's check list of what to fetch: the shared tile-set check list
// (app/files/tile_set_check_list.h) with its WMS and elevation rows, ticked from and read back into
// BatchTileSets, BatchTileSets2, BatchElevation and each server's Download mask. Only the sets the list shows are fetched: the
// bits of sets without a row are cleared.
namespace forms {
class ListView;
}

namespace mapwright {

void FillBatchTilesetList(forms::ListView& list);
// BatchWMS is not one of the list's rows and reads back as 0.
void ReadBatchTilesetList(forms::ListView& list);

} // namespace mapwright
