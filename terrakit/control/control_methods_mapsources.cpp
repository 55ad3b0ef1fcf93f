// The control's map-source methods: active tile sets, custom WMS servers, the partner set's
// zoom-16 level, elevation-tile colouring, the view export, place search, the vendor's order
// page, the default tracks folder and the receiver's custom-maps folder.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/port/numbers.h"
#include "platform/port/save_copies.h"

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/guarded.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/garmin_drive.h"
#include "terrakit/terrain/relief_tiles.h"
#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/place_search.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_mouse.h"
#include "terrakit/view/master.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/search_result_view.h"
#include "terrakit/view/view_export.h"
#include "terrakit/view/view_grid.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr int32_t kSelectTileLevelOnly = -2;
constexpr int16_t kBindWmsKey1 = -1;
constexpr int16_t kBindWmsKey2 = -2;
// The relief range samples every 16th pixel of the view.
constexpr int kElevRangeStep = 16;
// setElevTiles' answer when the view holds no elevation to take a range from.
constexpr int16_t kElevNoRangeFound = -1;
// exportView's answer when the engine has not started.
constexpr int16_t kExportRefusedBeforeStart = -1;

enum ElevTilesCommand : int16_t {
    kElevColouring = 0,
    kElevAutoRange = 1,
    kElevSetRange = 2,
    kElevFlush = 10,
};

// Longer folder texts would have been cut by the engine's fixed buffers and so named another
// folder; they are refused instead.
constexpr size_t kMaxFolderText = 499;

} // namespace

int32_t CTerrakitCtrl::m_setActiveTileSets(int32_t active, int32_t active2)
{
    EngineGuard lock(sceneLock);
    if (active == kSelectTileLevelOnly)
        selectTileLevel(true);
    else
        setTileSetFlags(active, active2, false);
    return 0;
}

int16_t CTerrakitCtrl::m_setCustomWMS(
    int16_t num, const char* name, const char* server, const char* request, int16_t active, int16_t download)
{
    const int entry = static_cast<uint16_t>(num);
    if (entry >= kMaxCustomWms)
        return -1;
    if (active < 0) {
        if (active == kBindWmsKey1)
            interaction.hotkeyWms1 = entry;
        else if (active == kBindWmsKey2)
            interaction.hotkeyWms2 = entry;
        return 0;
    }
    EngineGuard lock(sceneLock);
    CustomWmsEntry& wms = customWms[entry];
    wms.customWmsName = name;
    wms.customWmsServer = server;
    wms.customWmsRequest = request;
    wms.active = active != 0;
    wms.customWmsDownloadMask = static_cast<uint16_t>(download);
    if (numCustomWms < entry + 1)
        numCustomWms = entry + 1;
    return 0;
}

int16_t CTerrakitCtrl::m_setMyTopo16(int16_t use16)
{
    EngineGuard lock(sceneLock);
    setPartnerTopoZoom16(use16 != 0);
    return 0;
}

int16_t CTerrakitCtrl::m_setElevTiles(int16_t cmd, int16_t relief, int16_t contour, double* minEle, double* maxEle)
{
    ReliefSettings settings = reliefSettings();
    switch (cmd) {
    case kElevColouring:
        settings.shadeElevTiles = relief != 0;
        settings.contourElevTiles = contour != 0;
        setReliefSettings(settings);
        break;
    case kElevAutoRange: {
        // The positions are taken under the scene lock; the elevation lookups, which may queue
        // downloads, run without it.
        std::vector<ReliefLatLon> samples;
        int width = 0, height = 0;
        ReliefLatLonBox box{90, 180, -90, -180};
        {
            EngineGuard lock(sceneLock);
            width = windowWidth();
            height = windowHeight();
            for (int x = 0; x < width; x += kElevRangeStep)
                for (int y = 0; y < height; y += kElevRangeStep) {
                    TrackPoint p;
                    screenToGeoPoint(p, x, y);
                    samples.push_back({p.northing, p.easting});
                }
            for (const int x : {0, width})
                for (const int y : {0, height}) {
                    TrackPoint p;
                    screenToGeoPoint(p, x, y);
                    box = {std::min(box.south, p.northing), std::min(box.west, p.easting),
                        std::max(box.north, p.northing), std::max(box.east, p.easting)};
                }
        }
        const int columns = (height + kElevRangeStep - 1) / kElevRangeStep;
        const bool found = autoElevationRange(
            width, height,
            [&](int x, int y) {
                return samples[static_cast<size_t>(x / kElevRangeStep * columns + y / kElevRangeStep)];
            },
            box);
        settings = reliefSettings();
        *minEle = settings.minGenEle;
        *maxEle = settings.maxGenEle;
        // With no elevation in the view the range stays, and so do the tiles made with it.
        if (!found)
            return kElevNoRangeFound;
        flushReliefTiles();
        break;
    }
    case kElevSetRange:
        settings.minGenEle = *minEle;
        settings.maxGenEle = *maxEle;
        setReliefSettings(settings);
        break;
    case kElevFlush: flushReliefTiles(); break;
    default: break;
    }
    return 0;
}

