// The tiled KMZ export.
#include "terrakit/view/tiled_kmz.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/port/numbers.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/zip_writer.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/export_writers.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/view_export.h"
#include "terrakit/view/view_grid.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

constexpr double kTiledPictureSide = kTiledKmzPicturePixels;

// The view values the export moves and puts back.
struct TiledSavedView {
    // Filled by position in saveView, so the order of the fields must match the list there.
    // showScale comes from displaySettings, the rest from view.
    double UTMzoom, zoomLimit, UTMposX, UTMposY;
    int UTMzone;
    double centerLat, centerLon;
    int16_t TileSet;
    uint8_t geographicTiles;
    uint8_t showScale;
};

// Skew of each picture against the meridians, in picture pixels, by column and row: the
// eastward drift of its right edge from top to bottom (x) and the northward rise of its top edge
// from left to right (y). Sized to the grid.
class TiledKmzSkew {
public:
    // y_ takes its size from x_, so x_ must stay declared before it. Entries start at zero, and a
    // picture not yet measured adds no shift.
    TiledKmzSkew(int columns, int rows) : rows_(rows), x_(size_t(columns) * size_t(rows)), y_(x_.size()) { }
    double& x(int c, int r) { return x_[size_t(c) * size_t(rows_) + size_t(r)]; }
    double& y(int c, int r) { return y_[size_t(c) * size_t(rows_) + size_t(r)]; }

    // The shift of picture (c, r) from its uncorrected centre, in picture pixels: the skews of
    // the pictures to its west in its row and below it in its column, summed.
    void sums(int c, int r, bool eastOfCentre, double& sx, double& sy)
    {
        // Reads only pictures to the west in row r and below in column c. They are already
        // measured because run goes through the columns from the west and through each column from
        // the bottom.
        double rowX = 0, rowY = 0, columnX = 0, columnY = 0;
        for (int k = 0; k < c; ++k) {
            rowX += x(k, r);
            rowY += y(k, r);
        }
        for (int k = 0; k < r; ++k) {
            columnX += x(c, k);
            columnY += y(c, k);
        }
        // The row's part changes sign across the central meridian, the column's part does not.
        // With a row sum of 7 and a column sum of 5, sx is 2 west of it and -12 east of it.
        sx = eastOfCentre ? -rowX - columnX : rowX - columnX;
        sy = eastOfCentre ? rowY - columnY : rowY + columnY;
    }

private:
    int rows_;
    std::vector<double> x_, y_;
};

// Measured on the view as laid out for the picture: its four corners in degrees.
void measureTiledKmzSkew(TiledKmzSkew& skew, int c, int r)
{
    // Reads viewGrid, so updateUtmViewGrid must have run for this picture's centre. Three corners
    // are enough: the top edge gives the rise and the right edge gives the drift.
    const double left = viewGrid.viewLeftX, top = viewGrid.viewTopY, span = kTiledPictureSide * view.UTMzoom;
    struct Corner {
        double lat = 0, lon = 0;
    } tl, tr, br;
    UTMToLatLong(kWgs84Ellipsoid, top, left, view.UTMzone, tl.lat, tl.lon);
    UTMToLatLong(kWgs84Ellipsoid, top, left + span, view.UTMzone, tr.lat, tr.lon);
    UTMToLatLong(kWgs84Ellipsoid, top - span, left + span, view.UTMzone, br.lat, br.lon);
    const double lonPerPixel = (tr.lon - tl.lon) / kTiledPictureSide,
                 latPerPixel = (tl.lat - br.lat) / kTiledPictureSide;
    // Dividing by the degrees per pixel turns the drift into pixels: 0.0001 degrees at 0.00001
    // degrees per pixel is 10. A picture without extent counts as unskewed instead of dividing by
    // zero.
    skew.x(c, r) = lonPerPixel != 0 ? (br.lon - tr.lon) / lonPerPixel : 0;
    skew.y(c, r) = latPerPixel != 0 ? (tr.lat - tl.lat) / latPerPixel : 0;
}

// Empirical gain of the shift by the set's pixel size.
double tiledKmzSkewGain(double pixelSize)
{
    // The size is in metres, since only UTM-laid sets are shifted. 32 is matched exactly, so any
    // other size below 64 gets 1.2.
    if (pixelSize >= 64)
        return 1.6;
    return pixelSize == 32 ? 1.4 : 1.2;
}

