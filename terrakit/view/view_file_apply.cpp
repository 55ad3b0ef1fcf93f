/*
 * Moves the view parameters between the shared view state and a file. Opening loads the bytes,
 * hands the current values to the parser as a starting point and applies the result only after the
 * whole parse has succeeded; exporting writes the same snapshot as text. The state is read and
 * written under sceneLock, while the window-size event and the paint run outside the guards taken
 * here. Static initialisers register the reader for its file ending and give the shape file code a
 * way to ask for the map's zone.
 */
#include "terrakit/view/view_file_apply.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/shapefile.h"
#include "terrakit/formats/text_mode_output.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr const char* kViewFileReaderName = "readViewFile";
constexpr const char* kViewFileWriterName = "exportViewParams";

bool isCatalogueTileSet(int id) { return isTileSetId(id); }

void applyViewParameters(const ViewParameters& v)
{
    view.UTMposX = v.utmPosX;
    view.UTMposY = v.utmPosY;
    view.UTMzone = v.utmZone;
    view.UTMzoom = zoomTheViewShows(v.utmZoom);
    view.TileSet = static_cast<int16_t>(v.tileSet);
    overlaySettings.ArrowInterval = v.arrowInterval;
    overlaySettings.ArrowSize = v.arrowSize;
    overlaySettings.ArrowAlpha = static_cast<int16_t>(v.arrowAlpha);
    overlaySettings.WaypointIconSize = v.waypointIconSize;
}

const FormatRegistration viewFileFormat{".mwv", {.act = readViewFile}};

// Shape files in UTM metres are placed in the zone the map shows.
const bool shapeMapZoneInstalled = [] {
    installShapeMapZone([] {
        EngineGuard lock(sceneLock);
        return view.UTMzone;
    });
    return true;
}();

} // namespace

ViewParameters currentViewParameters()
{
    EngineGuard lock(sceneLock);
    ViewParameters v;
    v.utmPosX = view.UTMposX;
    v.utmPosY = view.UTMposY;
    v.utmZone = view.UTMzone;
    v.utmZoom = view.UTMzoom;
    v.tileSet = view.TileSet;
    v.arrowInterval = overlaySettings.ArrowInterval;
    v.arrowSize = overlaySettings.ArrowSize;
    v.arrowAlpha = overlaySettings.ArrowAlpha;
    v.waypointIconSize = overlaySettings.WaypointIconSize;
    return v;
}

int readViewFile(const std::string& path)
{
    FileBytes bytes;
    if (path.empty() || loadFileBytes(kViewFileReaderName, path, bytes) != kOk)
        return kFailed;
    // Starting from the current values means that a field the parser leaves alone is applied back
    // unchanged. The window sides are cleared, so a side that is set afterwards came from the
    // file.
    ViewParameters v = currentViewParameters();
    v.windowWidth.reset();
    v.windowHeight.reset();
    if (parseViewFile(bytes.view(), v, isCatalogueTileSet) != kOk) {
        logPrintf("readViewFile: A value out of range in '%s'; nothing applied\n", path.c_str());
        return kFailed;
    }
    {
        EngineGuard lock(sceneLock);
        applyViewParameters(v);
    }
    // The host keeps its window as it is unless the file gives both sides.
    if (v.windowWidth && v.windowHeight)
        raise(EventId::setMainWindowSize, int32_t{*v.windowWidth}, int32_t{*v.windowHeight});
    {
        EngineGuard lock(sceneLock);
        // The restored tile set need not suit the restored zoom, so the level is chosen again
        // before the paint.
        selectTileLevel(true);
    }
    Paint(1);
    return kOk;
}

int exportViewParams(const std::string& filename, int width, int height)
{
    TextModeFile out;
    if (!out.create(kViewFileWriterName, filename))
        return kFailed;
    out.text(viewFileText(currentViewParameters(), width, height));
    return out.finish();
}

} // namespace terrakit