int16_t CTerrakitCtrl::m_exportView(const char* filename, int32_t width, int32_t height, int32_t includeWorldFile,
    int32_t includeProfile, int16_t tileset, int32_t includeLogo, int32_t drawOrder, int32_t exporttileset,
    int32_t scaleFont)
{
    ExportRequest request;
    request.filename = filename;
    request.width = width;
    request.height = height;
    request.includeWorldFile = includeWorldFile;
    request.includeProfile = includeProfile;
    request.tileset = tileset;
    request.includeLogo = includeLogo;
    request.drawOrder = drawOrder;
    request.exporttileset = exporttileset;
    request.scaleFont = scaleFont;
    // An export draws with the engine's device, which only initialize makes.
    if (!paintState.engineReady) {
        logPrintf("exportView: refused before the engine is initialised\n");
        return kExportRefusedBeforeStart;
    }
    // A fault part-way through would leave the export's flags set and the map never painted
    // again: they are cleared on this way out as well.
    bool faulted = true;
    const int16_t result = guarded("CTerrakitCtrl::exportView", int16_t{-1}, [&] {
        const int16_t answer = exportView(request);
        faulted = false;
        return answer;
    });
    if (faulted)
        clearExportAfterFault();
    return result;
}

int32_t CTerrakitCtrl::m_searchGPX(
    const char* /*filename*/, const char* searchstring, int32_t option1, const char* /*option2*/)
{
    return searchPlaces(searchstring, option1);
}

int32_t CTerrakitCtrl::m_gotoSearchResult(int32_t number, int32_t /*option*/) { return centreOnSearchResult(number); }

// The vendor's host is a setting, so only a web address reaches the host's opener.
int16_t CTerrakitCtrl::m_orderMap(int16_t /*choice*/)
{
    double lat = 0, lon = 0;
    std::string host;
    {
        EngineGuard lock(sceneLock);
        updateLatLonViewGrid();
        lat = view.centerLat;
        lon = view.centerLon;
        host = mapSettings.orderPageHost;
    }
    const std::string address = host + port::cformat("/searchgeo.cfm?lat=%.2f&lon=%.2f&pid=mapwright", lat, lon);
    if (!openMapLink(address))
        logPrintf("orderMap: the order page was not opened\n");
    return 0;
}

void CTerrakitCtrl::m_setDefaultTracksDir(const char* directory)
{
    const std::string folder(directory);
    if (folder.size() > kMaxFolderText) {
        logPrintf("setDefaultTracksDir: a folder of %zu characters is refused\n", folder.size());
        return;
    }
    // The run saves into this folder: what killed saves left there goes.
    port::removeStaleSaveCopiesOnceIn(folder);
    EngineGuard lock(sceneLock);
    setDefaultTracksDir(folder);
}

com::Text CTerrakitCtrl::m_getCustomMapsDir()
{
    bool sawVolume = false;
    for (const std::string& root : removableVolumes()) {
        sawVolume = true;
        logPrintf("Found valid removable volume at %s named %s\n", root.c_str(),
            std::filesystem::path(root).filename().string().c_str());
        const std::string folder = volumePath(root, "Garmin/CustomMaps");
        std::error_code ec;
        if (!folder.empty() && std::filesystem::is_directory(folder, ec))
            return folder;
    }
    hostMessageBox(sawVolume ? "No Garmin USB devices with custom map directory found.  Removable drive(s) found.  "
                               "Please create the directory \\Garmin\\CustomMaps then try again."
                             : "No Garmin USB devices found.",
        MB_OK | MB_ICONWARNING);
    return std::nullopt;
}

} // namespace terrakit
