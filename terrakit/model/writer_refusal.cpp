/*
 * Lets a writer refuse and return in one statement: the reason is logged, then noted, and code
 * comes back unchanged.
 */
#include "terrakit/model/writer_refusal.h"

#include "platform/port/safe_file.h"

#include "terrakit/core/log.h"

namespace terrakit {

int refuseToWrite(const char* writer, const std::string& path, const std::string& reason, int code)
{
    logPrintf("%s: '%s' not written: %s\n", writer, path.c_str(), reason.c_str());
    port::noteSaveFailure(reason);
    return code;
}

} // namespace terrakit
