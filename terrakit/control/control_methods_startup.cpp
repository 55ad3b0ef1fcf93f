// Member bodies the host calls before the engine starts.
#include "platform/port/numbers.h"

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/log.h"
#include "terrakit/model/file_results.h"

namespace terrakit {

float CTerrakitCtrl::m_getVersion() { return kEngineVersion; }

int16_t CTerrakitCtrl::m_initLogFile(const char* logpath)
{
    if (initLogFile(logpath))
        return kOk;
    hostMessageBox(port::cformat("Unable to open '%s' for writing\n", logpath), MB_ICONERROR);
    return kFailed;
}

} // namespace terrakit
