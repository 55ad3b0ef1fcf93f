/*
 * Refuses a GPS job at once: setGpsJob drops its arguments and returns the shared helper's
 * kFailed, so nothing is queued.
 */
#include "terrakit/control/control_methods_files_pending.h"

#include "terrakit/core/log.h"
#include "terrakit/model/file_results.h"

namespace terrakit {
namespace {

// The name goes to a %s, so it must be a terminated, non-null string.
int16_t pendingFileOperation(const char* name)
{
    logPrintf("%s: not available in this build\n", name);
    return kFailed;
}

} // namespace

int16_t setGpsJob(int16_t, int16_t, const std::string&, int16_t, int16_t, bool, bool, bool)
{
    return pendingFileOperation("setGpsJob");
}

} // namespace terrakit
