/*
 * Holds the shared display settings and restores their defaults.
 */
#include "terrakit/core/display_settings.h"

namespace terrakit {

DisplaySettings displaySettings;

void resetDisplaySettings()
{
    // A fresh object supplies the header's initial values; atomics cannot be copied as a struct,
    // so each field is loaded and stored, and a new setting needs its own line here.
    const DisplaySettings start;
    displaySettings.coordType = start.coordType.load();
    displaySettings.datumIndex = start.datumIndex.load();
    displaySettings.unitSystem = start.unitSystem.load();
    displaySettings.showScale = start.showScale.load();
    displaySettings.utmGridSetting = start.utmGridSetting.load();
    displaySettings.llGridSetting = start.llGridSetting.load();
    displaySettings.shadeType = start.shadeType.load();
    displaySettings.minSpeed = start.minSpeed.load();
    displaySettings.speedLimit = start.speedLimit.load();
}

} // namespace terrakit
