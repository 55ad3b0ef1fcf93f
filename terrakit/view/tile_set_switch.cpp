/*
 * Changes view.TileSet under sceneLock, has selectTileLevel choose the level for it, then tells
 * the host and redraws. The three entry points return at once while a 3-D model is built. In the
 * 3-D view the redraw is a new draped texture or, where geographicTiles has changed, a rebuilt
 * scene, so the earlier layout flag is read before the set is switched. Elsewhere changeTileSet
 * and toggleAerialKind end in Paint, which selectTileSet leaves out.
 */
#include "terrakit/view/tile_set_switch.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

constexpr int kFirstBlackAndWhiteAerial = 8, kLastBlackAndWhiteAerial = 11;
constexpr int kFirstUrbanAerial = 12, kLastUrbanAerial = 16;

bool building3d() { return currentViewMode() == ViewMode::Building3d; }
bool in3dView() { return currentViewMode() == ViewMode::View3d; }

void reportTileSet() { raise(EventId::updateTileSet, static_cast<int32_t>(view.TileSet)); }

// The draped texture can be redrawn in place unless the tiles changed their layout.
void refresh3dScene(uint8_t geographicBefore)
{
    if (view.geographicTiles == geographicBefore)
        regenerateTexture();
    else
        rebuild3dScene();
}

} // namespace

int selectTileSet(int16_t id)
{
    if (building3d() || id == view.TileSet || !isTileSetId(id))
        return 0;
    {
        EngineGuard lock(sceneLock);
        const uint8_t geographicBefore = view.geographicTiles;
        if (id == kNoMapTileSet) {
            view.TileSet = kNoMapTileSet;
            if (in3dView()) {
                selectTileLevel(false);
                regenerateTexture();
            }
        } else {
            // The native scale is taken only in the 2-D view when leaving a real set; coming from
            // the no-map set keeps the zoom. Metres and degrees are both set, so either layout
            // finds its scale.
            if (view.TileSet != kNoMapTileSet && !in3dView()) {
                const TileSetInfo& row = tileSetCatalog[static_cast<size_t>(id)];
                view.UTMzoom = row.metresPerPixel;
                view.zoomDegPerPixel = row.pixelDegrees;
            }
            view.TileSet = id;
            if (in3dView()) {
                selectTileLevel(false);
                refresh3dScene(geographicBefore);
            }
        }
        selectTileLevel(false);
    }
    reportTileSet();
    return 0;
}

void changeTileSet(int32_t id)
{
    if (building3d() || !isTileSetId(id))
        return;
    const uint8_t geographicBefore = view.geographicTiles;
    {
        EngineGuard lock(sceneLock);
        view.TileSet = static_cast<int16_t>(id);
        selectTileLevel(false);
    }
    // The no-map set raises no event here and is only redrawn.
    if (id != kNoMapTileSet) {
        reportTileSet();
        if (in3dView()) {
            refresh3dScene(geographicBefore);
            return;
        }
    } else if (in3dView()) {
        regenerateTexture();
        return;
    }
    Paint(1);
}

void toggleAerialKind()
{
    if (building3d())
        return;
    {
        EngineGuard lock(sceneLock);
        const int id = view.TileSet;
        // Each kind enters the other at its first id, so 10 becomes 12 and then 8, not 10 again.
        // Other ids stay, but the event and the redraw still follow.
        if (id >= kFirstBlackAndWhiteAerial && id <= kLastBlackAndWhiteAerial)
            view.TileSet = kFirstUrbanAerial;
        else if (id >= kFirstUrbanAerial && id <= kLastUrbanAerial && !view.useUrban)
            view.TileSet = kFirstBlackAndWhiteAerial;
        selectTileLevel(false);
    }
    reportTileSet();
    if (in3dView())
        regenerateTexture();
    else
        Paint(1);
}

} // namespace terrakit
