/*
 * Logs failed graphics results and passes every result through, so a call can be wrapped in place.
 */
#include "terrakit/core/dx_log.h"

#include "terrakit/core/log.h"

namespace terrakit {

gfx::HResult logDxResult(const char* source, int line, gfx::HResult result)
{
    if (gfx::failed(result))
        logPrintf("DirectX Error [%s:%d]: %s\n", source, line, gfx::resultName(result).c_str());
    return result;
}

} // namespace terrakit
