// The batch tools over a folder of recordings, run inside the host's call on the UI thread.
#include "terrakit/analysis/batch_commands.h"
#include "terrakit/control/TerrakitCtl.h"

namespace terrakit {

int16_t CTerrakitCtrl::m_nimbo(int16_t cmd, const char* polygon, const char* gpxdir, const char* originfile,
    const char* networkfile, int32_t doNetwork, double /*opt*/)
{
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    return static_cast<int16_t>(
        RunBatchAnalysis(cmd, text(networkfile), text(polygon), text(gpxdir), text(originfile), doNetwork != 0));
}

} // namespace terrakit
