// Member bodies of the file methods that the layer store already serves.
#include "terrakit/TerrakitCtl.h"
#include "terrakit/engine_locks.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"

namespace terrakit {
namespace {

constexpr int kWaitCursor = 11;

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
    return 0;
}

// The 3-D texture refresh arrives with the 3-D view; in the 2-D map showing or hiding is all.
int16_t CTerrakitCtrl::m_toggleTrack(const char* filename)
{
    int enabled = enabledFlagOf(filename);
    if (enabled < 0)
        return -1;
    if (enabled)
        hideLayer(filename);
    else
        showLayer(filename);
    return 0;
}

int16_t CTerrakitCtrl::m_newLayer(const char* filename)
{
    return createEmptyLayer(filename);
}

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

} // namespace terrakit
