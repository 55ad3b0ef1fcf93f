// The per-file property windows are opened from here once their window exists; until then the
// request is noted in the log and nothing opens.
#include <QtGlobal>

#include "app/main/frmMain.h"

namespace mapwright {

void frmMainForm::layerProperties(const std::string& path, bool forceFill, int32_t trackNum)
{
    qInfo("Mapwright: layerProperties(%s, %d, %d): the property window is not part of this build", path.c_str(),
        forceFill ? 1 : 0, static_cast<int>(trackNum));
}

} // namespace mapwright
