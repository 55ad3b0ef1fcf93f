// Member bodies of the photo tools: geotagging a file's photos against its tracks and the
// Geosnap photo page, which draws its map pictures with the view's own export saving.
#include "terrakit/analysis/geotag.h"
#include "terrakit/analysis/photo_page.h"
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/image_surfaces.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/tile_set_switch.h"
#include "terrakit/view/track_profile.h"
#include "terrakit/view/view_export.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

// The template server whose finest level is the page's topographic picture.
constexpr int kPageTopographicServer = 5;
constexpr int32_t kPageAerialTileSet = 100;
// Half the side of the square a photo waypoint takes on the map when no thumbnail is drawn.
constexpr int32_t kPhotoMarkerHalfSide = 10;

bool pageBackBufferJpeg(std::vector<uint8_t>& jpeg)
{
    selectTileLevel(false);
    // The page's map pictures are JPEG files: the ending names the format.
    return dx.backBuffer && encodeExportPicture(*dx.backBuffer, ".jpg", jpeg);
}

PhotoPageMap photoPageOnTheMap()
{
    PhotoPageMap map;
    {
        EngineGuard lock(sceneLock);
        map.viewWidth = windowWidth();
        map.viewHeight = windowHeight();
        map.photosShown = downloadState().showPhotos;
        map.waypointsShown = overlaySettings.showWaypoints;
    }
    map.pictureTopographic = [](std::vector<uint8_t>& jpeg) {
        const int server = kPageTopographicServer;
        changeTileSet(templateTileSetId(server, tileServers[server].maxZoom));
        Paint(1);
        return pageBackBufferJpeg(jpeg);
    };
    map.pictureAerial = [](std::vector<uint8_t>& jpeg) {
        changeTileSet(kPageAerialTileSet);
        return pageBackBufferJpeg(jpeg);
    };
    map.sendProfile = [](const Track& track) { sendProfile(track.list, track.name); };
    const bool thumbnailsDrawn = map.photosShown;
    map.photoRect = [thumbnailsDrawn](const Waypoint& waypoint) {
        if (thumbnailsDrawn)
            return std::array<int32_t, 4>{
                waypoint.screenRect[0], waypoint.screenRect[1], waypoint.screenRect[2], waypoint.screenRect[3]};
        int x = 0, y = 0;
        worldToScreen(x, y, waypoint.position);
        return std::array<int32_t, 4>{
            x - kPhotoMarkerHalfSide, y - kPhotoMarkerHalfSide, x + kPhotoMarkerHalfSide, y + kPhotoMarkerHalfSide};
    };
    map.makeThumbnail = [](const std::string& source, int width, int height, std::vector<uint8_t>& jpeg) {
        return photoThumbnailJpeg(source, width, height, jpeg);
    };
    return map;
}

} // namespace

int32_t CTerrakitCtrl::m_Geosnap(const char* layer, const char* destination, int32_t width, int32_t height)
{
    {
        EngineGuard lock(sceneLock);
        if (findLayerByPath(layer) < 0)
            return -1;
    }
    return exportGeosnapPage(destination, layer, width, height, photoPageOnTheMap());
}

int32_t CTerrakitCtrl::m_setPicProps(const char* filename, const char* picDirectory, const char* picHTMLDirectory,
    int32_t picOffset, int16_t placeWaypoints, int16_t removeOld, const char* urlPrefix, int16_t writeExif)
{
    {
        EngineGuard lock(sceneLock);
        const int index = findLayerByPath(filename);
        if (index < 0)
            return -1;
        Layer& layer = layers[static_cast<size_t>(index)];
        if (*picDirectory == '\0') {
            layer.picDirectory.clear();
            layer.photos.clear();
            return 0;
        }
        layer.picDirectory = picDirectory;
        layer.picHTMLDirectory = picHTMLDirectory;
        layer.picOffset = picOffset;
    }
    if (placeWaypoints != 0) {
        // The run asks the user and waits for ExifTool without holding an engine lock; each
        // change of the layer takes sceneLock on its own, and the map repaints after it.
        bool photosShown = false;
        {
            EngineGuard lock(sceneLock);
            photosShown = downloadState().showPhotos;
            downloadState().showPhotos = false;
        }
        if (removeOld != 0)
            unplacePhotos(filename);
        loadLayerPhotos(filename);
        const int result = placePhotos(filename, urlPrefix, placeWaypoints >= 2, writeExif != 0);
        {
            EngineGuard lock(sceneLock);
            downloadState().showPhotos = photosShown;
        }
        Paint(0);
        if (result < 0)
            return -1;
    }
    EngineGuard lock(sceneLock);
    const int index = findLayerByPath(filename);
    if (index >= 0) {
        layers[static_cast<size_t>(index)].modified = 1;
        refreshLayer(layers[static_cast<size_t>(index)]);
    }
    return 0;
}

} // namespace terrakit
