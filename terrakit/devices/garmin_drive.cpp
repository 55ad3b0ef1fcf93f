#include "terrakit/devices/garmin_drive.h"

#include "terrakit/core/log.h"

namespace terrakit {

// The volume scan and its import and export are not built yet: no volume ever serves.
int FindGarminDrive(Layer& /*layer*/)
{
    logPrintf("No Garmin volume found\n");
    return -1;
}

int WriteGarminDrive(const Layer& /*layer*/, bool /*asRoute*/)
{
    logPrintf("No Garmin volume found\n");
    return -1;
}

} // namespace terrakit
