#include "app/mapsources/batch_tileset_list.h"

#include "platform/forms/list_view.h"

#include "app/files/tile_set_check_list.h"
#include "app/shell/settings_vars.h"

namespace mapwright {

// The batch download's list is the shared tile-set list with its WMS and elevation rows, bound to
// the batch settings.
constexpr bool kWithWmsRows = true;

void FillBatchTilesetList(forms::ListView& list)
{
    list.ListItems.Clear();
    FillTilesetList(list, BatchTileSets, BatchTileSets2, BatchElevation, kWithWmsRows);
}

// A batch fetches only what its list shows: sets without a row (the retired ones, unless offered)
// are cleared, not kept as the shared list keeps them.
void ReadBatchTilesetList(forms::ListView& list)
{
    BatchTileSets = 0;
    BatchTileSets2 = 0;
    bool elevation = BatchElevation;
    ReadTilesetList(list, BatchTileSets, BatchTileSets2, BatchWMS, elevation, kWithWmsRows);
    BatchElevation = elevation;
}

} // namespace mapwright
