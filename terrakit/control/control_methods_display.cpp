// Member bodies of the display settings the engine already keeps.
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/records.h"
#include "terrakit/view/master.h"

namespace terrakit {

int16_t CTerrakitCtrl::m_activate(int16_t /*state*/) { return 0; }

int16_t CTerrakitCtrl::m_setDefaultColor(int16_t index, int32_t color)
{
    if (index >= 0 && static_cast<size_t>(index) < defaultColors.size())
        defaultColors[static_cast<size_t>(index)] = color;
    return 0;
}

void CTerrakitCtrl::m_setCoordType(
    int16_t coordType, int16_t datumType, int16_t unitType, com::Bool showScale, int16_t showGrid, int16_t showLLGrid)
{
    displaySettings.coordType = coordType;
    displaySettings.datumIndex = datumType;
    displaySettings.unitSystem = unitType;
    displaySettings.showScale = showScale ? 1 : 0;
    displaySettings.utmGridSetting = showGrid;
    displaySettings.llGridSetting = showLLGrid;
    Paint(1);
}

// The layers' statistics depend on both speeds, so a change refreshes every layer.
void CTerrakitCtrl::m_setShadeType(int32_t shadeBy, double speedLimit, double minSpeed)
{
    displaySettings.shadeType = static_cast<int16_t>(shadeBy);
    double limit = speedLimit * 1000.0 / 3600.0;
    double minimum = minSpeed * 1000.0 / 3600.0;
    if (limit != displaySettings.speedLimit.load() || minimum != displaySettings.minSpeed.load()) {
        displaySettings.speedLimit = limit;
        displaySettings.minSpeed = minimum;
        EngineGuard lock(sceneLock);
        for (Layer& layer : layers)
            refreshLayer(layer);
    }
    updateShadeScale();
}

} // namespace terrakit
