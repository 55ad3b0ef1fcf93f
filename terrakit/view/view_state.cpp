/*
 * Holds the shared view and its grid, and keeps the current tile set suited to the zoom. Level
 * selection refreshes zoomRatio, walks to finer and then coarser neighbours until the native pixel
 * size fits the screen's, and falls back to the first active set when the walk ends on an inactive
 * one; after that it updates the credit and tells the host. The steps change view.TileSet and
 * zoomRatio in place and take no lock themselves, so the caller must hold sceneLock where a frame
 * may be drawing.
 */
#include "terrakit/view/view_state.h"

#include <cmath>

#include "terrakit/core/events.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/master.h"

namespace terrakit {

ViewState view;
ViewGrid viewGrid;

ViewMode currentViewMode() { return view.viewMode; }

void resetViewState()
{
    view = ViewState{};
    viewGrid = ViewGrid{};
}

// Each value is judged alone, so one that is refused does not stop the others. NaN fails the
// comparisons too; only an infinite zoomAmount needs the extra test.
void setZoomSettings(double zoomLimit, double zoomAmount, int32_t numZoomSteps)
{
    if (zoomLimit >= 0 && zoomLimit <= 1)
        view.zoomLimit = zoomLimit;
    if (zoomAmount > 0 && std::isfinite(zoomAmount))
        view.zoomAmount = zoomAmount;
    if (numZoomSteps >= 1 && numZoomSteps <= 99)
        view.numZoomSteps = numZoomSteps;
}

// Latitude is cut off, longitude wrapped: 190 becomes -170. At most one turn is added or taken, so
// the longitude must come in between -540 and 540.
void clampLatLon(double& lat, double& lon)
{
    if (lat > 90)
        lat = 90;
    if (lat < -89.5)
        lat = -89.5;
    if (lon < -180)
        lon += 360;
    if (lon > 180)
        lon -= 360;
}

namespace {

// The index is not checked, so id must be a row of the catalogue.
TileSetInfo& rowOf(int id) { return tileSetCatalog[static_cast<size_t>(id)]; }

// Native pixel size of a level over the view's pixel size, in the current set's unit.
double magnification(int id)
{
    const TileSetInfo& info = rowOf(id);
    if (isGeographicTileSet(view.TileSet))
        return info.pixelDegrees / view.zoomDegPerPixel;
    return info.metresPerPixel / view.UTMzoom;
}

void applyCredit()
{
    // Cleared first so that the previous set's credit does not linger. The text and link keep
    // their old values when there is no credit, so showAttribution has to be tested before they
    // are used.
    view.templateTiles = 0;
    view.showAttribution = 0;
    if (!isTemplateTileSet(view.TileSet))
        return;
    view.templateTiles = 1;
    ServerCredit credit = serverCredit(templateServerOf(view.TileSet));
    if (credit.show) {
        view.showAttribution = 1;
        view.attributionText = credit.text;
        view.attributionLink = credit.link;
    }
}

void fireTileSet(bool fireEvent)
{
    if (fireEvent && !exporting())
        raise(EventId::updateTileSet, static_cast<int32_t>(view.TileSet));
}

// Starts only when the current level is enlarged or inactive, and takes a finer one as long as it
// would be drawn above zoomLimit. With limit 0.5 at 3 metres per pixel, a 4-metre level (1.33)
// gives way to a 2-metre one (0.67), and a 1-metre one (0.33) ends the walk.
void stepToFinerLevels()
{
    int finer = nextFinerLevel();
    if (finer < 0 || !(magnification(view.TileSet) > 1 || !currentTileSetRow().active))
        return;
    do {
        if (magnification(finer) > view.zoomLimit || !currentTileSetRow().active) {
            view.TileSet = static_cast<int16_t>(finer);
            finer = nextFinerLevel();
        } else {
            break;
        }
    } while (finer >= 0);
    view.zoomRatio = magnification(view.TileSet);
}

// Moves on while the current level is shrunk to zoomLimit or below, or the coarser one would still
// be shrunk. With limit 0.5 at 5 metres per pixel, a 2-metre level (0.4) gives way to a 4-metre
// one (0.8); an 8-metre one (1.6) is refused.
void stepToCoarserLevels()
{
    int coarser = nextCoarserLevel();
    if (coarser < 0 || !(magnification(view.TileSet) < 1 || !currentTileSetRow().active))
        return;
    do {
        if (magnification(view.TileSet) <= view.zoomLimit || magnification(coarser) < 1 ||
            !currentTileSetRow().active) {
            view.TileSet = static_cast<int16_t>(coarser);
            view.zoomRatio = magnification(coarser);
            coarser = nextCoarserLevel();
        } else {
            break;
        }
    } while (coarser >= 0);
}

// Stops selectTileLevel from starting a second fallback inside the first, which would recurse
// without end if no set were active.
bool fallingBackToActiveSet = false;

void fallBackToFirstActiveSet()
{
    for (int id = 0; id <= kNoMapTileSet; ++id) {
        if (rowOf(id).active) {
            view.TileSet = static_cast<int16_t>(id);
            break;
        }
    }
    fallingBackToActiveSet = true;
    // Asks for the event even when the outer caller did not.
    selectTileLevel(true);
    fallingBackToActiveSet = false;
}

} // namespace

TileSetInfo& currentTileSetRow() { return rowOf(isTileSetId(view.TileSet) ? view.TileSet : kNoMapTileSet); }

void updateZoomRatio()
{
    view.zoomDegPerPixel = view.UTMzoom * 6.0 / kMetresPerSixDegrees;
    // The no-map row takes its pixel size from the view, so its ratio comes out as 1.
    if (view.TileSet == kNoMapTileSet) {
        rowOf(kNoMapTileSet).metresPerPixel = view.UTMzoom;
        rowOf(kNoMapTileSet).pixelDegrees = view.zoomDegPerPixel;
    }
    const TileSetInfo& info = currentTileSetRow();
    if (isGeographicTileSet(view.TileSet)) {
        view.geographicTiles = 1;
        view.zoomRatio = info.pixelDegrees / view.zoomDegPerPixel;
    } else {
        view.geographicTiles = 0;
        view.zoomRatio = info.metresPerPixel / view.UTMzoom;
    }
    view.templateTiles = view.TileSet >= kFirstTemplateTileSet;
}

// Finer levels have lower ids. The walk skips inactive rows but stops at one marked finest, so it
// does not run on into the next group of sets; -1 means that no finer active level exists.
int nextFinerLevel()
{
    if (!isTileSetId(view.TileSet) || currentTileSetRow().finest)
        return -1;
    int id = view.TileSet - 1;
    while (id > 0 && !rowOf(id).active && !rowOf(id).finest)
        --id;
    return id >= 0 && rowOf(id).active ? id : -1;
}

// The same walk toward higher ids, ended by the row marked coarsest: from set 3, with 4 inactive
// and not coarsest, it reaches 5 if that is active.
int nextCoarserLevel()
{
    if (!isTileSetId(view.TileSet) || currentTileSetRow().coarsest)
        return -1;
    int id = view.TileSet + 1;
    while (id < kTileSetRows - 1 && !rowOf(id).active && !rowOf(id).coarsest)
        ++id;
    return id < kTileSetRows && rowOf(id).active ? id : -1;
}

void selectTileLevel(bool fireEvent)
{
    if (view.TileSet < 0)
        view.TileSet = 0;
    updateZoomRatio();
    if (view.TileSet == kNoMapTileSet) {
        view.zoomRatio = 1;
        rowOf(kNoMapTileSet).metresPerPixel = view.UTMzoom;
        view.templateTiles = 0;
        view.showAttribution = 0;
        fireTileSet(fireEvent);
        return;
    }
    if (view.TileSet >= 8 && view.TileSet <= 11)
        view.useUrban = 0;
    if (view.TileSet != kComboTileSet) {
        stepToFinerLevels();
        stepToCoarserLevels();
        if (!currentTileSetRow().active && !fallingBackToActiveSet) {
            fallBackToFirstActiveSet();
            // The nested selection has already set the credit and fired the event; going on would
            // fire it twice.
            return;
        }
    }
    applyCredit();
    fireTileSet(fireEvent);
}

} // namespace terrakit