// One export, run once: the skews, the KML text and the archive build up in its members. The grid
// and the path are held by reference and must outlive run.
class TiledKmzExport {
public:
    TiledKmzExport(const TiledKmzGrid& grid, const std::string& path, int32_t drawOrder)
        : grid_(grid), path_(path), drawOrder_(drawOrder), skew_(grid.columns, grid.rows)
    {
    }
    int16_t run();

private:
    void saveView();
    void restoreView();
    void placeTile(int c, int r);
    bool packTile(int c, int r);
    std::string endingStatus() const;

    const TiledKmzGrid& grid_;
    const std::string& path_;
    int32_t drawOrder_;
    TiledKmzSkew skew_;
    TiledSavedView saved_{};
    bool eastOfCentre_ = false;
    std::string kml_;
    ZipWriterPtr zip_;
    // Once set, no further picture is packed and doc.kml is not added.
    bool archiveFailed_ = false;
};

void TiledKmzExport::saveView()
{
    saved_ = {view.UTMzoom, view.zoomLimit, view.UTMposX, view.UTMposY, view.UTMzone, view.centerLat, view.centerLon,
        view.TileSet, view.geographicTiles, displaySettings.showScale};
}

// Called on each way out of run after saveView, also where the export view was never entered. It
// takes sceneLock itself.
void TiledKmzExport::restoreView()
{
    EngineGuard lock(sceneLock);
    leaveExportView();
    view.UTMzoom = saved_.UTMzoom;
    view.zoomLimit = saved_.zoomLimit;
    view.UTMposX = saved_.UTMposX;
    view.UTMposY = saved_.UTMposY;
    view.UTMzone = saved_.UTMzone;
    view.centerLat = saved_.centerLat;
    view.centerLon = saved_.centerLon;
    view.TileSet = saved_.TileSet;
    view.geographicTiles = saved_.geographicTiles;
    paintState.exporting = false;
    exportWidth = exportHeight = 0;
    // Comes after the set, the zoom and the export size are put back, so that the level is chosen
    // for the restored view.
    selectTileLevel(true);
    paintState.suppressPresent = false;
    displaySettings.showScale = saved_.showScale;
    releaseExportSurfaces();
}

void TiledKmzExport::placeTile(int c, int r)
{
    EngineGuard lock(sceneLock);
    const double u = grid_.pixelSize;
    // The centre lies half a picture in from the edge: at 2 metres per pixel, column 1 is centred
    // 2 * (1000 + 500) = 3000 metres east of the left edge. Rows count upwards from the bottom
    // edge.
    const double x0 = grid_.left + u * (kTiledPictureSide * c + kTiledPictureSide / 2);
    const double y0 = grid_.bottom + u * (kTiledPictureSide * r + kTiledPictureSide / 2);
    if (grid_.degrees) {
        // Pictures in degrees meet without a shift. The UTM position is set as well, so that both
        // forms of the centre agree.
        view.centerLon = x0;
        view.centerLat = y0;
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, y0, x0, view.UTMposY, view.UTMposX, zone);
        view.UTMzone = zone;
        return;
    }
    double sx = 0, sy = 0;
    // The shift uses the skews of earlier pictures only. This picture's own skew is measured last,
    // once the grid has been laid out at the shifted centre, and serves the pictures east of it
    // and above it.
    skew_.sums(c, r, eastOfCentre_, sx, sy);
    const double gain = tiledKmzSkewGain(u);
    // Turns pixels into metres: with u 32, gain 1.4 and sx 10, the centre moves 448 metres west.
    view.UTMposX = x0 - gain * u * sx;
    view.UTMposY = y0 - gain * u * sy;
    updateUtmViewGrid();
    measureTiledKmzSkew(skew_, c, r);
}

