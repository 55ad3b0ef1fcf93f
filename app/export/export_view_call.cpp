#include "app/export/export_view_call.h"

#include "app/shell/control_call.h"

namespace mapwright {
namespace {

// The tile-level argument that asks for the count of a tiled export's maps.
constexpr int16_t kCountMapsOnly = -99;
// The size that cancels the export under way.
constexpr int32_t kCancelSize = -1;

double sendExport(const ViewExport& view, int16_t tiles)
{
    return CallControl("exportView",
        {TextArg(view.file), I4Arg(view.width), I4Arg(view.height), I4Arg(view.worldFile ? 1 : 0),
            I4Arg(view.profile ? 1 : 0), I2Arg(tiles), I4Arg(view.logo ? 1 : 0), I4Arg(view.drawOrder),
            I4Arg(view.tiledSet), I4Arg(view.scaledToSize ? 1 : 0)});
}

} // namespace

double ExportView(const ViewExport& view) { return sendExport(view, static_cast<int16_t>(view.tiles)); }

int32_t CountTiledExportMaps(int32_t tileSet)
{
    return static_cast<int32_t>(
        sendExport({.tiles = ExportTileLevel::ShrinkLowerLevels, .tiledSet = tileSet}, kCountMapsOnly));
}

void CancelViewExport() { ExportView({.width = kCancelSize, .height = kCancelSize}); }

} // namespace mapwright
