// Member bodies of the file methods that the layer store already serves.
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/master.h"

namespace terrakit {
namespace {

// The enabled flag of a file in the main list, else in the GIS list; -1 when in neither.
int enabledFlagOf(const char* path)
{
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(path);
    if (index >= 0)
        return layers[static_cast<size_t>(index)].enabled;
    index = findGisLayer(path);
    return index >= 0 ? gisLayers[static_cast<size_t>(index)].enabled : -1;
}

} // namespace

int16_t CTerrakitCtrl::m_removeTrack(const char* filename)
{
    removeLayer(filename);
    updateShadeScale();
    return kOk;
}

int16_t CTerrakitCtrl::m_setColor(const char* filename, int32_t color) { return setLayerColor(filename, color); }

// The 3-D texture refresh arrives with the 3-D view; in the 2-D map showing or hiding is all.
int16_t CTerrakitCtrl::m_toggleTrack(const char* filename)
{
    int enabled = enabledFlagOf(filename);
    if (enabled < 0)
        return kFailed;
    if (enabled)
        hideLayer(filename);
    else
        showLayer(filename);
    return kOk;
}

int16_t CTerrakitCtrl::m_newLayer(const char* filename) { return createEmptyLayer(filename); }

int16_t CTerrakitCtrl::m_saveLayer(const char* filename, const char* newname)
{
    return writeLayerFile(filename, newname);
}

int16_t CTerrakitCtrl::m_addTrack(const char* filename, int16_t doPaint, int16_t GIS)
{
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
    return AddLayer(filename, doPaint != 0, GIS != 0, false);
}

void CTerrakitCtrl::m_setTrackProps(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5,
    const char* t6, const char* filename, int32_t tracknum, float width, int16_t alpha, int16_t pattern, int32_t color)
{
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(filename);
        if (index < 0)
            return;
        Layer& layer = layers[static_cast<size_t>(index)];
        if (tracknum < 0 || tracknum >= layer.numTracks())
            return;
        Track& track = layer.tracks[static_cast<size_t>(tracknum)];
        track.name = t1;
        track.cmt = t2;
        track.desc = t3;
        track.src = t4;
        track.url = t5;
        track.urlname = t6;
        track.list.width = static_cast<int8_t>(width);
        track.list.alpha = static_cast<uint8_t>(alpha);
        track.list.pattern = static_cast<uint8_t>(pattern);
        track.list.color = color;
        layer.modified = 1;
        refreshLayer(layer);
    }
    Paint(0);
}

// t7 carries the time text that getLayerProps sent; the time itself is not edited here.
void CTerrakitCtrl::m_setLayerProps(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5,
    const char* t6, const char* /*t7*/, const char* t8, const char* filename)
{
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(filename);
    if (index < 0)
        return;
    Layer& layer = layers[static_cast<size_t>(index)];
    // An empty text and an absent one compare equal: both arrive as "".
    if (layer.name == t1 && layer.desc == t2 && layer.author == t3 && layer.email == t4 && layer.url == t5 &&
        layer.urlname == t6 && layer.keywords == t8)
        return;
    layer.name = t1;
    layer.desc = t2;
    layer.author = t3;
    layer.email = t4;
    layer.url = t5;
    layer.urlname = t6;
    layer.keywords = t8;
    layer.modified = 1;
    refreshLayer(layer);
}

int16_t CTerrakitCtrl::m_getLayerPicProps(const char* filename)
{
    std::string folder, webFolder;
    int32_t offset = 0;
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(filename);
        if (index < 0)
            return 0;
        const Layer& layer = layers[static_cast<size_t>(index)];
        folder = layer.picDirectory;
        webFolder = layer.picHTMLDirectory;
        offset = layer.picOffset;
    }
    if (!folder.empty())
        raise(EventId::returnPicProps, folder, webFolder, offset);
    return 0;
}

} // namespace terrakit