bool TiledKmzExport::packTile(int c, int r)
{
    // The row comes first in the name, so column 2 of row 0 is MWmap-0-2.jpg, while
    // buildTileOverlayKml takes the column first.
    const std::string name = port::cformat("MWmap-%d-%d.jpg", r, c);
    fireExportStatus("Exporting tile " + name + "\n");
    std::string jpeg;
    if (!encodeSurfaceJpeg(*exportState.exportTargetSurface, jpeg))
        return false;
    if (zipAddFromMemory(zip_.get(), name, jpeg.data(), jpeg.size()) != 0)
        return false;
    // The overlay is written only after its picture is in the archive, so the KML names no picture
    // that failed to go in.
    buildTileOverlayKml(kml_, name, drawOrder_, c, r);
    return true;
}

// Only an archive that was written is called finished.
std::string TiledKmzExport::endingStatus() const
{
    // A cancel is looked at first and hides a failed archive; missing tiles are reported only
    // together with a cancel.
    if (exportState.exportCancel)
        return exportState.tilesMissing ? "Export failed: map tiles are missing." : "Export cancelled.";
    return archiveFailed_ ? "Export failed: the KMZ could not be written." : "Export finished.";
}

int16_t TiledKmzExport::run()
{
    // 500000 metres is the easting of a UTM zone's central meridian. The side is taken from the
    // view before the export moves it and holds for all pictures.
    eastOfCentre_ = view.UTMposX > 500000;
    Paint(0);
    saveView();
    {
        EngineGuard lock(sceneLock);
        paintState.suppressPresent = true;
        view.TileSet = static_cast<int16_t>(grid_.tileSet);
        view.geographicTiles = grid_.degrees;
        const TileSetInfo& row = tileSetCatalog[static_cast<size_t>(grid_.tileSet)];
        // At the set's native scale one picture pixel is one pixel of the set, which the grid's
        // pixelSize assumes.
        view.UTMzoom = row.metresPerPixel;
        view.zoomDegPerPixel = row.pixelDegrees;
        exportWidth = exportHeight = kTiledKmzPicturePixels;
        paintState.exporting = true;
        selectTileLevel(false);
    }
    gfx::DisplayMode mode;
    if (gfx::failed(logDxResult("tiled_kmz", __LINE__, dx.d3dDevice->displayMode(mode)))) {
        logText("Create surfaces: Failed to get adapter mode\n");
        restoreView();
        paintInputs.logoStamp = false;
        resetCursor();
        return 0;
    }
    if (!createExportSurfaces(kTiledKmzPicturePixels, kTiledKmzPicturePixels, false)) {
        logText("Couldn't create surfaces for tiled KMZ export.\n");
        hostMessageBox("Couldn't create surfaces for export.  Try smaller sizes next time!", MB_ICONERROR);
        restoreView();
        resetCursor();
        Paint(1);
        return 0;
    }
    enterExportView(kTiledKmzPicturePixels, kTiledKmzPicturePixels);
    zip_ = zipCreate(path_);
    if (!zip_) {
        restoreView();
        fireExportProgress(100);
        fireExportStatus("Export failed: the KMZ could not be written.");
        Paint(1);
        resetCursor();
        return kTiledKmzNotWritten;
    }
    exportState.exportCancel = false;
    // Switched off only after saveView has kept the user's value, which restoreView puts back.
    displaySettings.showScale = 0;

    const int64_t count = grid_.count();
    int64_t done = 0;
    // This order, columns outside and rows from the bottom inside, is what TiledKmzSkew::sums
    // relies on. There is no early exit: after a cancel or a failed archive the remaining pictures
    // are still placed and counted, but not packed.
    for (int c = 0; c < grid_.columns; ++c) {
        for (int r = 0; r < grid_.rows; ++r) {
            placeTile(c, r);
            waitForExportTiles("Downloading maps...", false);
            // Works on the surface that packTile encodes, so it must come first. A failure is only
            // logged and the picture is packed all the same.
            if (!grid_.degrees && reprojectToLatLon(*exportState.exportTargetSurface) != 0)
                logText("Error reprojecting UTM maps\n");
            if (!exportState.exportCancel && !archiveFailed_ && !packTile(c, r))
                archiveFailed_ = true;
            ++done;
            fireExportProgress(static_cast<double>(done) / static_cast<double>(count) * 100);
        }
    }

    kml_ += "</Document></kml>\n";
    // zipClose runs only if doc.kml went in; whatever fails here, the archive counts as not
    // written.
    if (!exportState.exportCancel && !archiveFailed_)
        archiveFailed_ =
            zipAddFromMemory(zip_.get(), "doc.kml", kml_.data(), kml_.size()) != 0 || zipClose(std::move(zip_)) != 0;
    // A cancelled or failed archive never reaches the target.
    zipAbandon(std::move(zip_));
    kml_.clear();
    restoreView();
    // A cancelled export answers 0, even if the archive had failed before.
    const bool failed = archiveFailed_ && !exportState.exportCancel;
    if (failed)
        logPrintf("Tiled KMZ export: cannot write '%s'\n", path_.c_str());
    fireExportProgress(100);
    fireExportStatus(endingStatus());
    Paint(1);
    resetCursor();
    return failed ? kTiledKmzNotWritten : 0;
}

} // namespace

