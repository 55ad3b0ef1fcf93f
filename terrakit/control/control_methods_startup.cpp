// Member bodies the host calls before the engine starts.
#include "platform/fault/translator.h"
#include "platform/port/numbers.h"

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/engine_lifecycle.h"
#include "terrakit/core/log.h"
#include "terrakit/model/file_results.h"

namespace terrakit {

float CTerrakitCtrl::m_getVersion() { return kEngineVersion; }

int16_t CTerrakitCtrl::m_initialize(
    int16_t memPercent, const char* mapfilename, const char* /*logpath*/, const char* demdir, int32_t demcache)
{
    // Faults in this body and the start steps are caught and reported like any other method's.
    fault::installThreadTranslator();
    return static_cast<int16_t>(startEngine({memPercent, mapfilename, demdir, demcache, window()}));
}

int16_t CTerrakitCtrl::m_initLogFile(const char* logpath)
{
    if (initLogFile(logpath))
        return kOk;
    hostMessageBox(port::cformat("Unable to open '%s' for writing\n", logpath), MB_ICONERROR);
    return kFailed;
}

} // namespace terrakit