TiledKmzGrid tiledKmzGrid(int tileSet)
{
    TiledKmzGrid grid;
    // Steps down through the ids to the nearest row marked finest, stopping at id 0 at the latest.
    // The caller must pass a valid id, as it indexes the catalogue.
    if (isTemplateTileSet(tileSet))
        while (!tileSetCatalog[static_cast<size_t>(tileSet)].finest && tileSet > 0)
            --tileSet;
    grid.tileSet = tileSet;
    grid.degrees = isGeographicTileSet(tileSet);
    const TileSetInfo& row = tileSetCatalog[static_cast<size_t>(tileSet)];
    // The ground covered follows from the window and the current zoom; only pixelSize comes from
    // the set.
    const int w = dx.screenRect.width(), h = dx.screenRect.height();
    if (grid.degrees) {
        grid.left = viewGrid.viewLeftLon;
        grid.top = viewGrid.viewTopLat;
        grid.right = grid.left + w * view.zoomDegPerPixel;
        grid.bottom = grid.top - h * view.zoomDegPerPixel;
        grid.pixelSize = row.pixelDegrees;
    } else {
        grid.left = viewGrid.viewLeftX;
        grid.top = viewGrid.viewTopY;
        grid.right = grid.left + w * view.UTMzoom;
        grid.bottom = grid.top - h * view.UTMzoom;
        grid.pixelSize = row.metresPerPixel;
    }
    // Columns and rows stay 0, so the count is 0 and nothing is divided by zero.
    if (grid.pixelSize <= 0)
        return grid;
    // Rounding to float drops a tiny excess: 2000.00001 pixels become 2000 and give 2 columns, not
    // 3.
    const auto widthPixels = static_cast<float>((grid.right - grid.left) / grid.pixelSize);
    const auto heightPixels = static_cast<float>((grid.top - grid.bottom) / grid.pixelSize);
    // A part of a picture counts as a whole one, so 2500 pixels need 3 columns. The cap keeps the
    // conversion to int in range, and the product of two capped sides still fits the 64-bit count.
    grid.columns = static_cast<int>(std::min<double>(std::ceil(widthPixels / kTiledPictureSide), 1e6));
    grid.rows = static_cast<int>(std::min<double>(std::ceil(heightPixels / kTiledPictureSide), 1e6));
    return grid;
}

int16_t exportTiledKmz(int tileSet, const std::string& path, int32_t drawOrder, bool countOnly)
{
    if (!isTileSetId(tileSet))
        return 0;
    if (isTemplateTileSet(tileSet))
        view.showAttribution = 0;
    const TiledKmzGrid grid = tiledKmzGrid(tileSet);
    // The result is 16 bits wide, so larger counts are reported as 32767 instead of wrapping.
    if (countOnly)
        return static_cast<int16_t>(std::min<int64_t>(grid.count(), std::numeric_limits<int16_t>::max()));
    // Refused before the cursor changes and before run moves the view, so neither has to be put
    // back.
    if (grid.count() > kTiledKmzMaxPictures) {
        hostMessageBox(
            port::cformat("The KMZ would hold %lld pictures, more than %lld.  Zoom in or choose a coarser map.",
                static_cast<long long>(grid.count()), static_cast<long long>(kTiledKmzMaxPictures)),
            MB_ICONERROR);
        return kTiledKmzTooMany;
    }
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
    // Each way out of run resets the wait cursor set above.
    return TiledKmzExport(grid, path, drawOrder).run();
}

} // namespace terrakit
